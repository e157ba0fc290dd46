#include "text/field_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fault.h"

namespace kvalo {
namespace {

struct FieldCase {
  Layout layout;
  Value value;
  const char* expected;
};

void expectFields(const std::vector<FieldCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(renderLine(c.layout, {c.value}), c.expected) << "expected \"" << c.expected << '"';
  }
}

TEST(FieldEditing, FixedFieldsRoundAndPlaceTheLeadingZero) {
  expectFields({
      {{F(12, 1)}, 2.25, "         2.3"},     // exact tie: away from zero (printf gives 2.2)
      {{F(6, 2)}, 0.125, "  0.13"},           // exact tie below 1
      {{F(6, 2)}, -0.125, " -0.13"},          // ties away from zero on the negative side too
      {{F(12, 1)}, 0.05, "         0.1"},     // 0.05 lies above its decimal: rounds up
      {{F(12, 1)}, 0.15, "         0.1"},     // 0.15 lies below its decimal: rounds down
      {{F(4, 1)}, 0.25, " 0.3"},              //
      {{F(12, 10)}, 0.0123, "0.0123000000"},  // no column left for the 0
      {{F(12, 6)}, 0.5, "    0.500000"},      //
      {{F(4, 1)}, 95.0, "95.0"},              //
      {{F(4, 1)}, 5.0, " 5.0"},               //
      {{F(12, 1)}, 20.0, "        20.0"},     //
      {{F(12, 10)}, 0.0000000000499, "0.0000000000"},
      {{F(12, 10)}, 1.0, "1.0000000000"},  //
      {{F(12, 10)}, 0.01249999999, "0.0125000000"},
      {{F(4, 1)}, 99.95, "****"},           // 99.95 is just above: 100.0 does not fit
      {{F(4, 1)}, 99.94, "99.9"},           //
      {{F(8, 2)}, 123456.789, "********"},  //
      {{F(4, 1)}, -9.96, "****"},           // the sign needs a column as well
      {{F(4, 1)}, -9.94, "-9.9"},           //
      {{F(3, 1)}, -0.5, "-.5"},             // no room for the 0
      {{F(4, 2)}, 0.996, "1.00"},           // rounding adds an integer digit
      {{F(3, 2)}, 0.5, ".50"},              //
      {{F(4, 0)}, 2.5, "  3."},             // no decimals: the point stays
      {{F(4, 0)}, 0.4, "  0."},             //
      {{F(6, 2)}, 0.0, "  0.00"},           //
      {{F(6, 2)}, -0.001, " -0.00"},        // a negative value keeps its sign
      {{F(8, 2)}, 7, "    7.00"},           // an integer value in an F field
      {{F(12, 1)}, 1e300, "************"},  //
      {{F(6, 2)}, std::numeric_limits<double>::quiet_NaN(), "******"},
      {{F(6, 2)}, -std::numeric_limits<double>::infinity(), "******"},
      {{F(12, 10)}, 5e-324, "0.0000000000"},  // the smallest subnormal
  });
}

// Zero, and a value that keeps no digit, leave the edited number without
// digits; fields too fine for 128-bit scaling take them through the big
// integer, which must then have none to give.
TEST(FieldEditing, ZeroKeepsNoDigitOnTheQuickAndTheExactPath) {
  expectFields({
      {{F(6, 2)}, -0.0, "  0.00"},  // negative zero takes no sign
      {{F(40, 30)}, 0.0, "        0.000000000000000000000000000000"},
      {{F(40, 30)}, -0.0, "        0.000000000000000000000000000000"},
      {{F(40, 30)}, 1e-31, "        0.000000000000000000000000000000"},  // below half a unit
      {{G(30, 25)}, 0.0, "0.000000000000000000000000    "},
  });
}

TEST(FieldEditing, Float32IsEditedOnItsExactValue) {
  // 0.1f is 0.100000001490116..., 2.675f is 2.6749999523...: neither is the decimal.
  expectFields({
      {{F(14, 10)}, 0.1f, "  0.1000000015"},
      {{F(12, 2)}, 2.675f, "        2.67"},
      {{F(12, 1)}, 0.25f, "         0.3"},  // exact tie in single precision
  });
}

// Whether x lies exactly halfway between two values of d decimals: then
// x * 2^(d+1) is an odd integer (x = j / (2 * 10^d) with j odd, and only the
// powers of two of the denominator can remain in a binary value).
bool isExactTie(double x, int d) {
  const double scaled = std::ldexp(std::fabs(x), d + 1);
  return std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(scaled, 2) == 1;
}

TEST(FieldEditing, FixedFieldsMatchTheExactValueForRandomValues) {
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<int> widths(1, 16);  // at most 15 digits: decimals stay distinct
  std::uniform_int_distribution<int> exponents(-14, 12);
  std::uniform_real_distribution<double> mantissas(1, 10);
  std::uniform_int_distribution<int> kinds(0, 3);
  constexpr int TRIALS = 100000;
  int ties = 0, overflows = 0;
  for (int trial = 0; trial < TRIALS; ++trial) {
    const int w = widths(random);
    const int d = std::uniform_int_distribution<int>(0, std::min(w - 1, 12))(random);
    double x = 0;
    switch (kinds(random)) {
      case 0:  // any magnitude
        x = mantissas(random) * std::pow(10.0, exponents(random));
        break;
      case 1:  // an exact tie: an odd multiple of half a unit of d decimals
        x = std::ldexp(static_cast<double>(2 * (random() % 100000) + 1), -(d + 1));
        break;
      case 2:  // just around a tie
        x = std::nextafter(std::ldexp(static_cast<double>(2 * (random() % 1000) + 1), -(d + 1)),
                           random() % 2 ? 0.0 : 1e9);
        break;
      default:  // a float32 value, widened
        x = static_cast<double>(
            toFloat32(mantissas(random) * std::pow(10.0, exponents(random) / 2)));
    }
    if (random() % 2) x = -x;
    const std::string edited = renderLine({F(w, d)}, {x});
    ASSERT_EQ(edited.size(), static_cast<std::size_t>(w));

    // The C library rounds exact ties to even; just beyond the tie it rounds
    // away from zero, as the field must.
    const double beyond = isExactTie(x, d) ? std::nextafter(x, x < 0 ? -1e300 : 1e300) : x;
    ties += beyond != x;
    char reference[400];
    std::snprintf(reference, sizeof reference, "%.*f", d, beyond);
    const std::string digits = reference;
    const std::size_t signLength = x < 0 ? 1 : 0;
    const std::string integerPart = digits.substr(signLength, digits.find('.') - signLength);
    const std::size_t needed = signLength + (integerPart == "0" ? 0 : integerPart.size()) + 1 +
                               static_cast<std::size_t>(d);
    const std::string context = "F" + std::to_string(w) + "." + std::to_string(d) + " of " +
                                std::to_string(x) + " gives \"" + edited + "\"";
    if (needed > static_cast<std::size_t>(w)) {
      ++overflows;
      ASSERT_EQ(edited, std::string(static_cast<std::size_t>(w), '*')) << context;
      continue;
    }
    ASSERT_EQ(edited.find('*'), std::string::npos) << context;
    ASSERT_EQ(edited.find_last_of(' ') + 1, edited.find_first_not_of(' ')) << context;
    const double parsed = std::strtod(edited.c_str(), nullptr);
    ASSERT_EQ(parsed, std::strtod(reference, nullptr)) << context;
    const long double halfUnit = 0.5L * std::pow(10.0L, -d);
    ASSERT_LE(std::fabs(static_cast<long double>(parsed) - x),
              halfUnit * (1 + 1e-12L) + std::fabs(x) * 1e-15L)
        << context;
  }
  EXPECT_GT(ties, TRIALS / 10);  // the generator really produced ties
  EXPECT_GT(overflows, TRIALS / 20);
}

TEST(FieldEditing, GeneralFieldsChooseFixedOrExponentForm) {
  expectFields({
      {{G(14, 2)}, 0.53, "      0.53    "},    //
      {{G(14, 2)}, 5.3, "       5.3    "},     //
      {{G(14, 2)}, 53.0, "       53.    "},    //
      {{G(14, 2)}, 530.0, "      0.53E+03"},   //
      {{G(14, 2)}, 0.053, "      0.53E-01"},   //
      {{G(14, 2)}, 99.7, "      0.10E+03"},    // rounding moves the exponent
      {{G(14, 2)}, 100.0, "      0.10E+03"},   //
      {{G(14, 2)}, 0.1, "      0.10    "},     //
      {{G(14, 2)}, 0.0999, "      0.10    "},  // rounds up into the fixed form
      {{G(14, 2)}, 0.09949, "      0.99E-01"},
      {{G(14, 2)}, 9.96, "       10.    "},       // rounds up to k = d: no decimals left
      {{G(14, 2)}, 13.0, "       13.    "},       //
      {{G(14, 2)}, 0.125, "      0.13    "},      // exact tie
      {{G(14, 2)}, -0.53, "     -0.53    "},      //
      {{G(14, 2)}, -530.0, "     -0.53E+03"},     //
      {{G(14, 2)}, 2.5e-120, "      0.25-119"},   // three-digit exponent, no letter
      {{G(14, 2)}, 1.5e200, "      0.15+201"},    //
      {{G(14, 2)}, 9.9e-100, "      0.99E-99"},   // the last two-digit exponent
      {{G(14, 2)}, 9.96e-101, "      0.10E-99"},  // rounding brings it back to two digits
      {{G(14, 2)}, 0.0, "       0.0    "},        // zero takes the fixed form
      {{G(7, 2)}, 530.0, ".53E+03"},              // no column for the 0
      {{G(6, 2)}, 530.0, "******"},               //
      {{G(6, 2)}, 53.0, "******"},                // the fixed part would need 3 of 2 columns
      {{G(14, 2)}, std::numeric_limits<double>::infinity(), "**************"},
  });
}

TEST(FieldEditing, GeneralFieldsMatchTheExactValueForRandomValues) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> exponents(-310, 308);
  std::uniform_real_distribution<double> mantissas(1, 10);
  constexpr int TRIALS = 20000;
  int ties = 0;
  for (int trial = 0; trial < TRIALS; ++trial) {
    int d = std::uniform_int_distribution<int>(1, 6)(random);
    double x = 0;
    if (trial % 4 == 0) {
      // A short dyadic value; keeping one digit fewer than it has makes a tie.
      const auto odd = static_cast<double>(2 * (random() % 1000) + 1);
      x = std::ldexp(odd, std::uniform_int_distribution<int>(-10, 10)(random));
      char shortest[64];
      std::snprintf(shortest, sizeof shortest, "%.17e", x);
      const std::string mantissa = std::string(1, shortest[0]) + std::string(shortest + 2, 17);
      const auto significant = static_cast<int>(mantissa.find_last_not_of('0')) + 1;
      if (significant >= 2 && significant <= 7) d = significant - 1;
    } else {
      x = mantissas(random) * std::pow(10.0, exponents(random));
      if (!std::isfinite(x) || x == 0) continue;
    }
    const int w = d + 8;
    if (random() % 2) x = -x;
    const std::string edited = renderLine({G(w, d)}, {x});
    ASSERT_EQ(edited.size(), static_cast<std::size_t>(w));

    // The C library prints exact digits; an exact tie is a 5 followed only by
    // zeros in the first dropped place, and just beyond it the library rounds
    // away from zero as the field must.
    char exact[1100];
    std::snprintf(exact, sizeof exact, "%.800e", std::fabs(x));
    const std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 800);
    const bool tie =
        digits[static_cast<std::size_t>(d)] == '5' &&
        digits.find_first_not_of('0', static_cast<std::size_t>(d) + 1) == std::string::npos;
    ties += tie;
    const double beyond = tie ? std::nextafter(x, x < 0 ? -1e300 : 1e300) : x;
    char reference[64];
    std::snprintf(reference, sizeof reference, "%.*e", d - 1, beyond);
    const int k = std::atoi(std::strchr(reference, 'e') + 1) + 1;  // value = 0.ddd * 10^k

    const std::string context = "G" + std::to_string(w) + "." + std::to_string(d) + " of " + exact +
                                " gives \"" + edited + "\"";
    const bool fixedForm = k >= 0 && k <= d;
    ASSERT_EQ(edited.substr(edited.size() - 4) == "    ", fixedForm) << context;
    std::string number = edited;
    if (!fixedForm && number.find('E') == std::string::npos)
      number.insert(number.size() - 4, 1, 'E');  // a three-digit exponent has no letter
    ASSERT_EQ(std::strtod(number.c_str(), nullptr), std::strtod(reference, nullptr)) << context;
  }
  EXPECT_GT(ties, TRIALS / 20);  // the generator really produced ties
}

TEST(FieldEditing, SignificantTextWritesTheDigitsThatCount) {
  const struct {
    double value;
    int digits;
    const char* expected;
  } cases[] = {
      {329.06, 2, "330"},    // integer digits past the kept ones are zeros, no point
      {1098.95, 2, "1100"},  //
      {3.0075, 2, "3.0"},    // the zero that counts stays
      {0.0045678901, 2, "0.0046"},
      {0.125, 2, "0.13"},       // exact tie: away from zero
      {2.675, 3, "2.67"},       // 2.675 lies below its decimal
      {9.96, 2, "10"},          // rounding adds a digit
      {99999.96, 6, "100000"},  //
      {999999.4, 6, "999999"},  // the last plain value
      {999999.5, 6, "1.00000E+06"},
      {1234567.0, 2, "1.2E+06"},   //
      {0.0001, 2, "0.00010"},      // the first plain value
      {0.0000999, 2, "0.00010"},   // the form follows the rounded value
      {0.00009949, 2, "9.9E-05"},  //
      {2.4e8, 1, "2E+08"},         // one digit: no point
      {1.5e-120, 2, "1.5E-120"},   //
      {-330.0, 2, "-330"},         //
      {0.0, 2, "0"},               //
      {std::numeric_limits<double>::infinity(), 2, "*"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(significantText(c.value, c.digits), c.expected) << c.value << " to " << c.digits;
}

TEST(FieldEditing, IntegersAndTexts) {
  expectFields({
      {{I(2)}, 100, "**"},   //
      {{I(2)}, 99, "99"},    //
      {{I(3)}, 0, "  0"},    //
      {{I(3)}, -42, "-42"},  //
      {{I(2)}, -42, "**"},   // the sign needs a column
      {{I(12)}, std::int64_t{3000000000}, "  3000000000"},
      {{I(20)}, std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {{A()}, "Lot 7  ", "Lot 7  "},  // plain A keeps all characters, blanks too
      {{A(10)}, "Trial1", "    Trial1"},
      {{A(3)}, "Trial1", "Tri"},
  });
  const std::string label(79, 'L');
  EXPECT_EQ(renderLine({A(79)}, {label + "Z"}), label);  // A79 of 80 characters drops the last
  EXPECT_EQ(renderLine({A(78)}, {std::string(60, 'N')}),
            std::string(18, ' ') + std::string(60, 'N'));
}

TEST(FieldEditing, IntegerFieldsMatchTheirDecimalTextAtEveryDigitCount) {
  // Each power of ten and its neighbours, where the count of digits changes,
  // with either sign, in every width from none (all asterisks, that is
  // nothing) to wider than a word.
  std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t power = 1; power <= std::numeric_limits<std::int64_t>::max() / 10;
       power *= 10) {
    for (const std::int64_t v : {power - 1, power, power + 1, 10 * power - 1})
      values.insert(values.end(), {v, -v});
  }
  for (const std::int64_t v : values) {
    const std::string text = std::to_string(v);
    for (int w = 0; w <= 40; ++w) {
      const auto width = static_cast<std::size_t>(w);
      const std::string expected = text.size() > width
                                       ? std::string(width, '*')
                                       : std::string(width - text.size(), ' ') + text;
      ASSERT_EQ(renderLine({I(w)}, {v}), expected) << "I" << w << " of " << v;
    }
  }
}

TEST(FieldEditing, WideFixedFieldsAndTheEdgesOfTheQuickWay) {
  const struct {
    Item field;
    double x;
    std::string expected;
  } cases[] = {
      {F(40, 10), -0.0, std::string(28, ' ') + "0.0000000000"},  // negative zero: no sign
      {F(12, 10), -0.0, "0.0000000000"},
      {F(12, 10), -4e-11, "-.0000000000"},  // a sign and no room for the 0
      {F(13, 10), -4e-11, "-0.0000000000"},
      {F(12, 10), 0.999999999951, "1.0000000000"},  // rounds up into a new digit
      {F(11, 10), 0.999999999951, "***********"},
      {F(6, 1), 9999.94, "9999.9"},
      {F(6, 1), 9999.96, "******"},  // the rounding carry needs a column more
      {F(32, 1), 1e18, std::string(11, ' ') + "1000000000000000000.0"},
      {F(24, 1), 1e300, std::string(24, '*')},          // beyond the quick way's 19 digits
      {F(24, 20), 5e-324, "  0.00000000000000000000"},  // the smallest subnormal
      {F(9, 0), 2.5, "       3."},                      // a tie without decimals
      {F(2, 0), 0.4, "0."},
      {F(1, 0), 0.4, "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderLine({c.field}, {c.x}), c.expected)
        << "F" << c.field.width << "." << c.field.decimals << " of " << c.x;
  }
}

TEST(FieldEditing, LayoutsTakeValuesInOrderWithRepeats) {
  const Layout DENSITY_ROW = {X(1), F(12, 6), I(12), I(12), F(12, 1)};
  EXPECT_EQ(renderLine(DENSITY_ROW, {0.5, 10, 3, 2.25}),
            "     0.500000          10           3         2.3");
  const Layout FIT_LOW_P = {
      X(1), "Goodness-of-fit chi-squared statistic =", F(8, 2), " (", I(2), " df; P < 0.001)"};
  EXPECT_EQ(renderLine(FIT_LOW_P, {17.125, 3}),
            " Goodness-of-fit chi-squared statistic =   17.13 ( 3 df; P < 0.001)");
  EXPECT_EQ(renderLine({X(1), A(10), G(14, 2, 3)}, {"Trial1", 5.3, 2.1, 13.0}),
            "     Trial1       5.3           2.1           13.    ");
  EXPECT_EQ(renderLine({X(3), "a", X(0), "b"}), "   ab");
}

TEST(FieldEditing, SlashesStartAndEndLines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(renderLines({X(1), "A"}), Lines({" A"}));
  EXPECT_EQ(renderLines({SLASH(), X(1), "A"}),
            Lines({"", " A"}));  // leading slash: empty line first
  EXPECT_EQ(renderLines({SLASH(), SLASH(), X(1), "A"}), Lines({"", "", " A"}));
  EXPECT_EQ(renderLines({X(1), "A", SLASH()}),
            Lines({" A", ""}));  // trailing slash: empty line after
  EXPECT_EQ(renderLines({X(1), I(2), SLASH(), X(1), I(2)}, {1, 2}), Lines({"  1", "  2"}));
}

TEST(FieldEditing, RendersIntoAFixedLengthText) {
  std::string workLine(70, '#');
  const Layout LIMITS = {F(4, 1), " % confidence limits ", F(12, 10), " to ", F(12, 10)};
  renderInto(workLine, LIMITS, {95.0, 0.0045678901, 0.0312345678});
  EXPECT_EQ(workLine,
            "95.0 % confidence limits 0.0045678901 to 0.0312345678" + std::string(17, ' '));
  std::string shortText(5, ' ');
  renderInto(shortText, {"ABCDEFG"});
  EXPECT_EQ(shortText, "ABCDE");  // cut to the text's length
}

TEST(FieldEditing, MismatchedValuesAreAProgrammingFault) {
  EXPECT_THROW(renderLine({I(2)}), Fault);                 // a field without a value
  EXPECT_THROW(renderLine({I(2)}, {1, 2}), Fault);         // a value without a field
  EXPECT_THROW(renderLine({I(2)}, {2.0}), Fault);          // a real in an integer field
  EXPECT_THROW(renderLine({F(6, 2)}, {"text"}), Fault);    // a text in a number field
  EXPECT_THROW(renderLine({X(1), SLASH(), X(1)}), Fault);  // two lines where one is expected
}

}  // namespace
}  // namespace kvalo
