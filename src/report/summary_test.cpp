/*
 * Compares the printed summary with whole expected lines, so that a figure shifted by one column
 * fails as surely as a wrong digit. Most tests build entries by hand, pass them through a real
 * store and writeSummary(), and look at the rows left once the fixed heading and closing rule are
 * taken off. The label and reported-unit tests go through summaryEntryOf() instead, to cover how
 * an entry is made. Trimming faults are recorded apart from the summary, so a test can expect a
 * fault or its absence.
 */
#include "report/summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/channel_testing.h"
#include "report/shown.h"

namespace kvalo {
namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

const std::string RULE = " " + std::string(52, '-');
// The same eight lines head both modes when no reporting units are given; rowsOf() relies on their
// number to find the first row.
const Lines HEADING = {"",
                       "",
                       "        S U M M A R Y   O F   R E S U L T S",
                       "",
                       RULE,
                       "              Proportion",
                       "  Data-set     infected     Lower limit   Upper limit",
                       RULE};

constexpr auto NORMAL = EstimateCase::Normal;
constexpr auto ZERO = EstimateCase::ZeroEstimate;
constexpr auto INFINITE = EstimateCase::InfiniteEstimate;

SummaryEntry entry(const std::string& label, EstimateCase estimateCase, double estimate,
                   double lower, double upper, bool lowerAtEnd = false, bool upperAtEnd = false) {
  SummaryEntry e;
  e.lowerAtEnd = lowerAtEnd;
  e.upperAtEnd = upperAtEnd;
  // Cuts at ten bytes wherever they fall, without the care for UTF-8 that summaryEntryOf() takes;
  // a shorter label keeps the entry's blanks behind it.
  std::copy_n(label.begin(), std::min<std::size_t>(label.size(), SUMMARY_LABEL_LENGTH), e.label);
  e.estimateCase = estimateCase;
  e.estimate = estimate;
  e.lowerLimit = lower;
  e.upperLimit = upper;
  return e;
}

// The rows between the heading and the closing rule.
Lines rowsOf(EstimationMode mode, const std::vector<SummaryEntry>& entries,
             Lines* faults = nullptr) {
  SummaryStore store;
  for (const auto& e : entries) store.append(e);
  LineRecorder out, faultChannel;
  // Without reporting units this takes the classic path, whose layout is chosen by what each of
  // the three fields holds.
  writeSummary(out, faultChannel, mode, store);
  if (faults) *faults = faultChannel.lines;
  const auto headingEnd = out.lines.begin() + static_cast<std::ptrdiff_t>(HEADING.size());
  EXPECT_EQ(Lines(out.lines.begin(), headingEnd), HEADING);
  EXPECT_EQ(out.lines.back(), RULE);
  return Lines(headingEnd, out.lines.end() - 1);
}

TEST(Summary, NoDataSetGivesTheHeadingAndTheRulesAlone) {
  EXPECT_TRUE(rowsOf(EstimationMode::Density, {}).empty());
}

// Two significant digits in fields of 14 columns: from 100 upwards the figure turns to an
// exponent, so 531 prints as 0.53E+03, while 5.3 stays plain with four blanks behind it. The zeros
// given for the estimate and upper limit of "Neat" are never printed: its case puts "infinity"
// there.
TEST(Summary, DensityRowsInColumnsUnderTheirHeads) {
  EXPECT_THAT(rowsOf(EstimationMode::Density,
                     {entry("Trial1", NORMAL, 5.3, 2.1, 13.0),
                      entry("Plate B   higher", NORMAL, 531, 209, 1318),
                      entry("Blank", ZERO, 0, 0, 0.5447), entry("Neat", INFINITE, 0, 64.18, 0)}),
              ElementsAre(" Trial1           5.3           2.1           13.    ",
                          " Plate B         0.53E+03      0.21E+03      0.13E+04",
                          " Blank           0             0             0.54    ",
                          " Neat            infinity       64.          infinity"));
}

// Each number is first written with ten decimals, then cut to two significant digits where it
// stands: 0.0005989669 becomes 0.00060, its last zero kept as a digit that counts. The label
// begins one column further right than in the density rows.
TEST(Summary, ProportionRowsTrimmedInPlace) {
  EXPECT_THAT(rowsOf(EstimationMode::SeedProportion,
                     {entry("Lot7", NORMAL, 0.0123456791, 0.0045678901, 0.0312345678),
                      entry("Lot8", ZERO, 0, 0, 0.0005989669),
                      entry("Lot9", INFINITE, 0, 0.0389356197, 0)}),
              ElementsAre("  Lot7        0.012         0.0046        0.031",
                          "  Lot8        0             0             0.00060",
                          "  Lot9        1             0.039         1"));
}

// Under an imperfect test an interval can reach 0 or the top of the scale:
// the word stands in the limit's columns as in the rows of the one-sided
// cases, and the other numbers are trimmed in their own columns.
TEST(Summary, RowsWhoseIntervalReachesAnEnd) {
  const std::vector<SummaryEntry> entries = {
      entry("Low", NORMAL, 0.000062, 0, 0.00031, true, false),
      entry("High", NORMAL, 0.44, 0.23, 1, false, true),
      entry("Both", NORMAL, 0.5, 0, 1, true, true), entry("Blank", ZERO, 0, 0, 1, false, true),
      entry("Neat", INFINITE, 0, 0, 1, true, false)};
  EXPECT_THAT(rowsOf(EstimationMode::SeedProportion, entries),
              ElementsAre("  Low         0.000062      0             0.00031",
                          "  High        0.44          0.23          1",
                          "  Both        0.50          0             1",
                          "  Blank       0             0             1",
                          "  Neat        1             0             1"));
  // The same rows again as densities, where the top of the scale is infinity instead of 1. Setting
  // the upper limits to 0 proves that the flag alone decides the word: a limit read by mistake
  // would show.
  std::vector<SummaryEntry> densities = entries;
  for (SummaryEntry& e : densities)
    if (e.upperAtEnd) e.upperLimit = 0;  // not read
  // The densities that belong to the proportions 0.44 and 0.23 of the row above: 1 - e^-0.58 =
  // 0.44 and 1 - e^-0.26 = 0.23.
  densities[1].estimate = 0.58;
  densities[1].lowerLimit = 0.26;
  EXPECT_THAT(rowsOf(EstimationMode::Density, densities),
              ElementsAre(" Low             0.62E-04      0             0.31E-03",
                          " High            0.58          0.26          infinity",
                          " Both            0.50          0             infinity",
                          " Blank           0             0             infinity",
                          " Neat            infinity      0             infinity"));
}

// The accurate figures' proportions beyond ten decimals stand in their
// columns as words, the other numbers trimmed in theirs.
TEST(Summary, AccurateProportionsBeyondTenDecimalsShowAsWords) {
  // "Tiny" has one number to print but three full stops to pass: both "<0.0000000001" texts count
  // for the trimming, or 0.0312345678 would keep all its decimals. In "Near one" the upper limit
  // is so close to 1 that the top of the scale stands for it.
  std::vector<SummaryEntry> entries = {entry("Tiny", NORMAL, 3e-12, 2e-13, 0.0312345678),
                                       entry("Near one", NORMAL, 0.5, 0.25, 1 - 1e-12),
                                       entry("Classic", NORMAL, 0.5, 0.25, 0.75)};
  // Without this flag each proportion of a normal row is printed as a number, and 3e-12 would come
  // out as ten zero decimals.
  for (SummaryEntry& e : entries) e.accurate = true;
  Lines faults;
  EXPECT_THAT(rowsOf(EstimationMode::SeedProportion, entries, &faults),
              ElementsAre("  Tiny       <0.0000000001 <0.0000000001  0.031",
                          "  Near one    0.50          0.25          1",
                          "  Classic     0.50          0.25          0.75"));
  EXPECT_THAT(faults, ElementsAre());
}

TEST(Summary, AFullStopInTheLabelDoesNotMoveTheTrimming) {
  EXPECT_THAT(
      rowsOf(EstimationMode::SeedProportion,
             {entry("No.11 lot, one size", NORMAL, 0.0021515966, 0.0009210028, 0.0041873069),
              entry("A.B.C.D.E.", INFINITE, 0, 0.0389356197, 0)}),
      ElementsAre("  No.11 lot,  0.0022        0.00092       0.0042",
                  "  A.B.C.D.E.  1             0.039         1"));
}

// 4e-11 rounds to ten zero decimals, which leaves no significant digit to trim to: the field stays
// whole and one fault line is reported. The limit after it is still trimmed, so one such field
// does not stop the row.
TEST(Summary, ALimitBelowTheTenthDecimalStaysWithItsDecimals) {
  Lines faults;
  EXPECT_THAT(rowsOf(EstimationMode::SeedProportion, {entry("Lot", NORMAL, 0.0123, 4e-11, 0.0312)},
                     &faults),
              ElementsAre("  Lot         0.012         0.0000000000  0.031"));
  EXPECT_THAT(faults, ElementsAre(" Fault - no non-zero digits"));
}

// Ten columns of the label, less a UTF-8 character the limit would split:
// blanks fill the columns, so the figures keep theirs.
TEST(Summary, EntryCutsTheLabelWhereACharacterBegins) {
  const struct {
    std::string label, shown;
  } cases[] = {
      {"Lot7      winter wheat", "Lot7      "},
      {"Lots \xE2\x82\xAC\xE2\x82\xAC", "Lots \xE2\x82\xAC  "},  // the second euro: bytes 9 to 11
      {"S\xF8ren lot 12", "S\xF8ren lot "},                      // Latin-1: ten bytes, ten letters
  };
  // A default Shown is enough, since only the label is compared.
  for (const auto& c : cases)
    EXPECT_EQ(summaryEntryOf(c.label, Shown{}).labelText(), c.shown) << c.label;
}

// In reported units: the units under the title, the figures to the units'
// digits from the columns of the proportion rows, censored results with their
// sign, the top of a seed scale the amount itself, a missing figure none.
TEST(Summary, ReportedUnitsNameTheUnitsAndGiveTheFiguresAsReported) {
  ReportingUnits units;
  units.perAmount = 100;
  units.unit = "mL";
  SummaryStore store;
  // The figures come out with two significant digits: 329.06 as 330 and 975.4 as 980.
  store.append(
      summaryEntryOf("Sample A  5-1-0", NORMAL, Reported{Censoring::None, 329.06, 107.2, 975.4}));
  // An entry keeps the case but not the Censoring, and writeReportedRow() works the sign out from
  // the case again. Here ZeroEstimate gives "<" in front of the bound 18.03.
  store.append(summaryEntryOf("Sample B", ZERO, Reported{Censoring::Below, 18.03, 0.0, 53.98}));
  store.append(
      summaryEntryOf("Sample C", INFINITE, Reported{Censoring::Above, 16094, 7973, std::nullopt}));
  // A missing bound prints "none" without a sign, and the upper limit beside it is still shown.
  store.append(
      summaryEntryOf("Single", ZERO, Reported{Censoring::Below, std::nullopt, 0.0, 299.6}));
  store.append(summaryEntryOf("Huge", NORMAL, Reported{Censoring::None, std::nullopt, 2e9, 8e9}));
  LineRecorder out, faults;
  writeSummary(out, faults, EstimationMode::Density, store, units);
  EXPECT_THAT(out.lines,
              ElementsAre("", "", "        S U M M A R Y   O F   R E S U L T S",
                          "        Results per 100 mL", "", RULE, "              Reported",
                          "  Data-set     result       Lower limit   Upper limit", RULE,
                          "  Sample A    330           110           980",
                          "  Sample B    < 18          0             54",
                          "  Sample C    > 16000       8000          infinity",
                          "  Single      none          0             300",
                          "  Huge        none          2.0E+09       8.0E+09", RULE));

  // Without a unit the amount is counted in seeds, and an absent upper limit becomes the whole
  // amount, 100, instead of infinity.
  units.unit.reset();
  // A store of its own, since the first one still holds its five density rows.
  SummaryStore seeds;
  seeds.append(
      summaryEntryOf("Lot 3-3-3", INFINITE, Reported{Censoring::Above, 66.68, 37.2, std::nullopt}));
  LineRecorder seedOut;
  writeSummary(seedOut, faults, EstimationMode::SeedProportion, seeds, units);
  EXPECT_EQ(seedOut.lines.at(3), "        Results per 100 seeds");
  // Nine heading lines come first here, one more than in the classic summary, so the first row has
  // index 9.
  EXPECT_EQ(seedOut.lines.at(9), "  Lot 3-3-3   > 67          37            100");
  EXPECT_EQ(faults.lines, Lines{});
}

}  // namespace
}  // namespace kvalo
