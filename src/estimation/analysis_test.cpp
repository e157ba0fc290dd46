#include "estimation/analysis.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kvalo
