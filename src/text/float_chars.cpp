// The portable path finds the shortest digits as the library's own conversion
// does (the shortest that read back as the value, and of those the nearest):
// the C library's printf rounds a double correctly to any number of digits,
// and its strtod reads them back correctly, so a rounding that reads back as
// the value is one of the candidates. Past the shortest length every longer
// rounding reads back too, as it lies at least as near, so the length is found
// by bisection; only at a power of two, where the doubles below lie closer than
// those above, can a shorter text lie on the far side, and there each length is
// tried in turn with its neighbour above.

#include "text/float_chars.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// 17 significant digits always read back as the double they came from.
constexpr int MOST_SHORTEST_DIGITS = 17;
// "d.dddddddddddddddde-308" and a NUL; the longest fixed text of a double
// ("0." and 323 zeros before 17 digits, or 309 whole digits) fits the other.
constexpr std::size_t SCIENTIFIC_CHARACTERS = 32;
constexpr std::size_t FIXED_CHARACTERS = 360;
// Below 100 an exponent takes two digits, as printf writes it.
constexpr int TWO_DIGIT_EXPONENTS = 100;

// A positive value as d.ddd x 10^exponent, its digits without the point.
struct Decimal {
  char digits[MOST_SHORTEST_DIGITS + 1] = {};
  int count = 0;
  int exponent = 0;
};

// printf's "%.*e" of a finite positive value, in text (NUL ended).
void scientificText(char (&text)[SCIENTIFIC_CHARACTERS], double value, int digits) {
  static_cast<void>(std::snprintf(text, sizeof text, "%.*e", digits - 1, value));
}

Decimal decimalOf(const char* text) {
  Decimal decimal;
  const char* c = text;
  for (; *c != 'e'; ++c)
    if (*c != '.') decimal.digits[decimal.count++] = *c;
  decimal.exponent = std::atoi(c + 1);
  return decimal;
}

bool readsBackAs(const char* text, double value) { return std::strtod(text, nullptr) == value; }

// The decimal one unit in its last digit above, as a text strtod reads.
void nextAbove(const Decimal& decimal, char (&text)[SCIENTIFIC_CHARACTERS], Decimal& above) {
  above = decimal;
  int i = above.count - 1;
  while (i >= 0 && above.digits[i] == '9') above.digits[i--] = '0';
  if (i >= 0) {
    ++above.digits[i];
  } else {
    above.digits[0] = '1';  // 9.99 becomes 1.00 at the next power of ten
    ++above.exponent;
  }
  char* out = text;
  *out++ = above.digits[0];
  *out++ = '.';
  out = std::copy(above.digits + 1, above.digits + above.count, out);
  static_cast<void>(std::snprintf(out, static_cast<std::size_t>(text + sizeof text - out), "e%d",
                                  above.exponent));
}

bool isPowerOfTwoWithCloserBelow(double value) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  constexpr std::uint64_t MANTISSA = (std::uint64_t{1} << 52) - 1;
  constexpr int MANTISSA_BITS = 52;
  constexpr std::uint64_t EXPONENT_MASK = 0x7FF;
  // The smallest normal double has the subnormals' spacing below it.
  return (bits & MANTISSA) == 0 && ((bits >> MANTISSA_BITS) & EXPONENT_MASK) > 1;
}

// The shortest digits that read back as a finite positive value, the nearest
// of them when there are several.
Decimal shortestDecimal(double value) {
  char text[SCIENTIFIC_CHARACTERS];
  if (isPowerOfTwoWithCloserBelow(value)) {
    for (int digits = 1;; ++digits) {
      scientificText(text, value, digits);
      if (readsBackAs(text, value)) return decimalOf(text);
      // Only a rounding down can miss while its neighbour above reads back.
      if (std::strtod(text, nullptr) > value) continue;
      Decimal above;
      nextAbove(decimalOf(text), text, above);
      if (readsBackAs(text, value)) return above;
    }
  }
  int low = 1;
  int high = MOST_SHORTEST_DIGITS;
  while (low < high) {
    const int middle = (low + high) / 2;
    scientificText(text, value, middle);
    if (readsBackAs(text, value))
      high = middle;
    else
      low = middle + 1;
  }
  scientificText(text, value, low);
  return decimalOf(text);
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

void appendScientific(std::string& out, const Decimal& decimal) {
  out += decimal.digits[0];
  if (decimal.count > 1) {
    out += '.';
    out.append(decimal.digits + 1, static_cast<std::size_t>(decimal.count - 1));
  }
  char exponent[8];
  static_cast<void>(std::snprintf(exponent, sizeof exponent, "e%+03d", decimal.exponent));
  out += exponent;
}

// A whole number's every digit: printf's exact "%.0f", as the library writes
// a fixed form that has no point (1e23 is 99999999999999991611392).
void appendFixed(std::string& out, const Decimal& decimal, double value) {
  if (decimal.exponent >= decimal.count - 1) {
    char text[FIXED_CHARACTERS];
    static_cast<void>(std::snprintf(text, sizeof text, "%.0f", value));
    out += text;
    return;
  }
  if (decimal.exponent >= 0) {
    const auto whole = static_cast<std::size_t>(decimal.exponent) + 1;
    out.append(decimal.digits, whole);
    out += '.';
    out.append(decimal.digits + whole, static_cast<std::size_t>(decimal.count) - whole);
    return;
  }
  out += "0.";
  out.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
  out.append(decimal.digits, static_cast<std::size_t>(decimal.count));
}

int scientificLength(const Decimal& decimal) {
  const int exponentDigits = std::abs(decimal.exponent) >= TWO_DIGIT_EXPONENTS ? 3 : 2;
  return decimal.count + (decimal.count > 1 ? 1 : 0) + 2 + exponentDigits;
}

int fixedLength(const Decimal& decimal) {
  if (decimal.exponent >= decimal.count - 1) return decimal.exponent + 1;
  if (decimal.exponent >= 0) return decimal.count + 1;
  return decimal.count + 1 - decimal.exponent;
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
  const Decimal decimal = shortestDecimal(magnitude);
  if (notation == Notation::Shorter)
    notation =
        fixedLength(decimal) <= scientificLength(decimal) ? Notation::Fixed : Notation::Scientific;
  if (notation == Notation::Scientific)
    appendScientific(out, decimal);
  else
    appendFixed(out, decimal, magnitude);
  return copied(first, last, out);
}

const char* printfFormat(std::chars_format format) {
  switch (format) {
    case std::chars_format::scientific:
      return "%.*e";
    case std::chars_format::fixed:
      return "%.*f";
    case std::chars_format::general:
      return "%.*g";
    case std::chars_format::hex:
      break;
  }
  return nullptr;  // to_chars writes hexadecimal without printf's "0x"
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
  std::string out;
  if (nonFinite(value, out)) return copied(first, last, out);
  const char* pattern = printfFormat(format);
  if (pattern == nullptr) return {first, std::errc::invalid_argument};
  const int length = std::snprintf(nullptr, 0, pattern, precision, value);
  if (length < 0) return {first, std::errc::invalid_argument};
  out.resize(static_cast<std::size_t>(length) + 1);
  static_cast<void>(std::snprintf(out.data(), out.size(), pattern, precision, value));
  out.pop_back();  // the NUL
  return copied(first, last, out);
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
