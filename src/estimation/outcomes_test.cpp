#include "estimation/outcomes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_set_testing.h"
#include "text/text.h"

namespace kvalo {
namespace {

std::vector<std::string> labelsOf(const DataSet& design) {
  std::vector<std::string> labels;
  DataSet outcome = firstOutcome(design);
  do {
    labels.emplace_back(withoutTrailingBlanks(outcome.label));
  } while (nextOutcome(outcome));
  return labels;
}

// The published tables' order: the first size's positives change slowest,
// each size counting up to its own number tested; sizes and tested stay.
TEST(Outcomes, ComeInThePublishedOrder) {
  const DataSet design = dataSetOf({{0.1, 7, 5}, {0.01, 7, 2}, {0.001, 7, 1}});
  const std::vector<std::string> labels = labelsOf(design);
  ASSERT_EQ(labels.size(), 36u);  // 6 x 3 x 2
  EXPECT_EQ(outcomeCount(design), 36u);
  const std::vector<std::string> first = {"0-0-0", "0-0-1", "0-1-0", "0-1-1",
                                          "0-2-0", "0-2-1", "1-0-0"};
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 7), first);
  EXPECT_EQ(labels.back(), "5-2-1");

  DataSet outcome = firstOutcome(design);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(outcome.positive[i], 0);  // the design's own counts are not kept
    EXPECT_EQ(outcome.tested[i], design.tested[i]);
    EXPECT_EQ(outcome.sampleSize[i], design.sampleSize[i]);
  }
  EXPECT_EQ(outcome.label.size(), static_cast<std::size_t>(LABEL_LENGTH));
  while (nextOutcome(outcome)) {
  }
  EXPECT_EQ(withoutTrailingBlanks(outcome.label), "5-2-1");  // the last stays
  EXPECT_FALSE(nextOutcome(outcome));
}

// One size of many samples, and the counts of designs too large for a table,
// exactly and saturated.
TEST(Outcomes, CountsExactlyHoweverLarge) {
  const DataSet single = dataSetOf({{1, 0, 12}});
  EXPECT_EQ(labelsOf(single).back(), "12");
  EXPECT_EQ(outcomeCountText(single), "13");

  const DataSet justOver = dataSetOf({{1, 0, 100}, {0.1, 0, 100}, {0.01, 0, 99}});
  EXPECT_EQ(outcomeCount(justOver), 1020100u);
  EXPECT_EQ(outcomeCountText(justOver), "1020100");

  // 2^31 outcomes per size: (2^31)^3 = 2^93, beyond 64 bits, in limbs of 10^9.
  const DataSet huge = dataSetOf({{1, 0, 2147483647}, {2, 0, 2147483647}, {3, 0, 2147483647}});
  EXPECT_EQ(outcomeCount(huge), UINT64_MAX);
  EXPECT_EQ(outcomeCountText(huge), "9903520314283042199192993792");
  const DataSet billion = dataSetOf({{1, 0, 999999999}, {2, 0, 999}});
  EXPECT_EQ(outcomeCountText(billion), "1000000000000");  // a limb of zeros kept
}

}  // namespace
}  // namespace kvalo
