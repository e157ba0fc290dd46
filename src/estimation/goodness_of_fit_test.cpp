/*
 * Checks the pieces of Pearson's test apart: the terms of single rows, the P of a given statistic
 * and the threshold below which P is not printed as a figure. The statistics are given directly,
 * so no sum over rows is tested here. The last test covers the failing path, where a fault takes
 * the place of a P.
 */
#include "estimation/goodness_of_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fault_testing.h"

namespace kvalo {
namespace {

TEST(GoodnessOfFit, PearsonTermsAndTheRowsPassedOver) {
  const struct {
    int df, r, n;
    double fitted, term;
    const char* catches;
  } cases[] = {
      {2, 4, 10, 5, 0.4, "(4 - 5)^2 / 5 / (1 - 0.5): the binomial variance"},
      {1, 3, 3, 3, 0, "fitted = n would divide by zero"},
      {1, 0, 3, 0, 0, "fitted = 0 would divide by zero"},
      {0, 4, 10, 5, 0, "one row: no test"},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(pearsonTerm(c.df, c.r, c.n, c.fitted), c.term) << c.catches;
  // The comparisons are exact: a fitted value a hair below n still counts.
  EXPECT_GT(pearsonTerm(1, 6, 7, std::nextafter(7.0, 0.0)), 0);
  EXPECT_EQ(degreesOfFreedom(1), 0);
  EXPECT_EQ(degreesOfFreedom(50), 49);
}

TEST(GoodnessOfFit, PValuesAndTheReportingThreshold) {
  const struct {
    int df;
    double chiSquared;
    float P;
    bool belowReported;
  } cases[] = {
      {1, 10.83, 0.00099868642f, true},
      {1, 3.841, 0.0500136814f, false},
      {2, 0.0, 1.0f, false},  // a perfect fit
      {3, 1.0, 0.801251957f, false},
  };
  for (const auto& c : cases) {
    const Float32 P = goodnessOfFitP(c.df, c.chiSquared);
    // The tolerance is relative because the first P lies only about 1.3e-6 below 0.001, and must
    // stay on that side.
    EXPECT_NEAR(P, c.P, 5e-6 * c.P) << c.chiSquared;
    EXPECT_EQ(isBelowReportedP(P), c.belowReported) << c.chiSquared;
  }
  // The threshold is strict: exactly 0.001f is still reported as a figure, the next float below it
  // is not.
  EXPECT_FALSE(isBelowReportedP(0.001f));
  EXPECT_TRUE(isBelowReportedP(std::nextafter(0.001f, 0.0f)));
}

TEST(GoodnessOfFit, ANanStatisticIsTheChiSquaredFault) {
  EXPECT_EQ(faultLinesOf([] { goodnessOfFitP(2, std::numeric_limits<double>::quiet_NaN()); }),
            (std::vector<std::string>{" *** FAULT ***",
                                      " Numerical error in calculating chi-squared probability"}));
}

}  // namespace
}  // namespace kvalo
