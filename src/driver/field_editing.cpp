#include "driver/field_editing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "fault.h"

// Numbers are edited from the exact decimal expansion of their binary value,
// built with a small fixed-size big integer: a double is M * 2^e, which is the
// integer M * 2^e when e >= 0 and M * 5^-e / 10^-e otherwise. On the exact
// digits, rounding half away from zero is simply "round up when the first
// dropped digit is 5 or more", so exact ties need no special case, and the
// result never depends on the C library's rounding of ties.

namespace kvalo {

namespace {

// 5^1074 * 2^53, the longest expansion (the smallest subnormal has an odd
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

  // Writes the decimal digits, most significant first, without leading zeros;
  // returns their number.
  int writeDigits(char* out) const {
    char top[9];
    int topCount = 0;
    for (std::uint32_t v = limbs[size - 1]; v != 0; v /= 10) top[topCount++] = char('0' + v % 10);
    int n = 0;
    while (topCount > 0) out[n++] = top[--topCount];
    for (int i = size - 2; i >= 0; --i) {
      std::uint32_t v = limbs[i];
      for (int j = 8; j >= 0; --j) {
        out[n + j] = char('0' + v % 10);
        v /= 10;
      }
      n += 9;
    }
    return n;
  }
};

// The exact expansion of a finite magnitude (zero gives count 0).
void expand(double magnitude, Decimal& out) {
  out.count = 0;
  out.pointPos = 0;
  if (magnitude == 0) return;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;  // subnormal
  if (biasedExponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biasedExponent - 1075;
  }
  const int trailingZeros = std::countr_zero(mantissa);  // fewer digits to make
  mantissa >>= trailingZeros;
  exponent += trailingZeros;

  BigInteger n(mantissa);
  int fractionDigits = 0;
  if (exponent >= 0) {
    n.multiplyByPowerOfTwo(exponent);
  } else {
    n.multiplyByPowerOfFive(-exponent);
    fractionDigits = -exponent;
  }
  out.count = n.writeDigits(out.digits);
  out.pointPos = out.count - fractionDigits;
  while (out.digits[out.count - 1] == '0') --out.count;
}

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

void appendStars(std::string& out, int width) { out.append(static_cast<std::size_t>(width), '*'); }

void appendBlanks(std::string& out, int width) {
  if (width > 0) out.append(static_cast<std::size_t>(width), ' ');
}

// The fixed form of a value already rounded to `decimals` decimals: integer
// digits, point, exactly `decimals` digits; a 0 before the point only when the
// value is below 1 and a column is free. False when it does not fit.
bool appendFixed(std::string& out, bool negative, const Decimal& value, int width, int decimals) {
  const int integerDigits = value.count == 0 ? 0 : std::max(0, value.pointPos);
  int length = (negative ? 1 : 0) + integerDigits + 1 + decimals;
  if (length > width) return false;
  const bool leadingZero = integerDigits == 0 && length < width;
  if (leadingZero) ++length;
  appendBlanks(out, width - length);
  if (negative) out += '-';
  if (leadingZero) out += '0';
  for (int i = 0; i < integerDigits; ++i) out += value.digitAt(i);
  out += '.';
  const int firstDecimal = value.count == 0 ? 0 : value.pointPos;
  for (int j = 0; j < decimals; ++j) out += value.digitAt(firstDecimal + j);
  return true;
}

void editFixed(std::string& out, double x, int width, int decimals) {
  if (!std::isfinite(x)) return appendStars(out, width);
  Decimal value;
  expand(std::fabs(x), value);
  roundTo(value, value.pointPos + decimals);
  if (!appendFixed(out, x < 0, value, width, decimals)) appendStars(out, width);
}

// Ends the fixed form of a G field.
constexpr int G_FIXED_TRAILING_BLANKS = 4;
// |k| from which the exponent drops its letter to make room for a third digit.
constexpr int THREE_DIGIT_EXPONENT = 100;

void editGeneral(std::string& out, double x, int width, int digits) {
  if (!std::isfinite(x) || digits < 1) return appendStars(out, width);
  const bool negative = x < 0;
  Decimal value;
  expand(std::fabs(x), value);
  roundTo(value, digits);
  // Zero has no exponent of its own; it takes the fixed form with one digit
  // before the point's place, as 0.0 in G14.2.
  const int k = value.count == 0 ? 1 : value.pointPos;
  if (k >= 0 && k <= digits) {
    const std::size_t start = out.size();
    if (!appendFixed(out, negative, value, width - G_FIXED_TRAILING_BLANKS, digits - k)) {
      out.resize(start);
      return appendStars(out, width);
    }
    return appendBlanks(out, G_FIXED_TRAILING_BLANKS);
  }
  const int exponentLength = 4;  // E+dd or +ddd
  int length = (negative ? 1 : 0) + 1 + digits + exponentLength;
  if (length > width) return appendStars(out, width);
  const bool leadingZero = length < width;
  if (leadingZero) ++length;
  appendBlanks(out, width - length);
  if (negative) out += '-';
  if (leadingZero) out += '0';
  out += '.';
  for (int i = 0; i < digits; ++i) out += value.digitAt(i);
  const int magnitude = std::abs(k);
  if (magnitude < THREE_DIGIT_EXPONENT) out += 'E';
  out += k < 0 ? '-' : '+';
  if (magnitude >= THREE_DIGIT_EXPONENT) out += char('0' + magnitude / 100);
  out += char('0' + magnitude / 10 % 10);
  out += char('0' + magnitude % 10);
}

void editInteger(std::string& out, std::int64_t v, int width) {
  char text[24];
  int n = 0;
  // Digits from the unsigned magnitude, so the most negative value has one.
  std::uint64_t magnitude =
      v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  do {
    text[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) text[n++] = '-';
  if (n > width) return appendStars(out, width);
  appendBlanks(out, width - n);
  while (n > 0) out += text[--n];
}

void editText(std::string& out, std::string_view text, int width) {
  if (width == 0) {  // plain A: all its characters
    out += text;
    return;
  }
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) {
    out.append(text.substr(0, w));
    return;
  }
  appendBlanks(out, width - static_cast<int>(text.size()));
  out += text;
}

[[noreturn]] void mismatch() {
  raiseFault({" *** FAULT - internal error: a layout and its values do not match ***"});
}

void editValue(std::string& out, const Item& item, const Value& value) {
  switch (item.kind) {
    case Item::Kind::Text:
      if (value.kind() != Value::Kind::Text) mismatch();
      return editText(out, value.text(), item.width);
    case Item::Kind::Integer:
      if (value.kind() != Value::Kind::Integer) mismatch();
      return editInteger(out, value.integer(), item.width);
    case Item::Kind::Fixed:
    case Item::Kind::General: {
      if (value.kind() == Value::Kind::Text) mismatch();
      const double x =
          value.kind() == Value::Kind::Real ? value.real() : static_cast<double>(value.integer());
      if (item.kind == Item::Kind::Fixed) return editFixed(out, x, item.width, item.decimals);
      return editGeneral(out, x, item.width, item.decimals);
    }
    default:
      mismatch();
  }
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
  void takeLine(std::string_view) override {
    if (++count_ > 1) {
      raiseFault({" *** FAULT - internal error: a one-line layout renders more than one line ***"});
    }
  }

 private:
  int count_ = 0;
};

}  // namespace

Item X(int n) { return Item(Item::Kind::Blanks, n, 0, 1); }
Item SLASH() { return Item(Item::Kind::LineEnd, 0, 0, 1); }
Item A() { return Item(Item::Kind::Text, 0, 0, 1); }
Item A(int w) { return Item(Item::Kind::Text, w, 0, 1); }
Item I(int w, int repeat) { return Item(Item::Kind::Integer, w, 0, repeat); }
Item F(int w, int d, int repeat) { return Item(Item::Kind::Fixed, w, d, repeat); }
Item G(int w, int d, int repeat) { return Item(Item::Kind::General, w, d, repeat); }

Value::Value(double v) : kind_(Kind::Real), real_(v) {}
Value::Value(Float32 v) : kind_(Kind::Real), real_(v) {}  // widening is exact
Value::Value(int v) : kind_(Kind::Integer), integer_(v) {}
Value::Value(std::int64_t v) : kind_(Kind::Integer), integer_(v) {}
Value::Value(std::string_view v) : kind_(Kind::Text), text_(v) {}
Value::Value(const char* v) : kind_(Kind::Text), text_(v) {}
Value::Value(const std::string& v) : kind_(Kind::Text), text_(v) {}

void renderEach(const Layout& layout, Values values, std::string& buffer, LineSink& sink) {
  buffer.clear();
  const Value* next = values.begin();
  for (const Item& item : layout) {
    switch (item.kind) {
      case Item::Kind::Literal:
        buffer += item.literal;
        break;
      case Item::Kind::Blanks:
        appendBlanks(buffer, item.width);
        break;
      case Item::Kind::LineEnd:
        sink.takeLine(buffer);
        buffer.clear();
        break;
      default:
        for (int r = 0; r < item.repeat; ++r) {
          if (next == values.end()) mismatch();
          editValue(buffer, item, *next++);
        }
    }
  }
  if (next != values.end()) mismatch();
  sink.takeLine(buffer);
}

std::vector<std::string> renderLines(const Layout& layout, Values values) {
  std::vector<std::string> lines;
  LineCollector collector(lines);
  std::string buffer;
  renderEach(layout, values, buffer, collector);
  return lines;
}

std::string renderLine(const Layout& layout, Values values) {
  std::string buffer;
  SingleLine single;
  renderEach(layout, values, buffer, single);
  return buffer;
}

void renderInto(std::string& text, const Layout& layout, Values values) {
  thread_local std::string buffer;  // keeps its capacity: report lines pass here often
  SingleLine single;
  renderEach(layout, values, buffer, single);
  const std::size_t n = std::min(text.size(), buffer.size());
  std::memcpy(text.data(), buffer.data(), n);
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(n), text.end(), ' ');
}

}  // namespace kvalo
