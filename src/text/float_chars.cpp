// The portable path works on the double's exact value, m x 2^e, held as a
// ratio of two big integers, so every digit it writes is exact:
//   - the shortest digits are those of Burger and Dybvig's free-format
//     algorithm ("Printing Floating-Point Numbers Quickly and Accurately",
//     1996): digits are taken until the text lies within half a unit in the
//     last place of the double on either side (the ends included when the
//     mantissa is even, as reading rounds a tie to even), the last digit the
//     nearer of the two candidates, a tie to even; the shortest text that
//     reads back as the value, the nearest of such, as the library gives;
//   - a given number of digits, printf's, rounds the exact value to nearest,
//     a tie to even.
// Neither the C library's printf nor its strtod is used for writing: where the
// library lacks the forms (WebAssembly), both go through 128-bit long double
// in software, many times slower.

#include "text/float_chars.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Whether the C++ library has the floating-point forms itself.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define KVALO_LIBRARY_FLOAT_CHARS 1
#else
#define KVALO_LIBRARY_FLOAT_CHARS 0
#endif

namespace kvalo {

namespace portable {

namespace {

// An unsigned integer of up to 40 32-bit limbs, least significant first: the
// largest the conversion meets is the smallest subnormal's 2^1076 times a
// digit's 10, or the largest double's 2^1026 against 10^309.
class BigInteger {
 public:
  explicit BigInteger(std::uint64_t value = 0) {
    while (value != 0) {
      limbs_[size_++] = static_cast<std::uint32_t>(value);
      value >>= LIMB_BITS;
    }
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> LIMB_BITS;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void multiplyByPowerOfTen(int exponent) {
    for (; exponent >= NINE; exponent -= NINE) multiply(TEN_TO_THE_NINE);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 10;
    multiply(rest);
  }

  void shiftLeft(int bits) {
    if (size_ == 0) return;
    const int whole = bits / LIMB_BITS;
    const int part = bits % LIMB_BITS;
    if (part != 0) {
      std::uint32_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        const std::uint32_t limb = limbs_[i];
        limbs_[i] = (limb << part) | carry;
        carry = limb >> (LIMB_BITS - part);
      }
      if (carry != 0) limbs_[size_++] = carry;
    }
    if (whole != 0) {
      std::copy_backward(limbs_, limbs_ + size_, limbs_ + size_ + whole);
      std::fill(limbs_, limbs_ + whole, 0u);
      size_ += whole;
    }
  }

  void add(const BigInteger& other) {
    std::uint64_t carry = 0;
    const int size = std::max(size_, other.size_);
    for (int i = 0; i < size; ++i) {
      const std::uint64_t sum = std::uint64_t{limbAt(i)} + other.limbAt(i) + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> LIMB_BITS;
    }
    size_ = size;
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  // Only for other <= *this.
  void subtract(const BigInteger& other) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::int64_t difference = std::int64_t{limbs_[i]} - other.limbAt(i) - borrow;
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << LIMB_BITS));
    }
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  // The quotient of a value below ten times divisor, the remainder left behind.
  int takeDigit(const BigInteger& divisor) {
    int digit = 0;
    while (compare(*this, divisor) >= 0) {
      subtract(divisor);
      ++digit;
    }
    return digit;
  }

  bool isZero() const { return size_ == 0; }

  friend int compare(const BigInteger& a, const BigInteger& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  // The comparison of a + b with c.
  friend int compareSum(const BigInteger& a, const BigInteger& b, const BigInteger& c) {
    BigInteger sum = a;
    sum.add(b);
    return compare(sum, c);
  }

 private:
  static constexpr int LIMB_BITS = 32;
  static constexpr int CAPACITY = 40;
  static constexpr int NINE = 9;
  static constexpr std::uint32_t TEN_TO_THE_NINE = 1000000000;

  std::uint32_t limbAt(int i) const { return i < size_ ? limbs_[i] : 0; }

  std::uint32_t limbs_[CAPACITY] = {};
  int size_ = 0;
};

// Decimal digits: digits[i] stands at the power of ten firstPower - i.
struct Digits {
  std::string digits;
  int firstPower = 0;
};

// A finite positive double as mantissa x 2^exponent, the mantissa whole.
struct Binary {
  std::uint64_t mantissa = 0;
  int exponent = 0;
  bool closerBelow = false;  // a power of two: the double below lies half as far
};

constexpr int MANTISSA_BITS = 52;
constexpr int EXPONENT_BIAS = 1075;  // of the whole mantissa
constexpr std::uint64_t HIDDEN_BIT = std::uint64_t{1} << MANTISSA_BITS;

Binary binaryOf(double value) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  constexpr std::uint64_t EXPONENT_FIELD = 0x7FF;
  const std::uint64_t fraction = bits & (HIDDEN_BIT - 1);
  const int field = static_cast<int>((bits >> MANTISSA_BITS) & EXPONENT_FIELD);
  if (field == 0) return {fraction, 1 - EXPONENT_BIAS, false};  // subnormal
  // The smallest normal double has the subnormals' spacing below it.
  return {fraction | HIDDEN_BIT, field - EXPONENT_BIAS, fraction == 0 && field > 1};
}

// A first guess at the power of ten just above the value: never too high,
// at most one too low.
int powerAbove(const Binary& binary) {
  constexpr double LOG10_OF_2 = 0.30102999566398114;
  constexpr double NUDGE = 1e-10;
  const int bitLength = 64 - std::countl_zero(binary.mantissa);
  return static_cast<int>(std::ceil((binary.exponent + bitLength - 1) * LOG10_OF_2 - NUDGE));
}

// value = numerator / denominator, both scaled by 10^-power so that the value
// is divided by 10^power; scaleBoth applies the same to the margins.
void scaleByPowerOfTen(int power, BigInteger& numerator, BigInteger& denominator,
                       BigInteger* margins[], int marginCount) {
  if (power >= 0) {
    denominator.multiplyByPowerOfTen(power);
    return;
  }
  numerator.multiplyByPowerOfTen(-power);
  for (int i = 0; i < marginCount; ++i) margins[i]->multiplyByPowerOfTen(-power);
}

// The shortest digits that read back as a finite positive value (Burger and Dybvig).
Digits shortestDigits(double value) {
  const Binary binary = binaryOf(value);
  // r / s is the value, plus / s and minus / s half the gaps to its neighbours.
  BigInteger r(binary.mantissa);
  BigInteger s(1);
  BigInteger plus(1);
  BigInteger minus(1);
  const int widen = binary.closerBelow ? 2 : 1;
  if (binary.exponent >= 0) {
    r.shiftLeft(binary.exponent + widen);
    s.shiftLeft(widen);
    plus.shiftLeft(binary.exponent + widen - 1);
    minus.shiftLeft(binary.exponent);
  } else {
    r.shiftLeft(widen);
    s.shiftLeft(widen - binary.exponent);
    plus.shiftLeft(widen - 1);
  }
  const bool even = binary.mantissa % 2 == 0;  // the ends of the interval read back
  int k = powerAbove(binary);
  BigInteger* margins[] = {&plus, &minus};
  scaleByPowerOfTen(k, r, s, margins, 2);
  while (compareSum(r, plus, s) >= (even ? 0 : 1)) {
    s.multiply(10);
    ++k;
  }
  Digits result;
  result.firstPower = k - 1;
  for (;;) {
    r.multiply(10);
    plus.multiply(10);
    minus.multiply(10);
    const int digit = r.takeDigit(s);
    const bool low = compare(r, minus) < (even ? 1 : 0);
    const bool high = compareSum(r, plus, s) > (even ? -1 : 0);
    if (!low && !high) {
      result.digits += static_cast<char>('0' + digit);
      continue;
    }
    bool up = high && !low;
    if (low && high) {
      BigInteger twice = r;
      twice.add(r);
      const int side = compare(twice, s);
      up = side > 0 || (side == 0 && digit % 2 == 1);
    }
    result.digits += static_cast<char>('0' + digit + (up ? 1 : 0));
    return result;
  }
}

// Adds one in the last digit, carrying: 9.99 becomes 10.00, one digit more.
void roundUp(Digits& digits) {
  std::string& d = digits.digits;
  std::size_t i = d.size();
  while (i > 0 && d[i - 1] == '9') d[--i] = '0';
  if (i > 0) {
    ++d[i - 1];
    return;
  }
  d.insert(d.begin(), '1');
  ++digits.firstPower;
}

// A finite positive value as r / s x 10^k, with 0.1 <= r / s < 1.
struct Scaled {
  BigInteger r;
  BigInteger s;
  int k = 0;
};

Scaled scaledOf(double value) {
  const Binary binary = binaryOf(value);
  Scaled scaled{BigInteger(binary.mantissa), BigInteger(1), powerAbove(binary)};
  if (binary.exponent >= 0)
    scaled.r.shiftLeft(binary.exponent);
  else
    scaled.s.shiftLeft(-binary.exponent);
  scaleByPowerOfTen(scaled.k, scaled.r, scaled.s, nullptr, 0);
  while (compare(scaled.r, scaled.s) >= 0) {
    scaled.s.multiply(10);
    ++scaled.k;
  }
  return scaled;
}

// The digits of a scaled value down to the power of ten lastPower, the exact
// value rounded there to nearest, a tie to even. There are none when the
// value rounds to 0 at that power, and one more in front after a carry.
Digits digitsDownTo(Scaled scaled, int lastPower) {
  Digits result;
  result.firstPower = scaled.k - 1;
  const int count = scaled.k - lastPower;
  for (int i = 0; i < count; ++i) {
    scaled.r.multiply(10);
    result.digits += static_cast<char>('0' + scaled.r.takeDigit(scaled.s));
  }
  // Past the last digit, r / s is the fraction of a unit at lastPower; when
  // no digit reaches down there, the value is below a tenth of that unit.
  if (count < 0) return {"", lastPower - 1};
  BigInteger twice = scaled.r;
  twice.add(scaled.r);
  const int side = compare(twice, scaled.s);
  const bool lastOdd = !result.digits.empty() && (result.digits.back() - '0') % 2 == 1;
  if (side > 0 || (side == 0 && lastOdd)) {
    if (result.digits.empty()) return {"1", lastPower};
    roundUp(result);
  }
  if (result.digits.empty()) result.firstPower = lastPower - 1;
  return result;
}

Digits digitsDownTo(double value, int lastPower) {
  return digitsDownTo(scaledOf(value), lastPower);
}

// The value rounded to `count` significant digits; a carry's extra digit (a
// zero) goes.
Digits significantDigits(double value, int count) {
  const Scaled scaled = scaledOf(value);
  Digits digits = digitsDownTo(scaled, scaled.k - count);
  digits.digits.resize(static_cast<std::size_t>(count));
  return digits;
}

std::to_chars_result copied(char* first, char* last, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(last - first))
    return {last, std::errc::value_too_large};
  return {std::copy(text.begin(), text.end(), first), std::errc()};
}

// inf, -inf, nan and -nan, as the library's to_chars writes them; false for a finite value.
bool nonFinite(double value, std::string& out) {
  if (std::isfinite(value)) return false;
  if (std::signbit(value)) out += '-';
  out += std::isnan(value) ? "nan" : "inf";
  return true;
}

void appendExponent(std::string& out, int exponent) {
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  const std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < 2) out += '0';
  out += digits;
}

// d.ddde+XX, the point only before further digits, unless forced.
void appendScientific(std::string& out, const Digits& digits, bool point) {
  out += digits.digits[0];
  if (digits.digits.size() > 1 || point) out += '.';
  out.append(digits.digits, 1);
  appendExponent(out, digits.firstPower);
}

// The digits in fixed notation with `decimals` digits after the point (a
// point only when there are some): zeros stand where a digit is missing.
void appendFixed(std::string& out, const Digits& digits, int decimals) {
  const auto digitAt = [&](int power) {
    const int i = digits.firstPower - power;
    if (i < 0 || i >= static_cast<int>(digits.digits.size())) return '0';
    return digits.digits[static_cast<std::size_t>(i)];
  };
  for (int power = std::max(digits.firstPower, 0); power >= 0; --power) out += digitAt(power);
  if (decimals > 0) out += '.';
  for (int power = -1; power >= -decimals; --power) out += digitAt(power);
}

int scientificLength(const Digits& digits) {
  const int count = static_cast<int>(digits.digits.size());
  const int exponentDigits = std::abs(digits.firstPower) >= 100 ? 3 : 2;
  return count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
}

int fixedLength(const Digits& digits) {
  const int count = static_cast<int>(digits.digits.size());
  if (digits.firstPower >= count - 1) return digits.firstPower + 1;
  if (digits.firstPower >= 0) return count + 1;
  return count + 1 - digits.firstPower;
}

int decimalsOf(const Digits& digits) {
  return std::max(0, static_cast<int>(digits.digits.size()) - 1 - digits.firstPower);
}

enum class Notation { Shorter, Scientific, Fixed };

std::to_chars_result shortest(char* first, char* last, double value, Notation notation) {
  std::string out;
  if (nonFinite(value, out)) return copied(first, last, out);
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0) {
    out += notation == Notation::Scientific ? "0e+00" : "0";
    return copied(first, last, out);
  }
  const Digits digits = shortestDigits(magnitude);
  if (notation == Notation::Shorter)
    notation =
        fixedLength(digits) <= scientificLength(digits) ? Notation::Fixed : Notation::Scientific;
  if (notation == Notation::Scientific) {
    appendScientific(out, digits, false);
  } else if (digits.firstPower >= static_cast<int>(digits.digits.size()) - 1) {
    // A whole number, written with its every digit as printf's "%.0f" does
    // (1e23 is 99999999999999991611392), not the shortest digits and zeros.
    appendFixed(out, digitsDownTo(magnitude, 0), 0);
  } else {
    appendFixed(out, digits, decimalsOf(digits));
  }
  return copied(first, last, out);
}

// printf's %.*g: the digits of %.*e, written fixed where the exponent is
// from -4 to below the precision, without trailing zeros.
void appendGeneral(std::string& out, double magnitude, int precision) {
  const int count = precision == 0 ? 1 : precision;
  if (magnitude == 0) {
    out += '0';
    return;
  }
  Digits digits = significantDigits(magnitude, count);
  while (digits.digits.size() > 1 && digits.digits.back() == '0') digits.digits.pop_back();
  const int exponent = digits.firstPower;
  if (exponent >= -4 && exponent < count) {
    appendFixed(out, digits, decimalsOf(digits));
    return;
  }
  appendScientific(out, digits, false);
}

std::to_chars_result withPrecision(char* first, char* last, double value, std::chars_format format,
                                   int precision) {
  std::string out;
  if (nonFinite(value, out)) return copied(first, last, out);
  if (format == std::chars_format::hex) return {first, std::errc::invalid_argument};
  constexpr int DEFAULT_PRECISION = 6;  // printf's, for a negative one
  if (precision < 0) precision = DEFAULT_PRECISION;
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (format == std::chars_format::general) {
    appendGeneral(out, magnitude, precision);
  } else if (format == std::chars_format::fixed) {
    appendFixed(out, magnitude == 0 ? Digits{} : digitsDownTo(magnitude, -precision), precision);
  } else if (magnitude == 0) {
    appendScientific(out, Digits{std::string(static_cast<std::size_t>(precision) + 1, '0'), 0},
                     false);
  } else {
    appendScientific(out, significantDigits(magnitude, precision + 1), false);
  }
  return copied(first, last, out);
}

bool isLetter(char c, char lower) { return c == lower || c == lower - ('a' - 'A'); }

// The length of the word at [first, last) in any case, 0 when it is not there.
std::size_t wordAt(const char* first, const char* last, std::string_view word) {
  if (static_cast<std::size_t>(last - first) < word.size()) return 0;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (!isLetter(first[i], word[i])) return 0;
  return word.size();
}

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// How much of [first, last) from_chars takes for a number, and whether any
// digit of its mantissa is not 0; 0 when no number starts there.
std::size_t numberLength(const char* first, const char* last, bool& nonZero) {
  const char* c = first;
  bool digits = false;
  for (; c < last && isDigitChar(*c); ++c) {
    digits = true;
    nonZero = nonZero || *c != '0';
  }
  if (c < last && *c == '.') {
    ++c;
    for (; c < last && isDigitChar(*c); ++c) {
      digits = true;
      nonZero = nonZero || *c != '0';
    }
  }
  if (!digits) return 0;
  // An exponent counts only when it has digits: "1e" is 1 followed by "e".
  if (c < last && (*c == 'e' || *c == 'E')) {
    const char* e = c + 1;
    if (e < last && (*e == '+' || *e == '-')) ++e;
    if (e < last && isDigitChar(*e)) {
      while (e < last && isDigitChar(*e)) ++e;
      c = e;
    }
  }
  return static_cast<std::size_t>(c - first);
}

// nan, or nan followed by a parenthesised run of letters, digits and underscores.
std::size_t nanLength(const char* first, const char* last) {
  const std::size_t word = wordAt(first, last, "nan");
  if (word == 0) return 0;
  const char* c = first + word;
  if (c == last || *c != '(') return word;
  for (++c;
       c < last && (isDigitChar(*c) || *c == '_' || ((*c | 0x20) >= 'a' && (*c | 0x20) <= 'z'));
       ++c) {
  }
  if (c < last && *c == ')') return static_cast<std::size_t>(c + 1 - first);
  return word;
}

}  // namespace

std::to_chars_result floatToChars(char* first, char* last, double value) {
  return shortest(first, last, value, Notation::Shorter);
}

std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format) {
  if (format == std::chars_format::scientific)
    return shortest(first, last, value, Notation::Scientific);
  if (format == std::chars_format::fixed) return shortest(first, last, value, Notation::Fixed);
  return {first, std::errc::invalid_argument};
}

std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision) {
  return withPrecision(first, last, value, format, precision);
}

std::from_chars_result floatFromChars(const char* first, const char* last, double& value) {
  const char* c = first;
  const bool negative = c < last && *c == '-';
  if (negative) ++c;
  bool nonZero = false;
  std::size_t length = numberLength(c, last, nonZero);
  bool word = false;
  if (length == 0) {
    length = wordAt(c, last, "infinity");
    if (length == 0) length = wordAt(c, last, "inf");
    if (length == 0) length = nanLength(c, last);
    if (length == 0) return {first, std::errc::invalid_argument};
    word = true;
  }
  const char* end = c + length;
  // strtod needs its text NUL ended; it reads this pattern as from_chars does.
  const std::string text(first, end);
  const double result = std::strtod(text.c_str(), nullptr);
  if (!word && (std::isinf(result) || (result == 0 && nonZero)))
    return {end, std::errc::result_out_of_range};
  value = result;
  return {end, std::errc()};
}

}  // namespace portable

namespace {

// The library's own forms where it has them, else the portable path.
template <class... Arguments>
std::to_chars_result chosenToChars(Arguments... arguments) {
#if KVALO_LIBRARY_FLOAT_CHARS
  return std::to_chars(arguments...);
#else
  return portable::floatToChars(arguments...);
#endif
}

}  // namespace

std::to_chars_result floatToChars(char* first, char* last, double value) {
  return chosenToChars(first, last, value);
}

std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format) {
  return chosenToChars(first, last, value, format);
}

std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision) {
  return chosenToChars(first, last, value, format, precision);
}

std::from_chars_result floatFromChars(const char* first, const char* last, double& value) {
#if KVALO_LIBRARY_FLOAT_CHARS
  return std::from_chars(first, last, value);
#else
  return portable::floatFromChars(first, last, value);
#endif
}

}  // namespace kvalo
