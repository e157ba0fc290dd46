#pragma once
// The text of the HTML page: labels and names from the data file made safe
// and valid UTF-8, and numbers as a reader of the page reads them.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvalo {

/// Text from the data file or a reply as HTML text, safe in an element or an
/// attribute: sanitised as the CSV file's labels are (sanitisedText), then
/// markup characters as references.
std::string htmlEscaped(std::string_view text);

/// The same appended to out.
void appendHtmlEscaped(std::string& out, std::string_view text);

/// Where a number's text goes: HTML text, the text of an SVG element, or a
/// text without markup (an SVG title).
enum class Markup { Html, Svg, Plain };

/// A count and its noun, one or many: "1 outcome", "2 outcomes".
std::string countText(std::uint64_t count, std::string_view one, std::string_view many);

/// A whole number appended to out, as std::to_string writes it.
void appendInteger(std::string& out, long long value);

/// A figure at three significant digits: 0.00142, 5.30, 123000, 1.23 x 10^-7
/// (a superscript exponent), infinity as the sign.
std::string figureText(double value, Markup markup = Markup::Html);

/// The same appended to out.
void appendFigureText(std::string& out, double value, Markup markup = Markup::Html);

/// A value from the data file in its shortest exact form, exponents as superscripts.
std::string dataNumberText(double value, Markup markup = Markup::Html);

/// The same appended to out.
void appendDataNumberText(std::string& out, double value, Markup markup = Markup::Html);

/// An end of a figure's scale, exact: 0, the infinity sign, or a proportion of 1.
std::string scaleEndText(double value);

/// A level in percent, shortest form, and its sign after a no-break space.
std::string percentText(double percent);

/// Whether the ticks of an axis, whose labels run from the decade
/// 10^lowestExponent to 10^highestExponent, are written out (0.001 ... 1000)
/// rather than as powers of ten: one notation for the whole axis.
bool ticksWrittenOut(int lowestExponent, int highestExponent);

/// An axis tick's value mantissa x 10^exponent, written out or as a power of ten.
std::string tickValueText(int mantissa, int exponent, bool writtenOut, Markup markup);

/// Text from the data file or a reply as a quoted CSS string, safe in a style
/// sheet: sanitised as htmlEscaped's text is, then letters, digits, blanks,
/// . , : / - _ ( ) and every character beyond ASCII as they are, every other
/// character by its code point (so no quote, backslash or "</style" ends the
/// string or the sheet).
std::string cssString(std::string_view text);

/// A label without its trailing blanks, escaped; "(no label)" in emphasis for an empty one.
std::string labelHtml(std::string_view label);

/// The same appended to out.
void appendLabelHtml(std::string& out, std::string_view label);

/// The same for an SVG title, which holds text only.
std::string labelPlain(std::string_view label);

}  // namespace kvalo
