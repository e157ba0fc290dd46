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

// Powers of ten that doubles hold exactly.
constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MOST_EXACT_POWER = 22;
constexpr double LOG10_OF_2 = 0.30102999566398120;
// A scaled figure within this of a rounding tie goes the exact way.
constexpr double TIE_MARGIN = 1e-6;

// The three digits of a figure, as floatToChars rounds them, where they come
// plainly from scaling: the value times an exact power of ten is in error by
// at most an ulp, some 1e-13 on 100 ... 1000, so unless it lies within
// TIE_MARGIN of a tie it rounds as the exact value does. False where it does not
// decide.
bool quickFigureDigits(double magnitude, Scientific& parts) {
  // From the binary exponent: magnitude lies in [2^(b-1), 2^b), so its
  // decimal exponent is this or the next.
  int binaryExponent = 0;
  std::frexp(magnitude, &binaryExponent);
  int exponent = static_cast<int>(std::floor((binaryExponent - 1) * LOG10_OF_2));
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int power = FIGURE_DIGITS - 1 - exponent;
    if (power > MOST_EXACT_POWER || power < -MOST_EXACT_POWER) return false;
    const double scaled = power >= 0 ? magnitude * EXACT_POWERS_OF_TEN[power]
                                     : magnitude / EXACT_POWERS_OF_TEN[-power];
    if (scaled >= 1000) {
      ++exponent;
      continue;
    }
    const double whole = std::floor(scaled);
    if (std::abs(scaled - whole - 0.5) < TIE_MARGIN) return false;
    int digits = static_cast<int>(whole) + (scaled - whole > 0.5 ? 1 : 0);
    if (digits == 1000) {
      digits = 100;
      ++exponent;
    }
    char text[4];
    parts.digits.assign(text, std::to_chars(text, text + sizeof text, digits).ptr);
    parts.exponent = exponent;
    return true;
  }
  return false;
}

// The decimal digits of a finite non-zero value: `digits` significant ones, or
// the shortest that read back exactly (digits 0).
Scientific scientificOf(double value, int digits) {
  Scientific parts;
  parts.negative = value < 0;
  if (digits == FIGURE_DIGITS && quickFigureDigits(std::abs(value), parts)) return parts;
  char text[NUMBER_CHARACTERS];
  const auto result =
      digits > 0
          ? floatToChars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1)
          : floatToChars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
  const std::size_t e = written.find('e');
  for (const char c : written.substr(0, e))
    if (c >= '0' && c <= '9') parts.digits += c;
  const std::string_view exponent = written.substr(e + 1);
  const bool negativeExponent = exponent.front() == '-';
  std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), parts.exponent);
  if (negativeExponent) parts.exponent = -parts.exponent;
  return parts;
}

void appendSignedInteger(std::string& out, int value) {
  if (value < 0) out += MINUS;
  appendInteger(out, value < 0 ? -static_cast<long long>(value) : value);
}

void appendPowerOfTen(std::string& out, int exponent, Markup markup) {
  if (markup == Markup::Html) {
    out += "10<sup>";
    appendSignedInteger(out, exponent);
    out += "</sup>";
    return;
  }
  if (markup == Markup::Plain) {
    out += "10^";
    appendSignedInteger(out, exponent);
    return;
  }
  out += "10<tspan class=\"exponent\" dy=\"-0.45em\">";
  appendSignedInteger(out, exponent);
  out += "</tspan><tspan dy=\"0.45em\"> </tspan>";
}

std::string powerOfTen(int exponent, Markup markup) {
  std::string text;
  appendPowerOfTen(text, exponent, markup);
  return text;
}

void appendNumberText(std::string& out, const Scientific& parts, Markup markup) {
  if (parts.negative) out += MINUS;
  const std::string& d = parts.digits;
  const int e = parts.exponent;
  if (e >= PLAIN_LOWEST_EXPONENT && e <= PLAIN_HIGHEST_EXPONENT) {
    if (e < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += d;
      return;
    }
    const std::size_t whole = static_cast<std::size_t>(e) + 1;
    if (d.size() <= whole) {
      out += d;
      out.append(whole - d.size(), '0');
      return;
    }
    out.append(d, 0, whole);
    out += '.';
    out.append(d, whole);
    return;
  }
  if (d != "1") {
    out += d[0];
    if (d.size() > 1) {
      out += '.';
      out.append(d, 1);
    }
    out += TIMES;
  }
  appendPowerOfTen(out, e, markup);
}

std::string numberText(const Scientific& parts, Markup markup) {
  std::string text;
  appendNumberText(text, parts, markup);
  return text;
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

void appendHtmlEscaped(std::string& out, std::string_view text) {
  // Printable ASCII without a markup character, as most labels are, stays as it is.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= ' ' && c <= '~' && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  });
  if (plain) {
    out += text;
    return;
  }
  out += htmlEscaped(text);
}

std::string countText(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void appendInteger(std::string& out, long long value) {
  char text[NUMBER_CHARACTERS];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void appendFigureText(std::string& out, double value, Markup markup) {
  if (value == 0 || !std::isfinite(value)) {
    out += nonFiniteOrZero(value);
    return;
  }
  appendNumberText(out, scientificOf(value, FIGURE_DIGITS), markup);
}

std::string figureText(double value, Markup markup) {
  std::string text;
  appendFigureText(text, value, markup);
  return text;
}

void appendDataNumberText(std::string& out, double value, Markup markup) {
  if (value == 0 || !std::isfinite(value)) {
    out += nonFiniteOrZero(value);
    return;
  }
  appendNumberText(out, scientificOf(value, 0), markup);
}

std::string dataNumberText(double value, Markup markup) {
  std::string text;
  appendDataNumberText(text, value, markup);
  return text;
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

void appendLabelHtml(std::string& out, std::string_view label) {
  const std::string_view text = withoutTrailingBlanks(label);
  if (text.empty()) {
    out += "<em>(no label)</em>";
    return;
  }
  appendHtmlEscaped(out, text);
}

std::string labelHtml(std::string_view label) {
  std::string text;
  appendLabelHtml(text, label);
  return text;
}

std::string labelPlain(std::string_view label) {
  const std::string_view text = withoutTrailingBlanks(label);
  return text.empty() ? "(no label)" : htmlEscaped(text);
}

}  // namespace kvalo
