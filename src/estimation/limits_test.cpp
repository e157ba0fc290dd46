#include "estimation/limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/estimate.h"
#include "estimation/likelihood.h"
#include "fault_testing.h"

namespace kvalo {
namespace {

// A missing limit, as the worked figures write it.
constexpr double NONE = -1.0;

// The limits of a data set as the analysis forms them: one-sided without
// positives or negatives, from the estimate otherwise.
TwoSidedLimits limitsOf(int K, const int r[], const int n[], const double x[], double CL) {
  switch (estimateCaseOf(K, r, n)) {
    case EstimateCase::ZeroEstimate:
      return {NONE, upperLimitWithoutPositives(K, n, x, CL)};
    case EstimateCase::InfiniteEstimate:
      return {lowerLimitWithoutNegatives(K, r, n, x, CL), NONE};
    case EstimateCase::Normal:
      break;
  }
  return likelihoodRatioLimits(estimateLogDensity(K, r, n, x), K, r, n, x, CL);
}

TEST(Limits, WorkedFigures) {
  const struct {
    int K;
    int r[3], n[3];
    double x[3];
    double lower, upper;
    const char* catches;
  } cases[] = {
      {2, {0, 0}, {10, 10}, {1, 0.5}, NONE, std::log(20.0) / 15, "no positives: exact upper"},
      {1, {10}, {10}, {1}, -std::log(1 - std::pow(0.05, 0.1)), NONE, "no negatives, one row"},
      {2, {5, 5}, {5, 5}, {1, 0.1}, 7.973, NONE, "no negatives: Newton from the last row"},
      {3, {5, 3, 1}, {5, 5, 5}, {1, 0.1, 0.01}, 3.4843, 26.498, "two-sided, a dilution series"},
      {1, {3}, {10}, {2}, 0.044175, 0.46639, "two-sided, one row"},
  };
  for (const auto& c : cases) {
    const TwoSidedLimits limits = limitsOf(c.K, c.r, c.n, c.x, 0.95);
    EXPECT_NEAR(limits.lower, c.lower, 5e-5 * std::fabs(c.lower)) << c.catches;
    EXPECT_NEAR(limits.upper, c.upper, 5e-5 * std::fabs(c.upper)) << c.catches;
  }
}

TEST(Limits, TwoSidedLimitsBracketTheEstimateAndWidenWithTheLevel) {
  const int r[] = {8, 4, 1, 0}, n[] = {8, 8, 8, 8};
  const double x[] = {10, 1, 0.1, 0.01};
  const MaximumLikelihood estimate = estimateLogDensity(4, r, n, x);
  const double lambdaHat = estimate.lambda;
  double previousWidth = 0;
  for (const double CL : {0.5, 0.9, 0.9499999787658453, 0.99, 0.999}) {
    const auto [lower, upper] = likelihoodRatioLimits(estimate, 4, r, n, x, CL);
    EXPECT_LT(lower, lambdaHat) << CL;
    EXPECT_GT(upper, lambdaHat) << CL;
    EXPECT_GT(upper - lower, previousWidth) << CL;
    previousWidth = upper - lower;
  }
}

TEST(Limits, ALevelWhoseDeviateCannotBeFormedIsThePpnd7Fault) {
  // (1 + CL) / 2 rounds to 1 as a float32.
  const int r[] = {3}, n[] = {10};
  const double x[] = {2};
  EXPECT_EQ(faultLinesOf([&] { limitsOf(1, r, n, x, 0.99999999); }),
            std::vector<std::string>{" *** FAULT - when calling PPND7 ***"});
}

TEST(Limits, ARunawayIterateIsTheLikelihoodRangeFault) {
  // Without negatives the search starts from the last row's size, where the
  // first row's units per sample fall below the legal range.
  const int r[] = {2, 2}, n[] = {2, 2};
  const double x[] = {1e-20, 1};
  EXPECT_EQ(faultLinesOf([&] { limitsOf(2, r, n, x, 0.95); }),
            std::vector<std::string>{" *** FAULT - Illegal call to function DEV ***"});
}

TEST(Limits, AnUpperLimitBeyondTheDoubleRangeIsAFault) {
  // Without positives the limit is -ln(1 - CL) / (n x): about 3e308 here.
  const int r[] = {0}, n[] = {1};
  const double x[] = {1e-308};
  EXPECT_EQ(faultLinesOf([&] { limitsOf(1, r, n, x, 0.95); }),
            std::vector<std::string>{
                " *** FAULT - upper confidence limit too large to be represented ***"});
}

TEST(Limits, AnUpperLimitBelowTheNormalDoublesIsNoZero) {
  // n x = 2e309 overflows; the limit, -ln(0.05) / 2e309, is a subnormal double.
  const int r[] = {0, 0}, n[] = {1000000000, 1000000000};
  const double x[] = {1e300, 1e300};
  const TwoSidedLimits limits = limitsOf(2, r, n, x, 0.95);
  EXPECT_EQ(limits.lower, NONE);
  EXPECT_NEAR(limits.upper, -std::log(0.05) / 1e300 / 2e9, 1e-320);
  EXPECT_GT(limits.upper, 0);
}

TEST(Limits, ASearchThatCannotMeetItsTargetIsTheConvergenceFault) {
  // With 2^31 - 1 samples ln L is about -1.3e9, where a float32 target is
  // rounded by up to 64, far more than the 1.92 it lies below the maximum:
  // this target lies above it and has no solution.
  const int r[] = {644245094}, n[] = {2147483647};
  const double x[] = {1};
  EXPECT_EQ(faultLinesOf([&] { limitsOf(1, r, n, x, 0.95); }),
            (std::vector<std::string>{
                " *** FAULT - iterative procedure for finding confidence limits for",
                "             log(lambda) has not converged ***"}));
}

TEST(Limits, WhatTheEstimatesLastStepLeavesIsWhatTheLikelihoodGivesThere) {
  // The limits take the information and ln L at lambda-hat from the
  // estimate's last step, and the fitted values its p: each must be what the
  // likelihood gives at lambda-hat anew, to the bit.
  const struct {
    int K;
    int r[3], n[3];
    double x[3];
  } cases[] = {
      {3, {5, 3, 1}, {5, 5, 5}, {1, 0.1, 0.01}},
      {1, {3}, {10}, {2}},
      {3, {0, 7, 20}, {20, 20, 20}, {1e-3, 0.5, 40}},
  };
  for (const auto& c : cases) {
    const MaximumLikelihood estimate = estimateLogDensity(c.K, c.r, c.n, c.x);
    EXPECT_EQ(estimate.lambda, std::exp(estimate.theta));
    EXPECT_EQ(estimate.J, scoreAndInformation(estimate.lambda, c.K, c.r, c.n, c.x).J);
    EXPECT_EQ(logLikelihoodFrom(estimate.lambda, c.K, c.r, c.n, c.x, estimate.p),
              logLikelihoodAndScore(estimate.lambda, c.K, c.r, c.n, c.x).L);
    for (int i = 0; i < c.K; ++i)
      EXPECT_EQ(estimate.p[i], probabilityPositive(c.x[i] * estimate.lambda));
  }
}

}  // namespace
}  // namespace kvalo
