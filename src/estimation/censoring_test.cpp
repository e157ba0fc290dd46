#include "estimation/censoring.h"

#include <gtest/gtest.h>

#include <cmath>

#include "data_set_testing.h"
#include "estimation/accurate_figures.h"

namespace kvalo {
namespace {

// The published tables: three tubes at 0.1, 0.01 and 0.001 g; 0-0-0 is
// "< 3.0" per g, the estimate of 0-0-1 being 3.0075, and 3-3-3 is "> 1100",
// that of 3-3-2 being 1098.95. The order of the rows does not matter.
TEST(Censoring, BoundsAreThePublishedTablesNeighbours) {
  const struct {
    DataSet dataSet;
    EstimateCase estimateCase;
    Censoring censoring;
    double bound;
  } cases[] = {
      {dataSetOf({{0.1, 0, 3}, {0.01, 0, 3}, {0.001, 0, 3}}), EstimateCase::ZeroEstimate,
       Censoring::Below, 3.0075},
      {dataSetOf({{0.001, 0, 3}, {0.1, 0, 3}, {0.01, 0, 3}}), EstimateCase::ZeroEstimate,
       Censoring::Below, 3.0075},
      {dataSetOf({{0.1, 3, 3}, {0.01, 3, 3}, {0.001, 3, 3}}), EstimateCase::InfiniteEstimate,
       Censoring::Above, 1098.95},
      {dataSetOf({{0.01, 3, 3}, {0.001, 3, 3}, {0.1, 3, 3}}), EstimateCase::InfiniteEstimate,
       Censoring::Above, 1098.95},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(censoringOf(c.estimateCase), c.censoring);
    const std::optional<double> bound = censoringBound(c.dataSet, c.estimateCase);
    ASSERT_TRUE(bound);
    EXPECT_NEAR(*bound, c.bound, 5e-5 * c.bound);
  }
}

// One sample more or less changes one row only, the first of the smallest
// size, and keeps the number tested.
TEST(Censoring, TheNeighbourChangesOneSampleOfTheSmallestSize) {
  const DataSet clean = dataSetOf({{5, 0, 4}, {1, 0, 2}, {10, 0, 4}, {1, 0, 2}});
  const DataSet up = censoringNeighbour(clean, EstimateCase::ZeroEstimate);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(up.positive[i], i == 1 ? 1 : 0) << i;
    EXPECT_EQ(up.tested[i], clean.tested[i]) << i;
    EXPECT_EQ(up.sampleSize[i], clean.sampleSize[i]) << i;
  }
  const DataSet full = dataSetOf({{5, 4, 4}, {1, 2, 2}, {10, 4, 4}});
  const DataSet down = censoringNeighbour(full, EstimateCase::InfiniteEstimate);
  EXPECT_EQ(down.positive[0], 4);
  EXPECT_EQ(down.positive[1], 1);
  EXPECT_EQ(down.positive[2], 4);

  const DataSet normal = dataSetOf({{1, 1, 2}});
  EXPECT_EQ(censoringNeighbour(normal, EstimateCase::Normal).positive[0], 1);
  EXPECT_EQ(censoringOf(EstimateCase::Normal), Censoring::None);
  EXPECT_FALSE(censoringBound(normal, EstimateCase::Normal));
}

// A single sample's neighbour is censored the other way: no bound exists.
// Two samples have one: 0 of 2 at size 1 gives 1 of 2, ln 2.
TEST(Censoring, ASingleSampleHasNoBound) {
  EXPECT_FALSE(censoringBound(dataSetOf({{1, 0, 1}}), EstimateCase::ZeroEstimate));
  EXPECT_FALSE(censoringBound(dataSetOf({{1, 1, 1}}), EstimateCase::InfiniteEstimate));
  const std::optional<double> two =
      censoringBound(dataSetOf({{1, 0, 2}}), EstimateCase::ZeroEstimate);
  ASSERT_TRUE(two);
  EXPECT_NEAR(*two, std::log(2.0), 1e-12);
}

// The bound is the neighbour's estimate alone, to the bit the one its whole
// accurate figures give, under a perfect test and an imperfect one (whose
// neighbour's estimate may lie at an end: then there is no bound).
TEST(Censoring, TheBoundIsTheNeighboursAccurateEstimateToTheBit) {
  const DataSet dataSets[] = {
      dataSetOf({{0.1, 0, 3}, {0.01, 0, 3}, {0.001, 0, 3}}),
      dataSetOf({{0.1, 3, 3}, {0.01, 3, 3}, {0.001, 3, 3}}),
      dataSetOf({{1e-300, 0, 2147483647}, {1e300, 0, 1}}),
      dataSetOf({{2, 5, 5}, {0.5, 10, 10}}),
  };
  const Assay tests[] = {{}, {0.95, 0.99}, {1, 0.9}, {0.6, 0.45}};
  for (const Assay& test : tests) {
    for (const DataSet& dataSet : dataSets) {
      const EstimateCase estimateCase =
          dataSet.positive[0] == 0 ? EstimateCase::ZeroEstimate : EstimateCase::InfiniteEstimate;
      const AccurateFigures whole =
          accurateFigures(censoringNeighbour(dataSet, estimateCase), levelOf(95), test);
      const std::optional<double> bound = censoringBound(dataSet, estimateCase, test);
      ASSERT_EQ(bound.has_value(), whole.estimateCase == EstimateCase::Normal)
          << test.sensitivity << " " << dataSet.sampleSize[0];
      if (bound) {
        EXPECT_EQ(*bound, *whole.lambdaHat) << test.sensitivity << " " << *bound;
      }
    }
  }
}

}  // namespace
}  // namespace kvalo
