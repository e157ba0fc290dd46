/*
 * Checks the page's text functions in two ways. Tables pair an input with the literal bytes
 * expected of it, and a case's last field says on failure what it guards. The rounding of figures
 * is compared instead with floatToChars, over chosen edge values and a repeatable pseudo-random
 * run, by bringing both texts to one scientific form. Characters beyond ASCII are written as UTF-8
 * bytes.
 */
#include "report/html_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "text/float_chars.h"

namespace kvalo {
namespace {

TEST(HtmlText, EscapesMarkupAndShowsEveryByteAsACharacter) {
  // A byte that starts no valid UTF-8 sequence is read alone as Latin-1. So the cut sequence E2 82
  // gives U+00E2, then U+FFFD, because 82 is a control character there. An entity in the input is
  // text, so its ampersand is escaped again.
  const struct {
    std::string text, expected;
    const char* catches;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;", "an element"},
      {"</svg><b x='1' y=\"2\">&amp;",
       "&lt;/svg&gt;&lt;b x=&#39;1&#39; y=&quot;2&quot;&gt;&amp;amp;",
       "closing the plot, attributes, an entity"},
      {"S\xC3\xA4mling \xE2\x82\xAC", "S\xC3\xA4mling \xE2\x82\xAC", "UTF-8 kept"},
      {"S\xE4mling", "S\xC3\xA4mling", "a Latin-1 letter as that letter"},
      {"a\x01\x7F\x85z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz", "controls replaced"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "an overlong slash is no slash"},
      {"\xE2\x82", "\xC3\xA2\xEF\xBF\xBD", "a sequence cut at the end"},
      {"tab\there", "tab here", "a tab is a blank"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlEscaped(c.text), c.expected) << c.catches;
}

TEST(HtmlText, FiguresAtThreeSignificantDigits) {
  // Literals are split after a byte such as \x97 because a hex escape takes in every hex digit
  // that follows: "\x9710" would be one escape, not a times sign and a ten.
  const struct {
    double value;
    const char* expected;
    const char* catches;
  } cases[] = {
      {0.0014196112936949463, "0.00142", "rounded"},
      {5.3, "5.30", "trailing zeros are significant"},
      {0.1, "0.100", ""},
      {9.996, "10.0", "rounding moves the exponent"},
      {123456, "123000", "written out up to 10^5"},
      {1234567,
       "1.23\xC3\x97"
       "10<sup>6</sup>",
       "a power of ten past it"},
      {0.0001234, "0.000123", "written out down to 10^-4"},
      {1e-7,
       "1.00\xC3\x97"
       "10<sup>\xE2\x88\x92"
       "7</sup>",
       "a negative exponent"},
      {-0.5,
       "\xE2\x88\x92"
       "0.500",
       "a minus sign"},
      {0, "0", ""},
      {INFINITY, "\xE2\x88\x9E", "the estimate without negatives"},
  };
  for (const auto& c : cases) EXPECT_EQ(figureText(c.value), c.expected) << c.catches;
  EXPECT_EQ(figureText(2.5e-12, Markup::Plain),
            "2.50\xC3\x97"
            "10^\xE2\x88\x92"
            "12");
  EXPECT_EQ(dataNumberText(0.001), "0.001") << "a size as typed, not padded to three digits";
  EXPECT_EQ(dataNumberText(1e-8),
            "10<sup>\xE2\x88\x92"
            "8</sup>");
  EXPECT_EQ(dataNumberText(2.5e-8),
            "2.5\xC3\x97"
            "10<sup>\xE2\x88\x92"
            "8</sup>");
}

// The three digits come from a scaled value where that plainly decides them:
// every figure must still be the exact value rounded, ties and powers of ten
// included, as the digits floatToChars gives.
TEST(HtmlText, FiguresRoundAsTheExactValueDoes) {
  // Two decimals in scientific form are three significant digits, as in "1.42e-03". The string is
  // built from the returned end, so no terminator is needed.
  const auto exact = [](double value) {
    char text[40];
    char* const end =
        floatToChars(text, text + sizeof text, value, std::chars_format::scientific, 2).ptr;
    return std::string(text, end);
  };
  // The figure's digits and exponent in the form floatToChars writes them.
  const auto shown = [](double value) {
    // Works for positive values only: a sign is not collected, and zero has no first significant
    // digit to find. Cutting at the times sign keeps the 10 of the power out of the digits.
    const std::string text = figureText(value, Markup::Plain);
    std::string digits;
    for (const char c : text.substr(0, text.find("\xC3\x97")))
      if (c >= '0' && c <= '9') digits += c;
    int exponent = 0;
    const std::size_t power = text.find("10^");
    if (power != std::string::npos) {
      const std::string e = text.substr(power + 3);
      // The minus sign U+2212 takes three bytes, which std::stoi cannot read, so they are skipped
      // and the number negated.
      exponent = e.starts_with("\xE2\x88\x92") ? -std::stoi(e.substr(3)) : std::stoi(e);
    } else {
      // Written out: the exponent of its first digit, from the point's place.
      const std::size_t point = text.find('.');
      // 0.00142 has its point at 1 and its first digit at 4, giving -3; 10.0 has them at 2 and 0,
      // giving 1; 123000 has no point and six digits, giving 5.
      const std::size_t first = text.find_first_of("123456789");
      exponent = point == std::string::npos ? static_cast<int>(text.size()) - 1
                 : first < point            ? static_cast<int>(point - first) - 1
                                            : -static_cast<int>(first - point);
    }
    // Written out, 0.00142 keeps its digits after leading zeros; 123000 its trailing ones.
    digits = digits.substr(digits.find_first_not_of('0'));
    digits.resize(3, '0');
    return std::string(1, digits[0]) + "." + digits.substr(1, 2) + "e" +
           (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") +
           std::to_string(std::abs(exponent));
  };
  // 100.5 and 999.5 are exact ties at three digits, while 1.005 is stored slightly below its tie.
  // 99999.5 rounds up into the next power of ten.
  std::vector<double> values = {100.5,  0.125, 2.675,  1.005, 999.5, 9.995,
                                0.9995, 1e22,  1e23,   1e-22, 1e-23, 999.4999999999999,
                                1234.5, 1e5,   99999.5};
  for (int exponent = -30; exponent <= 30; ++exponent)
    for (const double mantissa : {1.0, 1.005, 1.235, 4.445, 9.995, 9.9949999})
      values.push_back(mantissa * std::pow(10.0, exponent));
  std::uint64_t state = 12345;
  // The fixed seed makes a failure repeatable. The top 53 bits fit a double exactly and give a
  // factor from 0.5 up to 1.5, scaled by 2^-100 to 2^99, so no value is zero or negative.
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    values.push_back(std::ldexp(static_cast<double>(state >> 11) / 9007199254740992.0 + 0.5,
                                static_cast<int>(state % 200) - 100));
  }
  for (const double value : values) ASSERT_EQ(shown(value), exact(value)) << value;
}

TEST(HtmlText, CssStringsHoldAnyNameSafely) {
  // The blank after a code point belongs to the escape and ends it. Without it the b in "\22 b"
  // would be read as one more hex digit.
  const struct {
    const char* text;
    const char* expected;
    const char* catches;
  } cases[] = {
      {"Kvalo: lots_1.dat (copy), 14:05", "\"Kvalo: lots_1.dat (copy), 14:05\"", "as it is"},
      {"a\"b\\c'd", "\"a\\22 b\\5c c\\27 d\"", "no quote or backslash ends the string"},
      {"</style><p>", "\"\\3c /style\\3e \\3c p\\3e \"", "nor the style sheet"},
      {"}{;@", "\"\\7d \\7b \\3b \\40 \"", "nor the rule"},
      {"1\t2\n3",
       "\"1 2\xEF\xBF\xBD"
       "3\"",
       "a tab as a blank, a control character replaced"},
      {"S\xC3\xB8ren \xE9t\xE9 \x81\xC2\x85",
       "\"S\xC3\xB8ren \xC3\xA9t\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\"",
       "sanitised as the page's text: Latin-1 letters as themselves, C1 controls replaced"},
  };
  for (const auto& c : cases) EXPECT_EQ(cssString(c.text), c.expected) << c.catches;
}

}  // namespace
}  // namespace kvalo
