// The text of the HTML page: what comes from the data file or a reply made
// safe and valid UTF-8, and the figures, sizes and ticks as a reader of the
// page reads them (three significant digits, exponents as superscripts).

#include "report/html_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "text/float_chars.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
constexpr unsigned char FIRST_LATIN1_LETTER = 0xA0;
constexpr int FIGURE_DIGITS = 3;
// Figures whose decimal exponent lies here are written out in full
// (0.000123 ... 123000); others as a mantissa times a power of ten.
constexpr int PLAIN_LOWEST_EXPONENT = -4;
constexpr int PLAIN_HIGHEST_EXPONENT = 5;
constexpr std::size_t NUMBER_CHARACTERS = 40;
constexpr std::string_view MINUS = "\xE2\x88\x92";          // U+2212
constexpr std::string_view INFINITY_SIGN = "\xE2\x88\x9E";  // U+221E
constexpr std::string_view TIMES = "\xC3\x97";              // U+00D7
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at text[i], 0 when none starts there
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size() || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!isContinuation(at(k))) return 0;
  return length;
}

void appendLatin1(std::string& out, unsigned char c) {
  out += static_cast<char>(0xC0 | (c >> 6));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

struct Scientific {
  bool negative = false;
  std::string digits;  // without the point
  int exponent = 0;    // of the first digit
};

// The decimal digits of a finite non-zero value: `digits` significant ones, or
// the shortest that read back exactly (digits 0).
Scientific scientificOf(double value, int digits) {
  char text[NUMBER_CHARACTERS];
  const auto result =
      digits > 0
          ? floatToChars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1)
          : floatToChars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
  Scientific parts;
  const std::size_t e = written.find('e');
  for (const char c : written.substr(0, e)) {
    if (c == '-') parts.negative = true;
    if (c >= '0' && c <= '9') parts.digits += c;
  }
  const std::string_view exponent = written.substr(e + 1);
  const bool negativeExponent = exponent.front() == '-';
  std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), parts.exponent);
  if (negativeExponent) parts.exponent = -parts.exponent;
  return parts;
}

std::string signedInteger(int value) {
  return value < 0 ? std::string(MINUS) + std::to_string(-static_cast<std::int64_t>(value))
                   : std::to_string(value);
}

std::string powerOfTen(int exponent, Markup markup) {
  if (markup == Markup::Html) return "10<sup>" + signedInteger(exponent) + "</sup>";
  if (markup == Markup::Plain) return "10^" + signedInteger(exponent);
  return "10<tspan class=\"exponent\" dy=\"-0.45em\">" + signedInteger(exponent) +
         "</tspan><tspan dy=\"0.45em\"> </tspan>";
}

std::string numberText(const Scientific& parts, Markup markup) {
  std::string text = parts.negative ? std::string(MINUS) : std::string();
  const std::string& d = parts.digits;
  const int e = parts.exponent;
  if (e >= PLAIN_LOWEST_EXPONENT && e <= PLAIN_HIGHEST_EXPONENT) {
    if (e < 0) return text + "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d;
    const std::size_t whole = static_cast<std::size_t>(e) + 1;
    if (d.size() <= whole) return text + d + std::string(whole - d.size(), '0');
    return text + d.substr(0, whole) + "." + d.substr(whole);
  }
  if (d != "1")
    text += d.substr(0, 1) + (d.size() > 1 ? "." + d.substr(1) : "") + std::string(TIMES);
  return text + powerOfTen(e, markup);
}

std::string nonFiniteOrZero(double value) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "&#8211;";
  return value < 0 ? std::string(MINUS) + std::string(INFINITY_SIGN) : std::string(INFINITY_SIGN);
}

}  // namespace

std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&#39;";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += c == '\t' ? std::string_view(" ") : REPLACEMENT;
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(text, i);
    if (length > 0) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    if (c >= FIRST_LATIN1_LETTER)
      appendLatin1(out, c);
    else
      out += REPLACEMENT;
    ++i;
  }
  return out;
}

std::string figureText(double value, Markup markup) {
  if (value == 0 || !std::isfinite(value)) return nonFiniteOrZero(value);
  return numberText(scientificOf(value, FIGURE_DIGITS), markup);
}

std::string dataNumberText(double value, Markup markup) {
  if (value == 0 || !std::isfinite(value)) return nonFiniteOrZero(value);
  return numberText(scientificOf(value, 0), markup);
}

std::string percentText(double percent) {
  char text[NUMBER_CHARACTERS];
  const auto result = floatToChars(text, text + sizeof text, percent);
  return std::string(text, result.ptr) + "&#160;%";
}

std::string cssString(std::string_view text) {
  constexpr std::string_view PLAIN_PUNCTUATION = " .,:/-_()";
  constexpr unsigned REPLACEMENT_CODE_POINT = 0xFFFD;
  std::string out(1, '"');
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8Length(text, i);
    if (c >= 0x80 && length > 0) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    ++i;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || isDigit(static_cast<char>(c)) ||
        PLAIN_PUNCTUATION.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned codePoint = c;
    if (c == '\t')
      codePoint = ' ';
    else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < FIRST_LATIN1_LETTER))
      codePoint = REPLACEMENT_CODE_POINT;
    char hex[8];
    const auto result = std::to_chars(hex, hex + sizeof hex, codePoint, 16);
    // The blank ends the escape, so that a digit after it is not taken for part of it.
    out += '\\';
    out.append(hex, result.ptr);
    out += ' ';
  }
  out += '"';
  return out;
}

std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = 0;
  while (end < bytes) {
    const std::size_t length = std::max<std::size_t>(utf8Length(text, end), 1);
    if (end + length > bytes) break;
    end += length;
  }
  return text.substr(0, end);
}

std::string scaleEndText(double value) {
  if (std::isinf(value)) return std::string(INFINITY_SIGN);
  return value == 0 ? "0" : "1";
}

bool ticksWrittenOut(int lowestExponent, int highestExponent) {
  return lowestExponent >= PLAIN_LOWEST_EXPONENT && highestExponent <= PLAIN_HIGHEST_EXPONENT;
}

std::string tickValueText(int mantissa, int exponent, bool writtenOut, Markup markup) {
  if (writtenOut) return numberText({false, std::to_string(mantissa), exponent}, markup);
  std::string text = mantissa == 1 ? "" : std::to_string(mantissa) + std::string(TIMES);
  return text + powerOfTen(exponent, markup);
}

std::string labelHtml(std::string_view label) {
  const std::string_view text = withoutTrailingBlanks(label);
  return text.empty() ? "<em>(no label)</em>" : htmlEscaped(text);
}

std::string labelPlain(std::string_view label) {
  const std::string_view text = withoutTrailingBlanks(label);
  return text.empty() ? "(no label)" : htmlEscaped(text);
}

}  // namespace kvalo
