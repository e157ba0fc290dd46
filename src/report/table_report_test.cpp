#include "report/table_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_set_testing.h"
#include "estimation/outcomes.h"
#include "io/channel_testing.h"

namespace kvalo {
namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

TableHeading headingOf(const DataSet& design, EstimationMode mode, bool probableOnly = false) {
  TableHeading heading;
  heading.title = "Title";
  heading.timeLine = " Time: 12:00 on 24/12/26";
  heading.design = design;
  heading.outcomes = outcomeCount(design);
  heading.mode = mode;
  heading.level = levelOf(95);
  heading.probableOnly = probableOnly;
  return heading;
}

// Every outcome of the design through the table, the improbable ones left
// out when the heading says so, as the run hands them.
Lines tableOf(const TableHeading& heading) {
  LineRecorder out;
  TableReport report(out, nullptr, heading);
  forEachOutcome(heading.design, heading.level, heading.probableOnly,
                 [&report](const DataSet& outcome, const Analysis& analysis) {
                   report.add(outcome, analysis);
                 });
  report.finish();
  return out.lines;
}

// A single sample of 10 seeds: its two outcomes have no neighbour to bound
// them, and a seed's scale ends at 1. The counts take at least the width
// of the head word.
TEST(TableReport, ASingleSampleInSeedMode) {
  const Lines lines = tableOf(headingOf(dataSetOf({{10, 0, 1}}), EstimationMode::SeedProportion));
  const std::string rule = " " + std::string(8 + 67, '-');
  EXPECT_THAT(
      lines,
      ElementsAre(" Title", " =====", "", " Table of the outcomes of a design, results per seed",
                  " Time: 12:00 on 24/12/26", "", " ---------------------------------",
                  "   Size   No. seeds    No. samples", "          in sample      tested",
                  " ---------------------------------",
                  "      1          10           1",  // seeds as the report counts them
                  " ---------------------------------", " Outcomes:          2", "", rule,
                  " Positive  Result         95.0 % confidence limits      Rarity",
                  "        1                 Lower          Upper          index", rule,
                  // 1 - 0.05^(1/10) = 0.259; 1 - 0.95^(1/10) = 0.00512
                  "        0  none           0              0.26           1.0",
                  "        1  none           0.0051         1.0            1.0", rule,
                  " Improbable:        0  (rarity index below 0.0001)"));
}

// Counts of three digits widen every count's column; the improbable
// outcomes are marked, or left out and counted.
TEST(TableReport, WideCountsAndImprobableOutcomes) {
  const DataSet design = dataSetOf({{1, 0, 100}, {0.001, 0, 1}});
  const Lines all = tableOf(headingOf(design, EstimationMode::Density));
  EXPECT_EQ(all[17], "     1    2" + std::string(2 + 15, ' ') + "Lower" + std::string(10, ' ') +
                         "Upper" + std::string(10, ' ') + "index");
  int marked = 0;
  for (const std::string& line : all)
    if (line.ends_with("improbable")) ++marked;
  EXPECT_GT(marked, 0);
  EXPECT_EQ(all.back(), " Improbable:" + std::string(9 - std::to_string(marked).size(), ' ') +
                            std::to_string(marked) + "  (rarity index below 0.0001)");
  EXPECT_EQ(all.size(), 19u + 202 + 2);

  const Lines probable = tableOf(headingOf(design, EstimationMode::Density, true));
  EXPECT_EQ(probable.size(), all.size() - static_cast<std::size_t>(marked));
  EXPECT_EQ(probable.back(), " Improbable:" + std::string(9 - std::to_string(marked).size(), ' ') +
                                 std::to_string(marked) +
                                 "  (rarity index below 0.0001), not listed");
  // 0 of 100 at 1 but the one sample at 0.001 positive: improbable.
  EXPECT_TRUE(all[20].ends_with("improbable")) << all[20];
  EXPECT_EQ(all[20].substr(0, 13), "     0    1  ");
}

}  // namespace
}  // namespace kvalo
