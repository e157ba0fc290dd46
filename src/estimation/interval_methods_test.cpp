#include "estimation/interval_methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "data_set_testing.h"
#include "estimation/accurate_figures.h"
#include "estimation/analysis.h"
#include "estimation/estimate.h"
#include "estimation/likelihood.h"

namespace kvalo {
namespace {

using Row = SizeRow;

EstimateCase caseOf(const DataSet& d) { return estimateCaseOf(d.sizeCount, d.positive, d.tested); }

std::optional<double> thetaHatOf(const DataSet& d) {
  const AccurateFigures f = accurateFigures(d, levelOf(95));
  if (!f.lambdaHat) return std::nullopt;
  return std::log(*f.lambdaHat);
}

using Method = MethodLimits (*)(const DataSet&, EstimateCase, std::optional<double>,
                                const MethodLevel&);

MethodLimits limitsOf(Method method, const DataSet& d, double percent = 95) {
  return method(d, caseOf(d), thetaHatOf(d), methodLevelOf(percent));
}

double proportion(std::optional<double> lambda) { return probabilityPositive(lambda.value()); }

// 3 positive of 24 pools of 7 seeds at 95 %, as peer programs give them.
TEST(IntervalMethods, PublishedFiguresForOneSize) {
  const DataSet d = dataSetOf({{7, 3, 24}});
  const struct {
    Method method;
    double lower, upper, digits;
    const char* name;
  } cases[] = {
      {exactLimits, 0.0038381, 0.0543241, 5e-8, "exact"},
      {scoreLimits, 0.006325, 0.051636, 5e-7, "score"},
      {skewScoreLimits, 0.004937, 0.049787, 5e-7, "skew-score"},
      {jeffreysLimits, 0.005297, 0.049153, 5e-7, "Jeffreys"},
  };
  for (const auto& c : cases) {
    const MethodLimits limits = limitsOf(c.method, d);
    EXPECT_NEAR(proportion(limits.lower), c.lower, c.digits) << c.name;
    EXPECT_NEAR(proportion(limits.upper), c.upper, c.digits) << c.name;
  }
}

// Hepworth's exact limits for pools of 5 and 2 seeds, 2 and 3 pools.
TEST(IntervalMethods, PublishedExactFiguresForTwoSizes) {
  const MethodLimits some = limitsOf(exactLimits, dataSetOf({{5, 1, 2}, {2, 2, 3}}));
  EXPECT_NEAR(proportion(some.lower), 0.0517, 5e-5);
  EXPECT_NEAR(proportion(some.upper), 0.5533, 5e-5);
  const MethodLimits none = limitsOf(exactLimits, dataSetOf({{5, 0, 2}, {2, 0, 3}}));
  EXPECT_FALSE(none.lower.has_value());
  EXPECT_NEAR(proportion(none.upper), 0.2059, 5e-5);
}

// One size of n samples of size x, y positive, pi = 1 - e^-lambda x: the
// score limits are Wilson's, (y + z^2/2 -/+ z sqrt(y(n - y)/n + z^2/4))/(n + z^2).
TEST(IntervalMethods, ScoreLimitsOfOneSizeAreWilsons) {
  const MethodLevel level = methodLevelOf(95);
  const double z = level.z;
  for (const Row row : {Row{7, 3, 24}, Row{1, 1, 2}, Row{1e-300, 5, 9}, Row{1e300, 999, 1000},
                        Row{0.5, 12345, 2147483647}}) {
    SCOPED_TRACE(testing::Message() << row.x << " " << row.r << "/" << row.n);
    const double n = row.n;
    const double y = row.r;
    const double spread = z * std::sqrt(y * (n - y) / n + z * z / 4);
    // 1 - pi, from the complement so that it keeps its digits near pi = 1.
    const double lowerPi = (y + z * z / 2 - spread) / (n + z * z);
    const double upperComplement = (n - y + z * z / 2 - spread) / (n + z * z);
    const MethodLimits limits = limitsOf(scoreLimits, dataSetOf({row}));
    EXPECT_NEAR(*limits.lower / (-std::log1p(-lowerPi) / row.x), 1, 1e-10);
    EXPECT_NEAR(*limits.upper / (-std::log(upperComplement) / row.x), 1, 1e-10);
  }
}

// Without positives or negatives: score and Jeffreys take their one limit at
// the full level, exact its tail of alpha/2, skew-score and Wald none.
TEST(IntervalMethods, OneSidedConventions) {
  const double alpha = 0.05;
  const double zOne = methodLevelOf(95).zOneSided;
  const double n = 24;
  const DataSet none = dataSetOf({{7, 0, 24}});
  const DataSet all = dataSetOf({{7, 24, 24}});
  const auto expectLambda = [](std::optional<double> lambda, double pi, double x,
                               const char* what) {
    ASSERT_TRUE(lambda.has_value()) << what;
    EXPECT_NEAR(*lambda / (-std::log1p(-pi) / x), 1, 1e-10) << what;
  };
  // Score: U/sqrt(I) = -/+ z at the one-sided quantile.
  const MethodLimits scoreNone = limitsOf(scoreLimits, none);
  EXPECT_FALSE(scoreNone.lower.has_value());
  expectLambda(scoreNone.upper, zOne * zOne / (n + zOne * zOne), 7, "score without positives");
  const MethodLimits scoreAll = limitsOf(scoreLimits, all);
  EXPECT_FALSE(scoreAll.upper.has_value());
  expectLambda(scoreAll.lower, n / (n + zOne * zOne), 7, "score without negatives");
  // A one-sided level of 50 % or less has no root.
  EXPECT_EQ(limitsOf(scoreLimits, none, 40).none, NoLimits::NoSolution);

  // Exact: the one outcome estimated at 0 (or infinity) has probability alpha/2.
  const DataSet noneTwo = dataSetOf({{5, 0, 2}, {2, 0, 3}});
  const MethodLimits exactNone = limitsOf(exactLimits, noneTwo);
  EXPECT_NEAR(*exactNone.upper, -std::log(alpha / 2) / 16, 1e-15);
  expectLambda(limitsOf(exactLimits, all).lower, std::pow(alpha / 2, 1 / n), 7,
               "exact without negatives");
  const MethodLimits exactAllTwo = limitsOf(exactLimits, dataSetOf({{5, 2, 2}, {2, 3, 3}}));
  EXPECT_NEAR(2 * std::log(-std::expm1(-5 * *exactAllTwo.lower)) +
                  3 * std::log(-std::expm1(-2 * *exactAllTwo.lower)),
              std::log(alpha / 2), 1e-12);

  // Jeffreys, one sample: the posterior of pi is Beta(1/2, 3/2) without a
  // positive, whose distribution function is (2/pi)(asin sqrt x + sqrt(x(1 - x))).
  const auto betaHalfThreeHalves = [](double x) {
    return 2 / std::acos(-1.0) * (std::asin(std::sqrt(x)) + std::sqrt(x * (1 - x)));
  };
  const MethodLimits jeffreysNone = limitsOf(jeffreysLimits, dataSetOf({{1, 0, 1}}));
  EXPECT_FALSE(jeffreysNone.lower.has_value());
  EXPECT_NEAR(betaHalfThreeHalves(proportion(jeffreysNone.upper)), 0.95, 1e-9);
  const MethodLimits jeffreysAll = limitsOf(jeffreysLimits, dataSetOf({{1, 1, 1}}));
  EXPECT_FALSE(jeffreysAll.upper.has_value());
  EXPECT_NEAR(1 - betaHalfThreeHalves(1 - proportion(jeffreysAll.lower)), 0.05, 1e-9);

  for (const DataSet& d : {none, all}) {
    const NoLimits why = caseOf(d) == EstimateCase::ZeroEstimate ? NoLimits::WithoutPositives
                                                                 : NoLimits::WithoutNegatives;
    EXPECT_EQ(limitsOf(skewScoreLimits, d).none, why);
    const IntervalRequest wald = {{IntervalMethod::Wald}, methodLevelOf(95)};
    EXPECT_EQ(accurateFigures(d, levelOf(95), {}, &wald)
                  .intervals[methodIndex(IntervalMethod::Wald)]
                  ->none,
              why);
  }
}

// The exact limits of several sizes enumerate at most MAX_EXACT_HALF_OUTCOMES
// outcomes in each half of the sizes; beyond, none, and the reason.
TEST(IntervalMethods, ExactLimitsWithinTheBoundOnOutcomes) {
  // 8 sizes of 9 samples: two halves of 10^4 outcomes each.
  DataSet within;
  DataSet beyond;
  for (int i = 0; i < 8; ++i) {
    within.sampleSize[i] = beyond.sampleSize[i] = std::pow(0.5, i);
    within.tested[i] = 9;
    beyond.tested[i] = 30;  // halves of 31^4 = 923,521 outcomes
    within.positive[i] = 9 - i;
    beyond.positive[i] = 30 - 4 * i;
  }
  within.sizeCount = beyond.sizeCount = 8;
  const MethodLimits inside = limitsOf(exactLimits, within);
  ASSERT_TRUE(inside.lower && inside.upper);
  EXPECT_LT(*inside.lower, std::exp(*thetaHatOf(within)));
  EXPECT_GT(*inside.upper, std::exp(*thetaHatOf(within)));
  EXPECT_EQ(limitsOf(exactLimits, beyond).none, NoLimits::TooManyOutcomes);
  // Two sizes of a million samples: each half is one size, too large.
  EXPECT_EQ(limitsOf(exactLimits, dataSetOf({{1, 3, 1000000}, {2, 7, 1000000}})).none,
            NoLimits::TooManyOutcomes);
  // One size has its closed form, whatever its samples.
  EXPECT_TRUE(limitsOf(exactLimits, dataSetOf({{0.5, 12345, 2147483647}})).lower.has_value());
}

}  // namespace
}  // namespace kvalo
