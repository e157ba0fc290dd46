#include "estimation/analysis.h"

#include <gtest/gtest.h>

#include "data_set_testing.h"
#include "fault_testing.h"

namespace kvalo {
namespace {

// Without positives the fit is exact at lambda = 0, without negatives at
// lambda = infinity; neither has a finite estimate to show.
TEST(Analysis, OneSidedDataSetsFitExactly) {
  DataSet allPositive;  // a dilution series, every tube positive, down to 1e-8
  allPositive.sizeCount = 8;
  double size = 0.1;
  for (int i = 0; i < 8; ++i, size /= 10) {
    allPositive.sampleSize[i] = size;
    allPositive.positive[i] = allPositive.tested[i] = 5;
  }
  DataSet clean;  // 2,000,000,000 samples of 1 seed, and 10 of 100, none positive
  clean.sizeCount = 2;
  clean.sampleSize[0] = 1;
  clean.tested[0] = 2000000000;
  clean.sampleSize[1] = 100;
  clean.tested[1] = 10;
  for (const DataSet* d : {&allPositive, &clean}) {
    for (const Figures figures : {Figures::Classic, Figures::WithAccurate}) {
      const Analysis a = analyse(*d, levelOf(95), figures);
      for (int i = 0; i < d->sizeCount; ++i)
        EXPECT_EQ(a.fitted[i], d == &clean ? 0 : d->tested[i]) << "row " << i;
      EXPECT_EQ(a.chiSquared, 0.0);
      EXPECT_FALSE(a.lambdaHat || a.proportionEstimate);
      EXPECT_EQ(a.degreesOfFreedom, d->sizeCount - 1);
      EXPECT_EQ(a.P, 1.0f);
      EXPECT_EQ(a.accurate.has_value(), figures == Figures::WithAccurate);
      if (a.accurate) {
        EXPECT_FALSE(a.accurate->lambdaHat || a.accurate->proportion);
        EXPECT_EQ(a.accurate->chiSquared, 0.0);
        EXPECT_EQ(a.accurate->P, 1.0);
      }
    }
  }
}

// The table's analysis: the accurate figures and the bound of a censored
// result as a data file's run gives them, and no classic iteration, so that
// an outcome on which the classic search diverges still has its figures.
TEST(Analysis, AccurateOnlyGivesTheAccurateFiguresAlone) {
  const Level level = levelOf(95);
  const DataSet diverging = dataSetOf({{1, 10, 10}, {1e-3, 10, 10}, {1e-6, 4, 10}});
  EXPECT_FALSE(faultLinesOf([&] { analyse(diverging, level); }).empty());
  const DataSet dataSets[] = {dataSetOf({{0.1, 5, 10}, {0.01, 3, 10}, {0.001, 0, 10}}),
                              dataSetOf({{0.1, 0, 3}, {0.01, 0, 3}}), diverging};
  for (const DataSet& d : dataSets) {
    const Analysis alone = analyse(d, level, Figures::AccurateOnly);
    EXPECT_FALSE(alone.lambdaHat || alone.lowerLimit || alone.upperLimit || alone.chiSquared ||
                 alone.P || alone.proportionEstimate);
    EXPECT_EQ(alone.degreesOfFreedom, d.sizeCount - 1);
    ASSERT_TRUE(alone.accurate);
    EXPECT_TRUE(alone.accurate->lambdaHat || d.positive[0] == 0);
    if (&d == &dataSets[2]) continue;  // a data file's run stops at this one
    const Analysis both = analyse(d, level, Figures::WithAccurate);
    EXPECT_EQ(alone.estimateCase, both.estimateCase);
    EXPECT_EQ(alone.accurate->lambdaHat, both.accurate->lambdaHat);
    EXPECT_EQ(alone.accurate->upperLimit, both.accurate->upperLimit);
    EXPECT_EQ(alone.accurate->rarityIndex, both.accurate->rarityIndex);
    EXPECT_EQ(alone.censoringBound, both.censoringBound);
  }
}

// Under an imperfect test the classic routines, which model a perfect one,
// give nothing: the accurate figures hold the case and the fitted values n P,
// and a data set on which the classic estimate does not converge has its
// figures like any other.
TEST(Analysis, ImperfectTestTakesItsFiguresFromTheModel) {
  DataSet lot;  // both fractions at or below 1 - SP: the estimate is 0
  lot.sizeCount = 2;
  lot.sampleSize[0] = 5;
  lot.sampleSize[1] = 10;
  lot.positive[0] = 1;
  lot.positive[1] = 2;
  lot.tested[0] = lot.tested[1] = 200;
  DataSet huge;  // the classic iteration gives up on it
  huge.sizeCount = 50;
  for (int i = 0; i < 50; ++i) {
    huge.sampleSize[i] = 4e-18;
    huge.positive[i] = 1000000000;
    huge.tested[i] = 2000000000;
  }
  const Assay assay = {0.95, 0.99};
  for (const DataSet* d : {&lot, &huge}) {
    const Analysis a = analyse(*d, levelOf(95), Figures::Classic, nullptr, assay);
    ASSERT_TRUE(a.accurate.has_value());
    EXPECT_EQ(a.assay.sensitivity, 0.95);
    EXPECT_EQ(a.estimateCase, a.accurate->estimateCase);
    EXPECT_FALSE(a.lambdaHat || a.lowerLimit || a.upperLimit || a.proportionEstimate ||
                 a.chiSquared || a.P);
    EXPECT_EQ(a.degreesOfFreedom, d->sizeCount - 1);
  }
  const Analysis zero = analyse(lot, levelOf(95), Figures::Classic, nullptr, assay);
  EXPECT_EQ(zero.estimateCase, EstimateCase::ZeroEstimate);
  for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(zero.fitted[i], 200 * (1 - 0.99));
  EXPECT_EQ(analyse(huge, levelOf(95), Figures::Classic, nullptr, assay).estimateCase,
            EstimateCase::Normal);
}

}  // namespace
}  // namespace kvalo
