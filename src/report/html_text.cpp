// The text of the HTML page: what comes from the data file or a reply made
// safe and valid UTF-8, and the figures, sizes and ticks as a reader of the
// page reads them (three significant digits, exponents as superscripts).

#include "report/html_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "text/float_chars.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

namespace {

constexpr int FIGURE_DIGITS = 3;
// Figures whose decimal exponent lies here are written out in full
// (0.000123 ... 123000); others as a mantissa times a power of ten.
constexpr int PLAIN_LOWEST_EXPONENT = -4;
constexpr int PLAIN_HIGHEST_EXPONENT = 5;
constexpr std::size_t NUMBER_CHARACTERS = 40;
constexpr std::string_view MINUS = "\xE2\x88\x92";          // U+2212
constexpr std::string_view INFINITY_SIGN = "\xE2\x88\x9E";  // U+221E
constexpr std::string_view TIMES = "\xC3\x97";              // U+00D7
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
  const std::string sanitised = sanitisedText(text);
  std::string out;
  out.reserve(sanitised.size());
  for (const char c : sanitised) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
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
  std::string out(1, '"');
  for (const char c : sanitisedText(text)) {
    const auto byte = static_cast<unsigned char>(c);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Bytes from 0x80 on are of UTF-8 characters that show.
    if (byte >= 0x80 || letter || isDigit(c) ||
        PLAIN_PUNCTUATION.find(c) != std::string_view::npos) {
      out += c;
      continue;
    }
    char hex[8];
    const auto result = std::to_chars(hex, hex + sizeof hex, unsigned{byte}, 16);
    // The blank ends the escape, so that a digit after it is not taken for part of it.
    out += '\\';
    out.append(hex, result.ptr);
    out += ' ';
  }
  out += '"';
  return out;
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
