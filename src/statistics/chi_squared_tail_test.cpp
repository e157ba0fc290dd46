#include "statistics/chi_squared_tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fault_testing.h"

namespace kvalo {
namespace {

const std::vector<std::string> GAMMQ_FAULT = {
    " *** FAULT ***", " Numerical error in calculating chi-squared probability"};

TEST(ChiSquaredTail, MatchesTheChiSquaredDistribution) {
  const struct {
    float a, x;  // half the degrees of freedom, half the statistic
    double Q;
    const char* catches;
  } cases[] = {
      // Reference values: Q of the float32 arguments, in full precision.
      {0.5f, 1.9205f, 0.0500136814, "1 df, 3.841: continued fraction"},
      {1.0f, 2.9955f, 0.0500116106, "2 df, 5.991: Q = e^-x"},
      {0.5f, 5.415f, 0.00099868642, "1 df, 10.83: just below 0.001"},
      {1.5f, 0.5f, 0.801251957, "3 df, 1.0: power series"},
      {1.0f, 0.5f, 0.60653066, "2 df, 1.0: series, Q = e^-x"},
      {10.0f, 15.0f, 0.0698536607, "20 df, 30: continued fraction, larger a"},
  };
  // Single-precision working values: a few parts in 10^6.
  for (const auto& c : cases) EXPECT_NEAR(GAMMQ(c.a, c.x), c.Q, 5e-6 * c.Q) << c.catches;
}

TEST(ChiSquaredTail, ZeroAndRoundingNoiseBelowZeroGiveOne) {
  for (const float x : {0.0f, -0.0f, -1e-6f, -0.0099f}) {
    EXPECT_EQ(GAMMQ(0.5f, x), 1.0) << x;
    EXPECT_EQ(GAMMQ(3.0f, x), 1.0) << x;
  }
}

TEST(ChiSquaredTail, BadArgumentsAreTheFault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float a, x;
  } cases[] = {{0.5f, -0.01f}, {0.5f, -3.0f}, {0.0f, 1.0f},
               {-1.0f, 0.0f},  {nan, 1.0f},   {1.0f, nan}};
  for (const auto& c : cases)
    EXPECT_EQ(faultLinesOf([&] { GAMMQ(c.a, c.x); }), GAMMQ_FAULT) << c.a << ", " << c.x;
}

TEST(ChiSquaredTail, FarInTheTailQIsZero) {
  // From x ~ 1.8e19 on, the continued fraction's first convergent overflows.
  for (const float a : {0.5f, 24.5f})
    for (const float x : {1e3f, 1e19f, 1e20f, std::numeric_limits<float>::max()})
      EXPECT_EQ(GAMMQ(a, x), 0.0) << a << ", " << x;
}

TEST(ChiSquaredTail, XEqualToAPlusOneTakesTheContinuedFraction) {
  const float a = 1.5f;
  const float x = 2.5f;  // a + 1 exactly
  float fraction, lnGamma;
  GCF(fraction, a, x, lnGamma);
  EXPECT_EQ(GAMMQ(a, x), static_cast<double>(fraction));
  float series;
  GSER(series, a, x, lnGamma);
  EXPECT_NEAR(1.0 - series, fraction, 1e-6);  // both expansions are valid there
}

TEST(ChiSquaredTail, BothExpansionsHandBackLnGamma) {
  float result, lnGamma = 0;
  GSER(result, 0.5f, 0.0f, lnGamma);
  EXPECT_EQ(result, 0.0f);
  EXPECT_NEAR(lnGamma, 0.5723649, 1e-6);  // even when the series returns early
  GCF(result, 3.0f, 10.0f, lnGamma);
  EXPECT_NEAR(lnGamma, std::log(2.0), 1e-6);
}

TEST(ChiSquaredTail, LnGammaAtKnownPoints) {
  EXPECT_NEAR(GAMMLN(1.0f), 0.0, 1e-10);
  EXPECT_NEAR(GAMMLN(2.0f), 0.0, 1e-10);
  EXPECT_NEAR(GAMMLN(0.5f), 0.5723649, 1e-6);  // ln sqrt(pi)
  EXPECT_NEAR(GAMMLN(10.0f), std::log(362880.0), 1e-5);
}

}  // namespace
}  // namespace kvalo
