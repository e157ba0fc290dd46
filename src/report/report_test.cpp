/*
 * Pins the exact text of the report's lines, blanks included, so a change of field width or
 * rounding shows up as a failed string comparison. Small helpers build the figures, call one
 * writer with a LineRecorder in place of the output channel and return the recorded lines; where
 * trimming can fail, a second recorder catches the faults. Most figures are set by hand, so the
 * tests cover formatting rather than estimation. Only the tests of whole blocks run analyse first,
 * and the extended ones then overwrite its accurate figures.
 */
#include "report/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data_set_testing.h"
#include "io/channel_testing.h"

namespace kvalo {
namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

// The figures an estimate line shows, as a case table writes them.
struct EstimateFigures {
  EstimateCase estimateCase;
  double estimate;
  // An empty limit is one the case does not have: the lower with a zero estimate, the upper with
  // an infinite one.
  std::optional<double> lower, upper;
  // Set when the limit lies on the end of the scale, which is 0 here and infinity or 1 for the
  // upper; the line then shows a word instead of a formatted number.
  bool lowerAtEnd = false;
  bool upperAtEnd = false;
  // Last in the aggregate, so a case that needs it has to spell out both end flags before it.
  bool accurate = false;
};

// Copies the figures into a Shown and returns the lines written for it. The list behind faults is
// replaced on each call, not appended to, so after several calls it holds the faults of the last
// one.
Lines estimateLines(EstimationMode mode, const EstimateFigures& reported, double level,
                    Lines* faults = nullptr) {
  LineRecorder out, faultChannel;
  Shown shown;
  shown.estimateCase = reported.estimateCase;
  shown.estimate = reported.estimate;
  shown.lower = reported.lower;
  shown.upper = reported.upper;
  shown.lowerAtEnd = reported.lowerAtEnd;
  shown.upperAtEnd = reported.upperAtEnd;
  shown.accurate = reported.accurate;
  writeEstimateLines(out, faultChannel, mode, shown, level);
  if (faults) *faults = faultChannel.lines;
  return out.lines;
}

constexpr auto NORMAL = EstimateCase::Normal;
constexpr auto ZERO = EstimateCase::ZeroEstimate;
constexpr auto INFINITE = EstimateCase::InfiniteEstimate;
constexpr auto DENSITY = EstimationMode::Density;
constexpr auto SEEDS = EstimationMode::SeedProportion;

TEST(Report, DensityEstimateLinesKeepTheFieldsTrailingBlanks) {
  // Two significant digits in a 14-wide field: a value from 0.1 up to 100 is written without an
  // exponent, and four blanks stand where the exponent would be. So 5.3 ends in blanks and 13.0
  // becomes "13." with no decimals left.
  EXPECT_THAT(estimateLines(DENSITY, {NORMAL, 5.3, 2.1, 13.0}, 95.0),
              ElementsAre(" Estimated density =        5.3    ",
                          " 95.0 % confidence limits        2.1     to        13.    "));
  // From 100 on, two digits no longer reach the decimal point, so the exponent form takes over and
  // fills the four blanks: 530 becomes 0.53E+03.
  EXPECT_THAT(estimateLines(DENSITY, {NORMAL, 530, 210, 1300}, 95.0),
              ElementsAre(" Estimated density =       0.53E+03",
                          " 95.0 % confidence limits       0.21E+03 to       0.13E+04"));
  // A zero estimate is the bare word 0 outside any field, and the one limit that exists gets a
  // line of its own: 0.54468 rounds to 0.54.
  EXPECT_THAT(estimateLines(DENSITY, {ZERO, 0, std::nullopt, 0.54468}, 95.0),
              ElementsAre(" Estimated density = 0", " Upper confidence limit =       0.54    "));
  EXPECT_THAT(
      estimateLines(DENSITY, {INFINITE, 0, 64.18, std::nullopt}, 95.0),
      ElementsAre(" Estimated density = infinity", " Lower confidence limit =        64.    "));
}

TEST(Report, ProportionsAreTrimmedToTwoSignificantDigits) {
  // The estimate goes through 32-bit precision first; the difference lies far beyond the two
  // digits that are kept, so 0.012 is expected either way.
  const double estimate = toFloat32(0.0123456791);
  EXPECT_THAT(estimateLines(SEEDS, {NORMAL, estimate, 0.0045678901, 0.0312345678}, 95.0),
              ElementsAre(" Estimated proportion of infected seeds = 0.012",
                          " 95.0 % confidence limits 0.0046 to 0.031"));
  // A level below 10 keeps the blank its field leads with.
  EXPECT_THAT(estimateLines(SEEDS, {NORMAL, estimate, 0.0045678901, 0.0312345678}, 5.0),
              ElementsAre(" Estimated proportion of infected seeds = 0.012",
                          "  5.0 % confidence limits 0.0046 to 0.031"));
  // In seed mode the missing lower limit is written as 0, so both limits stay on one line.
  // Rounding 0.0005989669 to two digits carries into 0.00060, and the final zero has to survive
  // because it is significant.
  EXPECT_THAT(estimateLines(SEEDS, {ZERO, 0, std::nullopt, 0.0005989669}, 95.0),
              ElementsAre(" Estimated proportion of infected seeds = 0",
                          " 95.0 % confidence limits 0 to 0.00060"));
  // The mirror case: an infinite estimate is a proportion of 1, and the missing upper limit is
  // written as 1.
  EXPECT_THAT(estimateLines(SEEDS, {INFINITE, 0, 0.0389356197, std::nullopt}, 95.0),
              ElementsAre(" Estimated proportion of infected seeds = 1",
                          " 95.0 % confidence limits 0.039 to 1"));
}

// Under an imperfect test an interval can reach 0 or the top of the scale;
// the words stand in the limits' fields as the summary's rows show them.
TEST(Report, AnIntervalThatReachesAnEndShowsItsWords) {
  // The top of the density scale is infinity; the proportion cases further down use 1 for the same
  // end.
  const double top = std::numeric_limits<double>::infinity();
  // The flagged limit keeps the width of a number's field, so "to" stays in the same column as in
  // an ordinary limits line.
  EXPECT_THAT(estimateLines(DENSITY, {NORMAL, 0.45, 0, 2.3, true, false}, 95.0),
              ElementsAre(" Estimated density =       0.45    ",
                          " 95.0 % confidence limits       0        to        2.3    "));
  EXPECT_THAT(estimateLines(DENSITY, {NORMAL, 0.58, 0.26, top, false, true}, 95.0),
              ElementsAre(" Estimated density =       0.58    ",
                          " 95.0 % confidence limits       0.26     to       infinity"));
  EXPECT_THAT(estimateLines(DENSITY, {NORMAL, 0.58, 0, top, true, true}, 95.0),
              ElementsAre(" Estimated density =       0.58    ",
                          " 95.0 % confidence limits       0        to       infinity"));
  // A limit at the end of the scale is not a missing one: the upper limit exists here, so its line
  // is written with the word infinity.
  EXPECT_THAT(estimateLines(DENSITY, {ZERO, 0, std::nullopt, top, false, true}, 95.0),
              ElementsAre(" Estimated density = 0", " Upper confidence limit =       infinity"));
  // The estimate is infinite while its lower limit reaches 0, so the interval spans the whole
  // scale and still gives one limit line.
  EXPECT_THAT(
      estimateLines(DENSITY, {INFINITE, 0, 0, std::nullopt, true, false}, 95.0),
      ElementsAre(" Estimated density = infinity", " Lower confidence limit =       0       "));

  // Proportions have no padded field, so the word 0 takes just its own width, and the other limit
  // is trimmed as usual: 0.000312 to 0.00031.
  EXPECT_THAT(estimateLines(SEEDS, {NORMAL, 0.0000621, 0, 0.000312, true, false}, 95.0),
              ElementsAre(" Estimated proportion of infected seeds = 0.000062",
                          " 95.0 % confidence limits 0 to 0.00031"));
  EXPECT_THAT(estimateLines(SEEDS, {NORMAL, 0.439, 0.2295, 1, false, true}, 95.0),
              ElementsAre(" Estimated proportion of infected seeds = 0.44",
                          " 95.0 % confidence limits 0.23 to 1"));
  // With words for both limits there is no number left to trim, yet the level below 10 must still
  // keep its leading blank.
  EXPECT_THAT(estimateLines(SEEDS, {NORMAL, 0.439, 0, 1, true, true}, 5.0),
              ElementsAre(" Estimated proportion of infected seeds = 0.44",
                          "  5.0 % confidence limits 0 to 1"));
  EXPECT_THAT(estimateLines(SEEDS, {ZERO, 0, std::nullopt, 1, false, true}, 95.0),
              ElementsAre(" Estimated proportion of infected seeds = 0",
                          " 95.0 % confidence limits 0 to 1"));
  // The lower 0 comes from the flagged limit and the upper 1 from the missing one; the line reads
  // the same as for two flagged limits.
  EXPECT_THAT(estimateLines(SEEDS, {INFINITE, 0, 0, std::nullopt, true, false}, 95.0),
              ElementsAre(" Estimated proportion of infected seeds = 1",
                          " 95.0 % confidence limits 0 to 1"));
}

// The test's fractions to ten decimals without their trailing zeros, and no
// imperfect test shown as 0 or a perfect 1.
TEST(Report, TheTestLineNamesSensitivityAndSpecificity) {
  LineRecorder out;
  // Trailing zeros go, so 0.95 is not padded to ten decimals.
  writeTestLine(out, {0.95, 0.99});
  // Ten decimals give 0.1234567890, whose last zero is then dropped. A sensitivity of exactly 1
  // shows as 1, without a decimal point.
  writeTestLine(out, {1, 0.123456789012});
  // Rounded to ten decimals these would read 0.0000000000 and 1.0000000000, so each is given as a
  // bound instead: below the smallest value shown, or above the largest one short of 1.
  writeTestLine(out, {1e-12, 1 - 1e-12});
  EXPECT_THAT(out.lines,
              ElementsAre(" Test sensitivity = 0.95, specificity = 0.99",
                          " Test sensitivity = 1, specificity = 0.123456789",
                          " Test sensitivity = < 0.0000000001, specificity = > 0.9999999999"));
}

TEST(Report, ALevelTooWideForItsFieldStillHasBothLimitsTrimmed) {
  Lines faults;
  // 99.95 rounds to 100.0, five characters for a four-wide field, so asterisks fill it. The level
  // then has no decimal point, and trimming that counted points from the start of the line would
  // pick the wrong number.
  EXPECT_THAT(estimateLines(SEEDS, {NORMAL, 0.0123, 0.0045678901, 0.0312345678}, 99.95, &faults),
              ElementsAre(" Estimated proportion of infected seeds = 0.012",
                          " **** % confidence limits 0.0046 to 0.031"));
  // Here the lower limit is the word 0, so the upper limit is the only number on the line with a
  // decimal point.
  EXPECT_THAT(estimateLines(SEEDS, {ZERO, 0, std::nullopt, 0.0312345678}, 99.99, &faults),
              ElementsAre(" Estimated proportion of infected seeds = 0",
                          " **** % confidence limits 0 to 0.031"));
  EXPECT_TRUE(faults.empty());
  // The bound the command line keeps levels below: the largest level under it
  // still shows, the bound itself does not.
  const EstimateFigures figures = {NORMAL, 5.3, 2.1, 13.0};
  // nextafter gives the largest double below the bound, the hardest level that must still print as
  // 99.9. Together with the next check it ties the constant to the rounding of the field.
  EXPECT_THAT(estimateLines(DENSITY, figures, std::nextafter(LEVEL_SHOWN_BELOW, 0.0)),
              ElementsAre(testing::_, testing::StartsWith(" 99.9 % confidence limits ")));
  EXPECT_THAT(estimateLines(DENSITY, figures, LEVEL_SHOWN_BELOW),
              ElementsAre(testing::_, testing::StartsWith(" **** % confidence limits ")));
}

TEST(Report, AProportionShownAsOneKeepsItsDecimalsAndIsReported) {
  Lines faults;
  // At ten decimals 1 - 1e-12 is rendered as 1.0000000000. With the classic figures the trimmer
  // finds nothing to shorten there, so the text stays whole and a fault line is issued, while the
  // other two numbers are trimmed normally.
  EXPECT_THAT(estimateLines(SEEDS, {NORMAL, 0.5, 0.25, 1 - 1e-12}, 95.0, &faults),
              ElementsAre(" Estimated proportion of infected seeds = 0.50",
                          " 95.0 % confidence limits 0.25 to 1.0000000000"));
  EXPECT_THAT(faults, ElementsAre(" Fault - no non-zero digits"));
}

// The accurate figures (an imperfect test's report) show a proportion that
// ten decimals cannot hold as its word, where the classic trimmer would say
// it cannot trim it; the other numbers are trimmed as ever.
TEST(Report, AccurateProportionsBeyondTenDecimalsShowAsWords) {
  Lines faults;
  // The same figures as in the classic test, but with accurate set: the upper limit becomes the
  // word 1 and the trimmer is not asked to shorten it.
  EXPECT_THAT(
      estimateLines(SEEDS, {NORMAL, 0.5, 0.25, 1 - 1e-12, false, false, true}, 95.0, &faults),
      ElementsAre(" Estimated proportion of infected seeds = 0.50",
                  " 95.0 % confidence limits 0.25 to 1"));
  // In the estimate line the "<" replaces the equals sign, while in the limits line it stands in
  // front of the number. Both values are positive, so a plain 0 would be wrong.
  EXPECT_THAT(
      estimateLines(SEEDS, {NORMAL, 3e-12, 2e-13, 0.0312345678, false, false, true}, 95.0, &faults),
      ElementsAre(" Estimated proportion of infected seeds < 0.0000000001",
                  " 95.0 % confidence limits < 0.0000000001 to 0.031"));
  // Two ways lead to the word 1: the lower limit is merely too close to 1 for ten decimals, and
  // the upper is flagged as lying on the end.
  EXPECT_THAT(
      estimateLines(SEEDS, {NORMAL, 1 - 1e-13, 1 - 1e-12, 1, false, true, true}, 95.0, &faults),
      ElementsAre(" Estimated proportion of infected seeds = 1",
                  " 95.0 % confidence limits 1 to 1"));
  // An exact 0 and a tiny positive limit on one line: the missing lower limit shows as 0, while
  // 1e-11 shows as a bound.
  EXPECT_THAT(
      estimateLines(SEEDS, {ZERO, 0, std::nullopt, 1e-11, false, false, true}, 95.0, &faults),
      ElementsAre(" Estimated proportion of infected seeds = 0",
                  " 95.0 % confidence limits 0 to < 0.0000000001"));
  EXPECT_THAT(faults, ElementsAre());
}

TEST(Report, GoodnessOfFitLines) {
  LineRecorder out;
  // The degrees of freedom take two places, so a single digit is led by a blank and the text after
  // it lines up with the 12 of the next call.
  writeGoodnessOfFit(out, 3.456, 3, 0.327f);
  writeGoodnessOfFit(out, 3.456, 12, 0.327f);
  // The line with "P < 0.001" sets the statistic in a wider field, which gives 25.31 two more
  // leading blanks than 10.83 has in the "P =" form.
  writeGoodnessOfFit(out, 25.31, 10, 0.0009f);
  writeGoodnessOfFit(out, 10.83, 1, 0.001f);  // 0.001 itself is printed as a value
  writeNoGoodnessOfFit(out);
  EXPECT_THAT(out.lines,
              ElementsAre(" Goodness-of-fit chi-squared statistic = 3.46 ( 3 df; P = 0.327)",
                          " Goodness-of-fit chi-squared statistic = 3.46 (12 df; P = 0.327)",
                          " Goodness-of-fit chi-squared statistic =   25.31 (10 df; P < 0.001)",
                          " Goodness-of-fit chi-squared statistic = 10.83 ( 1 df; P = 0.001)",
                          " No goodness-of-fit test available"));
}

TEST(Report, TableRowsInBothModes) {
  LineRecorder out;
  // After one leading blank each row has four columns of 12 characters. A concentration is shown
  // with six decimals, and the fitted value with one, so 3.94 becomes 3.9.
  writeTableRow(out, DENSITY, 0.5, 10, 4, 3.94);
  writeTableRow(out, SEEDS, 5.0, 20, 20, 20.0);
  // Seed sizes go through seedCount: 4.9999 + 0.1 truncates to 5, so a size just short of a whole
  // number does not lose a seed.
  writeTableRow(out, SEEDS, 4.9999, 1, 0, 0.04);
  writeTableRow(out, SEEDS, 3e9, 1, 0, 0.0);    // more seeds than a 32-bit integer holds
  // The count saturates at the largest 64-bit value, whose 19 digits overflow the 12-wide column,
  // so asterisks fill it; the columns after it keep their places.
  writeTableRow(out, SEEDS, 1e300, 1, 1, 1.0);  // more than the field holds
  EXPECT_THAT(out.lines, ElementsAre(" "
                                     "    0.500000"
                                     "          10"
                                     "           4"
                                     "         3.9",
                                     " "
                                     "           5"
                                     "          20"
                                     "          20"
                                     "        20.0",
                                     " "
                                     "           5"
                                     "           1"
                                     "           0"
                                     "         0.0",
                                     " "
                                     "  3000000000"
                                     "           1"
                                     "           0"
                                     "         0.0",
                                     " "
                                     "************"
                                     "           1"
                                     "           1"
                                     "         1.0"));
}

TEST(Report, SeedCountTruncatesAfterAddingATenth) {
  // 4.9999 + 0.1 = 5.0999 gives 5, whereas 4.85 + 0.1 = 4.95 still gives 4. The step absorbs small
  // errors below a whole number; it does not round to the nearest.
  EXPECT_EQ(seedCount(4.9999), 5);
  EXPECT_EQ(seedCount(4.85), 4);
  EXPECT_EQ(seedCount(5.0), 5);
  EXPECT_EQ(seedCount(0.05), 0);
  EXPECT_EQ(seedCount(3e9), 3000000000);
  // Converting a double beyond the integer's range is undefined in C++, so the limit has to be
  // applied before the cast.
  EXPECT_EQ(seedCount(1e300), std::numeric_limits<std::int64_t>::max());
}

TEST(Report, TableHeadShowsTheFirst79CharactersOfTheLabel) {
  LineRecorder out;
  // The label is 80 characters long and the X is its last, so any X in the output would mean the
  // cut came too late.
  const std::string label = std::string(79, 'L') + "X";
  writeTableHead(out, SEEDS, label);
  // No rows are written in between, so the head's last rule and the closing rule stand next to
  // each other in the expected lines.
  writeTableEnd(out);
  // The rule is as wide as a row without its leading blank plus one: four columns of 12 make 48,
  // and it has 49 dashes.
  const std::string rule = " " + std::string(49, '-');
  EXPECT_THAT(out.lines,
              ElementsAre("", " " + std::string(79, 'L'), "", rule,
                          "    No. seeds    No. samples       No.      Fitted",
                          "    in sample      tested       positive     value", rule, rule, ""));
  LineRecorder density;
  writeTableHead(density, DENSITY, label);
  // The first heading line names the size column, and it differs between the modes; index 4
  // follows the blank line, the label, another blank line and the rule.
  EXPECT_EQ(density.lines[4], "    Concentrn    No. samples       No.      Fitted");
}

}  // namespace
}  // namespace kvalo

namespace kvalo {
namespace {

// The lines an extended block adds after its goodness-of-fit line.
Lines extendedLines(EstimationMode mode, std::optional<double> lambdaAdjusted,
                    std::optional<double> proportionFirth, double rarityIndex,
                    bool extended = true) {
  DataSet d;
  // A single row leaves no degree of freedom for the test, so the block prints the line that the
  // search below uses as its marker. With more rows that line would be absent and fit + 1 would
  // step beyond the end.
  d.sizeCount = 1;
  d.sampleSize[0] = 2;
  d.positive[0] = 3;
  d.tested[0] = 10;
  // WithAccurate is needed so that analysis.accurate holds a value; the three assignments that
  // follow dereference it.
  Analysis analysis = analyse(d, levelOf(95), Figures::WithAccurate);
  analysis.accurate->lambdaAdjusted = lambdaAdjusted;
  analysis.accurate->proportionFirth = proportionFirth;
  analysis.accurate->rarityIndex = rarityIndex;
  LineRecorder out, faults;
  writeReportBlock(out, faults, mode, d, analysis, levelOf(95), extended);
  // Checked for each call, so the words for 0, 1 and tiny values must be chosen without going
  // through the trimmer's fault path.
  EXPECT_EQ(faults.lines, Lines{});
  const auto fit =
      std::find(out.lines.begin(), out.lines.end(), " No goodness-of-fit test available");
  return Lines(fit + 1, out.lines.end());
}

TEST(Report, ExtendedLinesFollowTheGoodnessOfFit) {
  const std::string improbable =
      " Improbable outcome (rarity index < 0.0001): check the counts and sizes";
  // Seed mode takes the proportion argument and ignores the density's 0.17. A rarity index of
  // 0.0924 is above the threshold, so no warning follows.
  EXPECT_THAT(
      extendedLines(SEEDS, 0.17, 0.0123456, 0.0924),
      ElementsAre(" Bias-adjusted proportion of infected seeds = 0.012", " Rarity index = 0.092"));
  // A missing density adjustment does not suppress the seed line, which depends on the proportion
  // alone.
  EXPECT_THAT(extendedLines(SEEDS, std::nullopt, 1.0, 1.0),
              ElementsAre(" Bias-adjusted proportion of infected seeds = 1", " Rarity index = 1"));
  // An exact 0 reads "= 0", while the index 1e-12 is positive but too small for ten decimals and
  // gets "<" in place of the equals sign. It also lies below 1e-4, so the warning is added.
  EXPECT_THAT(extendedLines(SEEDS, 0.0, 0.0, 1e-12),
              ElementsAre(" Bias-adjusted proportion of infected seeds = 0",
                          " Rarity index < 0.0000000001", improbable));
  // Density mode takes the first figure, in the same padded field as the estimate, and ignores the
  // proportion of 0.2. The index keeps two significant digits: 0.000050.
  EXPECT_THAT(extendedLines(DENSITY, 0.17, 0.2, 5e-5),
              ElementsAre(" Bias-adjusted density =       0.17    ", " Rarity index = 0.000050",
                          improbable));
  // Just at the threshold the outcome is not called improbable.
  EXPECT_THAT(extendedLines(DENSITY, 0.0, 0.2, 1e-4),
              ElementsAre(" Bias-adjusted density = 0", " Rarity index = 0.00010"));
  // No bias-adjusted estimate without negatives; none of the lines unasked.
  EXPECT_THAT(extendedLines(DENSITY, std::nullopt, 0.2, 0.5), ElementsAre(" Rarity index = 0.50"));
  // The index of 1e-9 would call for the warning, so the empty result shows that the flag alone
  // switches these lines off.
  EXPECT_THAT(extendedLines(SEEDS, 0.17, 0.0123456, 1e-9, false), ElementsAre());
}

// A method's line after the limits line, from limits set by hand: in
// density mode G14.2 fields as the limits line has them, in seed mode
// proportions 1 - e^-lambda trimmed to two digits; one line of why a method
// has none.
Lines methodLines(EstimationMode mode, EstimateCase estimateCase, const MethodLimits& limits) {
  // No analyse call is needed: the writer is given just the case and one method's limits, set
  // directly in that method's slot.
  Analysis analysis;
  analysis.estimateCase = estimateCase;
  analysis.accurate.emplace();
  analysis.accurate->intervals[methodIndex(IntervalMethod::SkewScore)] = limits;
  LineRecorder out, faults;
  writeMethodLimits(out, faults, mode, analysis, IntervalMethod::SkewScore, 95.0);
  // The Exact slot stays as emplace left it. The expected results hold one line each, so a method
  // without computed limits must write nothing.
  writeMethodLimits(out, faults, mode, analysis, IntervalMethod::Exact, 95.0);  // not computed
  EXPECT_EQ(faults.lines, Lines{});
  return out.lines;
}

TEST(Report, MethodLinesInEachCaseAndMode) {
  // The members are the lower limit, the upper limit and the reason for having none. Limits are on
  // the density scale in both modes; seed mode converts them when it writes the line.
  const MethodLimits both = {0.002, 5300, std::nullopt};
  const MethodLimits upper = {std::nullopt, 0.054, std::nullopt};
  const MethodLimits lower = {64.18, std::nullopt, std::nullopt};
  const MethodLimits none = {std::nullopt, std::nullopt, NoLimits::WithoutNegatives};
  // Values below 0.1 use the exponent form as well, so 0.002 becomes 0.20E-02 and 5300 becomes
  // 0.53E+04.
  EXPECT_THAT(methodLines(DENSITY, NORMAL, both),
              ElementsAre(" 95.0 % skew-score limits       0.20E-02 to       0.53E+04"));
  // The missing lower limit is a bare 0 without padding, unlike the padded words of the block's
  // own limits line.
  EXPECT_THAT(methodLines(DENSITY, ZERO, upper),
              ElementsAre(" 95.0 % skew-score limits 0 to       0.54E-01"));
  EXPECT_THAT(methodLines(DENSITY, INFINITE, lower),
              ElementsAre(" 95.0 % skew-score limits        64.     to infinity"));
  // The reason replaces the limits after a colon, and the level and the method's name stay in
  // front of it.
  EXPECT_THAT(methodLines(DENSITY, INFINITE, none),
              ElementsAre(" 95.0 % skew-score limits: none without a negative sample"));
  // 1 - e^-0.002 = 0.0019980; 1 - e^-0.054 = 0.052568; 1 - e^-64.18 prints as 1.0000000000.
  const MethodLimits seeds = {0.002, 0.054, std::nullopt};
  EXPECT_THAT(methodLines(SEEDS, NORMAL, seeds),
              ElementsAre(" 95.0 % skew-score limits 0.0020 to 0.053"));
  EXPECT_THAT(methodLines(SEEDS, ZERO, upper), ElementsAre(" 95.0 % skew-score limits 0 to 0.053"));
  // 1 - e^-0.3 = 0.2592, trimmed to 0.26; the missing upper limit becomes 1, the top of the
  // proportion scale.
  EXPECT_THAT(methodLines(SEEDS, INFINITE, MethodLimits{0.3, std::nullopt, std::nullopt}),
              ElementsAre(" 95.0 % skew-score limits 0.26 to 1"));
  // A limit that ten decimals cannot hold shows as the limits line shows it,
  // not as 1.0000000000 with the trimmer's fault: 1 - e^-30 is 1 - 9e-14.
  EXPECT_THAT(methodLines(SEEDS, NORMAL, MethodLimits{0.3, 30, std::nullopt}),
              ElementsAre(" 95.0 % skew-score limits 0.26 to 1"));
  // For so small a value 1 - e^-x is practically x, about 1e-12, which ten decimals cannot hold,
  // so it shows as a bound.
  EXPECT_THAT(methodLines(SEEDS, NORMAL, MethodLimits{1e-12, 0.054, std::nullopt}),
              ElementsAre(" 95.0 % skew-score limits < 0.0000000001 to 0.053"));
  // An exact 0 converts to a proportion of 0 and shows as 0, not as the bound used for tiny
  // positive values.
  EXPECT_THAT(methodLines(SEEDS, NORMAL, MethodLimits{0.0, 0.054, std::nullopt}),
              ElementsAre(" 95.0 % skew-score limits 0 to 0.053"));
  EXPECT_THAT(methodLines(SEEDS, NORMAL, {std::nullopt, std::nullopt, NoLimits::TooManyOutcomes}),
              ElementsAre(" 95.0 % skew-score limits: none, the data set has too many outcomes "
                          "to enumerate"));
}

}  // namespace
}  // namespace kvalo

namespace kvalo {
namespace {

// Takes no fault recorder, since writeReportedLine has no fault channel.
Lines reportedLines(const Reported& reported, const ReportingUnits& units, EstimationMode mode,
                    double level = 95.0) {
  LineRecorder out;
  writeReportedLine(out, reported, units, mode, level);
  return out.lines;
}

TEST(Report, ReportedLineGivesTheResultWithTheLimitsThatExist) {
  ReportingUnits mL;
  mL.perAmount = 100;
  mL.unit = "mL";
  // Neither amount nor unit: a density then has no "per" part, while a seed proportion still says
  // "per seed".
  const ReportingUnits plain;
  const auto none = std::nullopt;
  // A Reported lists its censoring, the value, and the lower and upper limits. The values are
  // already in the reported units: 329.06 with an amount of 100 prints as 330, so the writer
  // rounds to two significant digits but does not scale.
  const struct {
    Reported reported;
    const ReportingUnits& units;
    EstimationMode mode;
    double level;
    const char* line;
  } cases[] = {
      {Reported{Censoring::None, 329.06, 107.2, 975.4}, mL, DENSITY, 95.0,
       " Reported: 330 per 100 mL (95.0 % limits 110 to 980)"},
      // A censored result stands alone, as the tables give it.
      {Reported{Censoring::Below, 3.0075, none, 9.0}, plain, DENSITY, 95.0, " Reported: < 3.0"},
      {Reported{Censoring::Above, 1098.95, 465.1, none}, mL, DENSITY, 95.0,
       " Reported: > 1100 per 100 mL"},
      {Reported{Censoring::None, 0.0014196, 0.000762, 0.00242}, plain, SEEDS, 5.0,
       " Reported: 0.0014 per seed ( 5.0 % limits 0.00076 to 0.0024)"},  // F4.1, as the report's
      {Reported{Censoring::None, 3.3, 1.1, none}, plain, DENSITY, 95.0,
       " Reported: 3.3 (95.0 % lower limit 1.1)"},
      {Reported{Censoring::None, 3.3, none, 9.8}, plain, DENSITY, 95.0,
       " Reported: 3.3 (95.0 % upper limit 9.8)"},
      {Reported{Censoring::None, 3.3, none, none}, plain, DENSITY, 95.0, " Reported: 3.3"},
      {Reported{Censoring::Below, none, none, 3.0}, mL, DENSITY, 95.0, " Reported: none"},
  };
  // The last row has a censoring but no value, and the line then reads "none", without unit or
  // limits.
  for (const auto& c : cases)
    EXPECT_THAT(reportedLines(c.reported, c.units, c.mode, c.level), ElementsAre(c.line));
}

// With reporting units the line follows the estimate lines, from the accurate
// figures; without them the block is the classic one.
TEST(Report, ReportedLineStandsAfterTheEstimateLines) {
  // No sample is positive at any of the three sizes, so the estimate is zero and the result is
  // censored: it is reported as less than a value.
  const DataSet tubes = dataSetOf({{0.1, 0, 3}, {0.01, 0, 3}, {0.001, 0, 3}});
  const Analysis analysis = analyse(tubes, levelOf(95), Figures::WithAccurate);
  ReportingUnits grams;
  // Only the unit is set, so the line says "per g" without an amount.
  grams.unit = "g";
  LineRecorder with, without, faults;
  writeReportBlock(with, faults, DENSITY, tubes, analysis, levelOf(95), false, grams);
  writeReportBlock(without, faults, DENSITY, tubes, analysis, levelOf(95));
  const auto reported = std::find(with.lines.begin(), with.lines.end(), " Reported: < 3.0 per g");
  // Must be an ASSERT: the lines below step back from this iterator and erase at its position,
  // which is invalid if the line was not found.
  ASSERT_NE(reported, with.lines.end());
  EXPECT_EQ(*(reported - 1), " Upper confidence limit =        9.0    ");
  Lines classic = with.lines;
  // With the one reported line taken out, the two blocks must match line for line, so reporting
  // units may not alter anything else in the block.
  classic.erase(classic.begin() + (reported - with.lines.begin()));
  EXPECT_EQ(classic, without.lines);
}

}  // namespace
}  // namespace kvalo
