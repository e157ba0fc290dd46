/*
 * Checks PPND7 against reference quantiles in the centre and both tail formulas, then at the
 * median, around the point where the tail formulas meet, and on invalid input. Each call also
 * hands back a fault indicator. Where that is checked, it starts at a value the call must
 * overwrite.
 */
#include "statistics/normal_quantile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvalo {
namespace {

TEST(NormalQuantile, MatchesTheNormalDistributionInEachRegion) {
  const Float32 farTailStart = toFloat32(std::exp(-25.0));  // r = sqrt(-ln P) = 5
  const struct {
    float P;
    double z;
    const char* catches;
  } cases[] = {
      // Reference values: the exact quantile of the float32 P.
      {0.975f, 1.9599644, "the upper intermediate tail"},
      {0.025f, -1.9599640, "the sign of the lower tail"},
      {0.925f, 1.4395316, "q = 0.425, the edge of the centre"},
      {std::nextafter(0.925f, 1.0f), 1.4395320, "just beyond it, the tail"},
      {0.7f, 0.5244005, "the centre, an A or B coefficient"},
      {0.999f, 3.0902361, "a C or D coefficient"},
      {farTailStart, -6.6579046, "where the two tail formulas meet"},
      {1e-20f, -9.2623401, "the far tail, an E or F coefficient"},
  };
  for (const auto& c : cases) {
    int fault = -1;
    // The allowance is mostly relative; for z = 0.5244005 it comes to about 6.2e-7.
    EXPECT_NEAR(PPND7(c.P, fault), c.z, 1e-6 * std::fabs(c.z) + 1e-7) << c.catches;
    EXPECT_EQ(fault, 0) << c.catches;
  }
}

TEST(NormalQuantile, HalfGivesExactlyZero) {
  int fault = -1;
  // Exact equality holds because q = P - 0.5 is 0 and multiplies the whole central fraction.
  EXPECT_EQ(PPND7(0.5f, fault), 0.0f);
  EXPECT_EQ(fault, 0);
}

TEST(NormalQuantile, IsContinuousWhereTheTailFormulasMeet) {
  // The two tail approximations are fitted to agree at r = 5 (P = e^-25).
  const Float32 split = toFloat32(std::exp(-25.0));
  // Needs no starting value: PPND7 assigns it before anything else.
  int fault;
  const float below = PPND7(std::nextafter(split, 0.0f), fault);
  const float above = PPND7(std::nextafter(split, 1.0f), fault);
  EXPECT_NEAR(below, above, 1e-5);
}

TEST(NormalQuantile, ProbabilitiesOutsideTheOpenIntervalAreFaults) {
  // 1.5 gives q = 1 and r = 1 - P = -0.5, which fails r > 0; NaN fails every comparison and ends
  // there too.
  for (const float P : {0.0f, 1.0f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    int fault = 0;
    EXPECT_EQ(PPND7(P, fault), 0.0f) << P;
    EXPECT_EQ(fault, 1) << P;
  }
}

}  // namespace
}  // namespace kvalo
