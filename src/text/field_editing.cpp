#include "text/field_editing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "fault.h"

// Numbers are edited on the exact value of their binary form M * 2^e, never
// through the C library's rounding (which takes exact ties to even). The usual
// report values are scaled and rounded in 128-bit integers; the rest are
// expanded into every decimal digit by a small fixed-size big integer, on
// which rounding half away from zero is "round up when the first dropped
// digit is 5 or more".

namespace kvalo {

namespace {

// 5^1074 * 2^53, the longest integer made (the smallest subnormal has an odd
// mantissa of 1, the largest odd mantissas are below 2^53), has 767 digits.
constexpr int MAX_DIGITS = 780;
constexpr int MAX_LIMBS = MAX_DIGITS / 9 + 2;
constexpr std::uint32_t LIMB_BASE = 1000000000;  // nine decimal digits per limb
constexpr int MAX_TWO_POWER_STEP = 32;           // (LIMB_BASE - 1) * 2^32 + carry < 2^64
constexpr int MAX_FIVE_POWER_STEP = 13;          // 5^13 < 2^32

// A non-negative value 0.D1 D2 ... Dcount * 10^pointPos with D1 != 0, or zero
// when count is 0. Digits past count are zeros.
struct Decimal {
  char digits[MAX_DIGITS];
  int count = 0;
  int pointPos = 0;

  char digitAt(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

// Little-endian base-10^9 big integer, only ever multiplied by small factors.
struct BigInteger {
  std::uint32_t limbs[MAX_LIMBS];
  int size = 0;

  explicit BigInteger(std::uint64_t value) {
    while (value != 0) {
      limbs[size++] = static_cast<std::uint32_t>(value % LIMB_BASE);
      value /= LIMB_BASE;
    }
  }

  void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t product = limbs[i] * factor + carry;
      limbs[i] = static_cast<std::uint32_t>(product % LIMB_BASE);
      carry = product / LIMB_BASE;
    }
    while (carry != 0) {
      limbs[size++] = static_cast<std::uint32_t>(carry % LIMB_BASE);
      carry /= LIMB_BASE;
    }
  }

  void multiplyByPowerOfTwo(int exponent) {
    for (; exponent > 0; exponent -= MAX_TWO_POWER_STEP)
      multiply(std::uint64_t{1} << std::min(exponent, MAX_TWO_POWER_STEP));
  }

  void multiplyByPowerOfFive(int exponent) {
    static constexpr std::uint32_t POWERS_OF_FIVE[MAX_FIVE_POWER_STEP + 1] = {
        1,     5,      25,      125,     625,      3125,      15625,
        78125, 390625, 1953125, 9765625, 48828125, 244140625, 1220703125};
    for (; exponent > 0; exponent -= MAX_FIVE_POWER_STEP)
      multiply(POWERS_OF_FIVE[std::min(exponent, MAX_FIVE_POWER_STEP)]);
  }

  // Number of decimal digits, without leading zeros; zero has none.
  int digitCount() const {
    if (size == 0) return 0;
    int topDigits = 0;
    for (std::uint32_t v = limbs[size - 1]; v != 0; v /= 10) ++topDigits;
    return topDigits + 9 * (size - 1);
  }

  // Writes the first `limit` decimal digits, most significant first, without
  // leading zeros; returns how many there were.
  int writeDigits(char* out, int limit) const {
    if (size == 0) return 0;
    char top[9];
    int topCount = 0;
    for (std::uint32_t v = limbs[size - 1]; v != 0; v /= 10) top[topCount++] = char('0' + v % 10);
    int n = 0;
    while (topCount > 0 && n < limit) out[n++] = top[--topCount];
    for (int i = size - 2; i >= 0 && n < limit; --i) {
      char limb[9];
      std::uint32_t v = limbs[i];
      for (int j = 8; j >= 0; --j) {
        limb[j] = char('0' + v % 10);
        v /= 10;
      }
      const int taken = std::min(9, limit - n);
      std::memcpy(out + n, limb, static_cast<std::size_t>(taken));
      n += taken;
    }
    return n;
  }
};

// Rounds to the first `keep` digits, half away from zero.
void roundTo(Decimal& value, int keep) {
  if (keep >= value.count) return;
  if (keep < 0 || (keep == 0 && value.digits[0] < '5')) {
    value.count = 0;
    return;
  }
  const bool up = value.digits[keep] >= '5';
  value.count = keep;
  if (!up) {
    while (value.count > 0 && value.digits[value.count - 1] == '0') --value.count;
    return;
  }
  while (value.count > 0 && value.digits[value.count - 1] == '9') --value.count;
  if (value.count == 0) {  // every kept digit was 9 (or none was kept)
    value.digits[0] = '1';
    value.count = 1;
    ++value.pointPos;
    return;
  }
  ++value.digits[value.count - 1];
}

// Which digits a field keeps: a number of decimals, or of significant digits.
enum class Keep { Decimals, SignificantDigits };

// A finite magnitude as M * 2^e with M odd, or zero as 0 * 2^0.
struct Binary {
  std::uint64_t mantissa;
  int exponent;
};

Binary binaryOf(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
  Binary b{bits & ((std::uint64_t{1} << 52) - 1), -1074};  // subnormal
  if (biasedExponent != 0) {
    b.mantissa |= std::uint64_t{1} << 52;
    b.exponent = biasedExponent - 1075;
  }
  if (b.mantissa == 0) return {0, 0};  // no odd mantissa, and no bit to shift out
  const int trailingZeros = std::countr_zero(b.mantissa);  // fewer digits to make
  b.mantissa >>= trailingZeros;
  b.exponent += trailingZeros;
  return b;
}

// The general way: every digit of the exact value, in a big integer.
void expandExactly(Binary b, Keep keep, int places, Decimal& out) {
  BigInteger n(b.mantissa);
  int fractionDigits = 0;
  if (b.exponent >= 0) {
    n.multiplyByPowerOfTwo(b.exponent);
  } else {
    n.multiplyByPowerOfFive(-b.exponent);
    fractionDigits = -b.exponent;
  }
  out.pointPos = n.digitCount() - fractionDigits;
  const int kept = keep == Keep::Decimals ? out.pointPos + places : places;
  if (kept < 0) return;  // below half a unit of the last place kept
  out.count = n.writeDigits(out.digits, kept + 1);
  while (out.count > 0 && out.digits[out.count - 1] == '0') --out.count;
  roundTo(out, kept);
}

// The quick way for the usual report values, in 128-bit integers.
using Uint128 = __uint128_t;

constexpr int MAX_QUICK_SCALE = 27;                           // 5^27 < 2^63
constexpr std::uint64_t QUICK_LIMIT = 10000000000000000000u;  // 10^19: digits fit a uint64

constexpr std::uint64_t powerOfFive(int n) { return n == 0 ? 1 : 5 * powerOfFive(n - 1); }

// M * 2^e * 10^scale rounded half away from zero, into result; false when
// 128 bits do not suffice or the result is 10^19 or more.
bool roundScaled(Binary b, int scale, std::uint64_t& result) {
  static constexpr auto POWERS = [] {
    std::array<std::uint64_t, MAX_QUICK_SCALE + 1> p{};
    for (std::size_t n = 0; n < p.size(); ++n) p[n] = powerOfFive(static_cast<int>(n));
    return p;
  }();
  if (scale < -MAX_QUICK_SCALE || scale > MAX_QUICK_SCALE) return false;
  const std::uint64_t five = POWERS[static_cast<std::size_t>(std::abs(scale))];
  // value * 10^scale = M * 5^scale * 2^twos
  const int twos = b.exponent + scale;
  Uint128 numerator = b.mantissa;
  Uint128 quotient = 0;
  Uint128 remainder = 0;
  Uint128 denominator = 1;
  if (scale >= 0) {
    numerator *= five;  // below 2^53 * 2^63
    if (twos >= 0) {
      if (twos > 63 || (numerator >> (127 - twos)) != 0) return false;
      quotient = numerator << twos;
    } else if (-twos >= 128) {
      quotient = 0;  // numerator / 2^128 < 1/2
    } else {
      denominator <<= -twos;
      quotient = numerator >> -twos;
      remainder = numerator & (denominator - 1);
    }
  } else {
    if (twos >= 0) {
      if (twos > 63) return false;
      numerator <<= twos;  // below 2^53 * 2^63
      denominator = five;
    } else {
      if (-twos > 63) return false;
      denominator = static_cast<Uint128>(five) << -twos;  // below 2^63 * 2^63
    }
    quotient = numerator / denominator;
    remainder = numerator - quotient * denominator;
  }
  if (remainder != 0 && 2 * remainder >= denominator) ++quotient;  // exact ties away from zero
  if (quotient >= QUICK_LIMIT) return false;
  result = static_cast<std::uint64_t>(quotient);
  return true;
}

// The decimal digits of n; zero has one.
int digitsOf(std::uint64_t n) {
  static constexpr auto POWERS_OF_TEN = [] {
    std::array<std::uint64_t, 20> p{};  // 10^0 ... 10^19
    std::uint64_t power = 1;
    for (std::uint64_t& entry : p) {
      entry = power;
      power *= 10;
    }
    return p;
  }();
  // A number of b bits has floor(b log10 2) digits or one more; 1233 / 4096
  // is log10 2 closely enough for every b up to 64.
  // n | 1 has the digits of n, and zero the one digit it is written with.
  const std::uint64_t m = n | 1;
  const int bits = 64 - std::countl_zero(m);
  const int digits = (bits * 1233) >> 12;
  return digits + (m >= POWERS_OF_TEN[static_cast<std::size_t>(digits)] ? 1 : 0);
}

int digitCountOf(std::uint64_t n) { return n == 0 ? 0 : digitsOf(n); }

// The digits of n, without the trailing zeros a Decimal leaves implicit.
void setDigits(std::uint64_t n, Decimal& out) {
  char reversed[20];
  int count = 0;
  for (; n != 0; n /= 10) reversed[count++] = char('0' + n % 10);
  out.count = 0;
  while (count > 0) out.digits[out.count++] = reversed[--count];
  while (out.count > 0 && out.digits[out.count - 1] == '0') --out.count;
}

constexpr int MAX_QUICK_DIGITS = 19;

bool expandQuickly(Binary b, Keep keep, int places, Decimal& out) {
  std::uint64_t n = 0;
  if (keep == Keep::Decimals) {
    if (!roundScaled(b, places, n)) return false;
    out.pointPos = digitCountOf(n) - places;  // n * 10^-places
    setDigits(n, out);
    return true;
  }
  if (places > MAX_QUICK_DIGITS) return false;
  std::uint64_t tenToPlaces = 1;
  for (int i = 0; i < places; ++i) tenToPlaces *= 10;
  // The value lies in [10^(k-1), 10^k). Its lowest power of two 2^t gives k
  // from below: (t * 78913) >> 18 is floor(t log10 2) for every t a double has.
  const int lowestTwo = b.exponent + 63 - std::countl_zero(b.mantissa);
  int k = ((lowestTwo * 78913) >> 18) + 1;
  for (;;) {
    if (!roundScaled(b, places - k, n)) return false;
    if (n < tenToPlaces) break;
    ++k;  // k was low, or the rounding carried into a new digit
  }
  out.pointPos = k;
  setDigits(n, out);
  return true;
}

// The exact value of a finite magnitude, rounded half away from zero to the
// digits the field keeps (zero gives count 0). On exact digits the first
// dropped one alone decides the rounding.
void expandRounded(double magnitude, Keep keep, int places, Decimal& out) {
  out.count = 0;
  out.pointPos = 0;
  const Binary b = binaryOf(magnitude);
  if (!expandQuickly(b, keep, places, out)) expandExactly(b, keep, places, out);
}

// Copies from sizeof(Word) to twice as many characters as two words, which
// overlap when there are fewer.
template <class Word>
void copyTwoWords(char* out, const char* in, std::size_t count) {
  Word first;
  Word last;
  std::memcpy(&first, in, sizeof first);
  std::memcpy(&last, in + count - sizeof last, sizeof last);
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + count - sizeof last, &last, sizeof last);
}

// std::memcpy for characters that may be none, where the source of none may
// be a null pointer (an empty string_view), which memcpy must not be given.
// Most literals and fields of a line are short: up to 16 characters are
// copied as two words, with no call.
void copyChars(char* out, const char* in, std::size_t count) {
  if (count > 2 * sizeof(std::uint64_t)) {
    std::memcpy(out, in, count);
  } else if (count >= sizeof(std::uint64_t)) {
    copyTwoWords<std::uint64_t>(out, in, count);
  } else if (count >= sizeof(std::uint32_t)) {
    copyTwoWords<std::uint32_t>(out, in, count);
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = in[i];
  }
}

// "00" "01" ... "99": two digits a step halve the chain of divisions.
constexpr auto DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = char('0' + i / 10);
    pairs[2 * i + 1] = char('0' + i % 10);
  }
  return pairs;
}();

// Writes the last `count` decimal digits of n backward from end (leading
// zeros included) and returns where they start; n keeps what is left.
char* writeDigitsBackward(char* end, std::uint64_t& n, int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, &DIGIT_PAIRS[static_cast<std::size_t>(2 * (n % 100))], 2);
    n /= 100;
  }
  if (count == 1) {
    *--end = char('0' + n % 10);
    n /= 10;
  }
  return end;
}

// Writes every digit of n > 0 backward from end and returns where they start.
char* writeAllDigitsBackward(char* end, std::uint64_t n) {
  while (n >= 100) end = writeDigitsBackward(end, n, 2);
  if (n >= 10) return writeDigitsBackward(end, n, 2);
  *--end = char('0' + n);
  return end;
}

// A field's blanks, written in words: a field is blanked whole and its
// characters written over the blanks, never read back, as a word read from
// bytes just stored waits until they are written.
void fillBlanks(char* field, int width) {
  constexpr std::uint64_t EIGHT_BLANKS = 0x2020202020202020;
  constexpr std::uint32_t FOUR_BLANKS = 0x20202020;
  constexpr int WORD = 8;
  constexpr int HALF_WORD = 4;
  constexpr int MOST_WORDS = 4;
  if (width >= WORD && width <= MOST_WORDS * WORD) {
    for (int i = 0; i + WORD < width; i += WORD) std::memcpy(field + i, &EIGHT_BLANKS, WORD);
    std::memcpy(field + width - WORD, &EIGHT_BLANKS, WORD);
  } else if (width >= HALF_WORD && width < WORD) {
    std::memcpy(field, &FOUR_BLANKS, HALF_WORD);
    std::memcpy(field + width - HALF_WORD, &FOUR_BLANKS, HALF_WORD);
  } else if (width > 0 && width < HALF_WORD) {
    for (int i = 0; i < width; ++i) field[i] = ' ';
  } else {
    std::memset(field, ' ', static_cast<std::size_t>(width));
  }
}

void fillStars(char* field, int width) { std::memset(field, '*', static_cast<std::size_t>(width)); }

// The fixed form of a value already rounded to `decimals` decimals, right-
// justified in the field: integer digits, point, exactly `decimals` digits; a
// 0 before the point only when the value is below 1 and a column is free.
// False when it does not fit.
bool writeFixed(char* field, int width, bool negative, const Decimal& value, int decimals) {
  const int integerDigits = value.count == 0 ? 0 : std::max(0, value.pointPos);
  int length = (negative ? 1 : 0) + integerDigits + 1 + decimals;
  if (length > width) return false;
  const bool leadingZero = integerDigits == 0 && length < width;
  if (leadingZero) ++length;
  fillBlanks(field, width - length);
  char* p = field + (width - length);
  if (negative) *p++ = '-';
  if (leadingZero) *p++ = '0';
  for (int i = 0; i < integerDigits; ++i) *p++ = value.digitAt(i);
  *p++ = '.';
  const int firstDecimal = value.count == 0 ? 0 : value.pointPos;
  for (int j = 0; j < decimals; ++j) *p++ = value.digitAt(firstDecimal + j);
  return true;
}

// The fixed form the quick way: the value times 10^decimals, rounded, has at
// most 19 digits, and they are written from the right with no Decimal between,
// straight into the blanked field once their count shows that they fit.
// False when 128 bits do not suffice (the caller takes the general way).
bool editFixedQuickly(char* field, double x, int width, int decimals) {
  if (decimals > MAX_QUICK_DIGITS) return false;
  std::uint64_t n = 0;
  if (x != 0 && !roundScaled(binaryOf(std::fabs(x)), decimals, n)) return false;
  const int integerDigits = n == 0 ? 0 : std::max(digitsOf(n) - decimals, 0);
  const bool negative = x < 0;
  const int length = (negative ? 1 : 0) + integerDigits + 1 + decimals;
  if (length > width) {
    fillStars(field, width);
    return true;
  }
  fillBlanks(field, width);
  char* p = writeDigitsBackward(field + width, n, decimals);
  *--p = '.';
  if (integerDigits > 0) p = writeAllDigitsBackward(p, n);
  if (integerDigits == 0 && length < width) *--p = '0';
  if (negative) *--p = '-';
  return true;
}

void editFixed(char* field, double x, int width, int decimals) {
  if (!std::isfinite(x)) return fillStars(field, width);
  if (editFixedQuickly(field, x, width, decimals)) return;
  Decimal value;
  expandRounded(std::fabs(x), Keep::Decimals, decimals, value);
  if (!writeFixed(field, width, x < 0, value, decimals)) fillStars(field, width);
}

// Ends the fixed form of a G field.
constexpr int G_FIXED_TRAILING_BLANKS = 4;
// E+dd, or +ddd without the letter from |k| = 100 on.
constexpr int EXPONENT_LENGTH = 4;
constexpr int THREE_DIGIT_EXPONENT = 100;

void editGeneral(char* field, double x, int width, int digits) {
  if (!std::isfinite(x) || digits < 1) return fillStars(field, width);
  const bool negative = x < 0;
  Decimal value;
  expandRounded(std::fabs(x), Keep::SignificantDigits, digits, value);
  // Zero has no exponent of its own; it takes the fixed form with one digit
  // before the point's place, as 0.0 in G14.2.
  const int k = value.count == 0 ? 1 : value.pointPos;
  if (k >= 0 && k <= digits) {
    const int fixedWidth = width - G_FIXED_TRAILING_BLANKS;
    if (fixedWidth < 0 || !writeFixed(field, fixedWidth, negative, value, digits - k))
      return fillStars(field, width);
    fillBlanks(field + fixedWidth, G_FIXED_TRAILING_BLANKS);
    return;
  }
  int length = (negative ? 1 : 0) + 1 + digits + EXPONENT_LENGTH;
  if (length > width) return fillStars(field, width);
  const bool leadingZero = length < width;
  if (leadingZero) ++length;
  fillBlanks(field, width - length);
  char* p = field + (width - length);
  if (negative) *p++ = '-';
  if (leadingZero) *p++ = '0';
  *p++ = '.';
  for (int i = 0; i < digits; ++i) *p++ = value.digitAt(i);
  const int magnitude = std::abs(k);
  if (magnitude < THREE_DIGIT_EXPONENT) *p++ = 'E';
  *p++ = k < 0 ? '-' : '+';
  if (magnitude >= THREE_DIGIT_EXPONENT) *p++ = char('0' + magnitude / 100);
  *p++ = char('0' + magnitude / 10 % 10);
  *p = char('0' + magnitude % 10);
}

void editInteger(char* field, std::int64_t v, int width) {
  // Digits from the unsigned magnitude, so the most negative value has one.
  const std::uint64_t magnitude =
      v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if (digitsOf(magnitude) + (v < 0 ? 1 : 0) > width) return fillStars(field, width);
  fillBlanks(field, width);
  char* p = field + width - 1;
  if (magnitude == 0) {
    *p = '0';
  } else {
    p = writeAllDigitsBackward(field + width, magnitude);
  }
  if (v < 0) *--p = '-';
}

// A text field; returns the end of what it wrote.
char* editText(char* out, std::string_view text, int width) {
  if (width == 0) {  // plain A: all its characters
    copyChars(out, text.data(), text.size());
    return out + text.size();
  }
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) {
    copyChars(out, text.data(), w);
    return out + w;
  }
  const std::size_t blanks = w - text.size();
  std::memset(out, ' ', blanks);
  copyChars(out + blanks, text.data(), text.size());
  return out + w;
}

[[noreturn]] void mismatch() {
  raiseFault({" *** FAULT - internal error: a layout and its values do not match ***"});
}

// One value field at out; returns the end of what it wrote.
char* editValue(char* out, const Item& item, const Value& value) {
  switch (item.kind) {
    case Item::Kind::Text:
      if (value.kind() != Value::Kind::Text) mismatch();
      return editText(out, value.text(), item.width);
    case Item::Kind::Integer:
      if (value.kind() != Value::Kind::Integer) mismatch();
      editInteger(out, value.integer(), item.width);
      return out + item.width;
    case Item::Kind::Fixed:
    case Item::Kind::General: {
      if (value.kind() == Value::Kind::Text) mismatch();
      const double x =
          value.kind() == Value::Kind::Real ? value.real() : static_cast<double>(value.integer());
      if (item.kind == Item::Kind::Fixed) {
        editFixed(out, x, item.width, item.decimals);
      } else {
        editGeneral(out, x, item.width, item.decimals);
      }
      return out + item.width;
    }
    default:
      mismatch();
  }
}

// The one rendering loop. lineDone(lineStart, lineEnd) is called at every
// line end and returns where the next line starts.
template <class LineDone>
char* renderWith(char* out, const Layout& layout, Values values, LineDone&& lineDone) {
  const Value* next = values.begin();
  char* lineStart = out;
  for (const Item& item : layout) {
    switch (item.kind) {
      case Item::Kind::Literal:
        copyChars(out, item.literal.data(), item.literal.size());
        out += item.literal.size();
        break;
      case Item::Kind::Blanks:  // only an X of no columns or fewer is left after resolving
        break;
      case Item::Kind::LineEnd:
        out = lineStart = lineDone(lineStart, out);
        break;
      default:
        for (int r = 0; r < item.repeat; ++r) {
          if (next == values.end()) mismatch();
          out = editValue(out, item, *next++);
        }
    }
  }
  if (next != values.end()) mismatch();
  return lineDone(lineStart, out);
}

// Collects the lines of a rendering.
class LineCollector : public LineSink {
 public:
  explicit LineCollector(std::vector<std::string>& lines) : lines_(lines) {}
  void takeLine(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

// Accepts the one line of a one-line layout, which stays in the buffer.
class SingleLine : public LineSink {
 public:
  void takeLine(std::string_view /*line*/) override {
    if (++count_ > 1) {
      raiseFault({" *** FAULT - internal error: a one-line layout renders more than one line ***"});
    }
  }

 private:
  int count_ = 0;
};

std::size_t widthOf(int width) { return static_cast<std::size_t>(std::max(width, 0)); }

}  // namespace

int decimalDigits(std::uint64_t n) { return digitsOf(n); }

Item X(int n) { return Item(Item::Kind::Blanks, n, 0, 1); }
Item SLASH() { return Item(Item::Kind::LineEnd, 0, 0, 1); }
Item A() { return Item(Item::Kind::Text, 0, 0, 1); }
Item A(int w) { return Item(Item::Kind::Text, w, 0, 1); }
Item I(int w, int repeat) { return Item(Item::Kind::Integer, w, 0, repeat); }
Item F(int w, int d, int repeat) { return Item(Item::Kind::Fixed, w, d, repeat); }
Item G(int w, int d, int repeat) { return Item(Item::Kind::General, w, d, repeat); }

Layout::Layout(std::initializer_list<Item> items) : Layout(std::vector<Item>(items)) {}

Layout::Layout(std::vector<Item> items) {
  for (Item& item : items) {
    if (item.kind == Item::Kind::Blanks) {
      if (item.width <= 0) continue;  // nX of no columns writes nothing
      item = Item(std::string(widthOf(item.width), ' '));
    }
    const bool joins = item.kind == Item::Kind::Literal && !items_.empty() &&
                       items_.back().kind == Item::Kind::Literal;
    if (joins) {
      items_.back().literal += item.literal;
    } else {
      items_.push_back(std::move(item));
    }
  }
  for (const Item& item : items_) {
    switch (item.kind) {
      case Item::Kind::Literal:
        fixedColumns_ += item.literal.size();
        break;
      case Item::Kind::LineEnd:
        ++lineCount_;
        break;
      case Item::Kind::Text:
        if (item.width == 0) {
          hasPlainText_ = true;
          break;
        }
        [[fallthrough]];
      default:
        fixedColumns_ += widthOf(item.width) * widthOf(item.repeat);
    }
  }
}

Value::Value(double v) : kind_(Kind::Real), real_(v) {}
Value::Value(Float32 v) : kind_(Kind::Real), real_(v) {}  // widening is exact
Value::Value(int v) : kind_(Kind::Integer), integer_(v) {}
Value::Value(std::int64_t v) : kind_(Kind::Integer), integer_(v) {}
Value::Value(std::string_view v) : kind_(Kind::Text), text_(v) {}
Value::Value(const char* v) : kind_(Kind::Text), text_(v) {}
Value::Value(const std::string& v) : kind_(Kind::Text), text_(v) {}

std::size_t columnsOf(const Layout& layout, Values values) {
  std::size_t columns = layout.fixedColumns();
  if (!layout.hasPlainText()) return columns;
  // A plain A takes its text whole; a text given to a field of another kind is
  // a mismatch, raised before anything is written.
  for (const Value& value : values)
    if (value.kind() == Value::Kind::Text) columns += value.text().size();
  return columns;
}

char* renderDirect(char* out, const Layout& layout, Values values, std::string_view lineEnd) {
  return renderWith(out, layout, values, [lineEnd](char*, char* end) {
    copyChars(end, lineEnd.data(), lineEnd.size());
    return end + lineEnd.size();
  });
}

void renderEach(const Layout& layout, Values values, std::string& buffer, LineSink& sink) {
  buffer.resize(columnsOf(layout, values));
  renderWith(buffer.data(), layout, values, [&sink](char* start, const char* end) {
    sink.takeLine(std::string_view(start, static_cast<std::size_t>(end - start)));
    return start;  // the next line takes the same columns again
  });
}

std::vector<std::string> renderLines(const Layout& layout, Values values) {
  std::vector<std::string> lines;
  LineCollector collector(lines);
  std::string buffer;
  renderEach(layout, values, buffer, collector);
  return lines;
}

std::string renderLine(const Layout& layout, Values values) {
  std::string buffer(columnsOf(layout, values), ' ');
  SingleLine single;
  std::size_t length = 0;
  renderWith(buffer.data(), layout, values, [&](char* start, const char* end) {
    single.takeLine({});
    length = static_cast<std::size_t>(end - start);
    return start;
  });
  buffer.resize(length);
  return buffer;
}

std::string significantText(double x, int digits) {
  // The value lies in [10^(k-1), 10^k) once rounded: plain for k from -3 to 6.
  constexpr int PLAIN_LOWEST_K = -3;
  constexpr int PLAIN_HIGHEST_K = 6;
  constexpr int TWO_DIGIT_EXPONENT = 10;
  if (!std::isfinite(x) || digits < 1) return "*";
  Decimal value;
  expandRounded(std::fabs(x), Keep::SignificantDigits, digits, value);
  if (value.count == 0) return "0";
  std::string text = x < 0 ? "-" : "";
  const int k = value.pointPos;
  if (k >= PLAIN_LOWEST_K && k <= PLAIN_HIGHEST_K) {
    if (k <= 0) {
      text += "0.";
      text.append(static_cast<std::size_t>(-k), '0');
    }
    // Integer digits past the digits kept are zeros; no point after them.
    const int shown = std::max(digits, k);
    for (int i = 0; i < shown; ++i) {
      if (i == k && k > 0) text += '.';
      text += value.digitAt(i);
    }
    return text;
  }
  text += value.digitAt(0);
  if (digits > 1) text += '.';
  for (int i = 1; i < digits; ++i) text += value.digitAt(i);
  const int exponent = k - 1;
  text += exponent < 0 ? "E-" : "E+";
  if (std::abs(exponent) < TWO_DIGIT_EXPONENT) text += '0';
  text += std::to_string(std::abs(exponent));
  return text;
}

std::string leftAligned(std::string_view text, int width) {
  std::string field(std::max(widthOf(width), text.size() + 1), ' ');
  copyChars(field.data(), text.data(), text.size());
  return field;
}

void renderInto(std::string& text, const Layout& layout, Values values) {
  const std::string line = renderLine(layout, values);
  const std::size_t n = std::min(text.size(), line.size());
  copyChars(text.data(), line.data(), n);
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(n), text.end(), ' ');
}

}  // namespace kvalo
