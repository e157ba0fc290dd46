#include "estimation/goodness_of_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fault_testing.h"

namespace kvalo {
namespace {

const std::vector<std::string> DEV_FAULT = {" *** FAULT - Illegal call to function DEV ***"};

TEST(LogLikelihood, DataSetsWithoutPositivesOrWithoutNegatives) {
  const int none[] = {0, 0, 0}, n[] = {3, 4, 5};
  const double x[] = {2, 1, 0.5};
  const double lambda = 0.3;
  EXPECT_DOUBLE_EQ(DEV(lambda, 3, none, n, x), -lambda * (3 * 2 + 4 * 1 + 5 * 0.5));
  double allPositive = 0;
  for (int i = 0; i < 3; ++i) allPositive += n[i] * std::log(1 - std::exp(-lambda * x[i]));
  EXPECT_DOUBLE_EQ(DEV(lambda, 3, n, n, x), allPositive);
  EXPECT_EQ(DEV(lambda, 0, n, n, x), 0);
}

TEST(LogLikelihood, MixedRows) {
  const int r[] = {2}, n[] = {5};
  const double x[] = {1};
  EXPECT_DOUBLE_EQ(DEV(0.4, 1, r, n, x), 2 * std::log(1 - std::exp(-0.4)) - 3 * 0.4);
}

TEST(LogLikelihood, AcceptsTheBoundsOfTheRangeAndNothingBeyond) {
  const int r[] = {1}, n[] = {2};
  const struct {
    double t;
    bool legal;
  } cases[] = {
      {1e-17, true},
      {9.9e18, true},
      {std::nextafter(1e-17, 0.0), false},
      {std::nextafter(9.9e18, 1e19), false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const auto& c : cases) {
    const double x[] = {c.t};
    double L = 0;
    const auto lines = faultLinesOf([&] { L = DEV(1, 1, r, n, x); });
    EXPECT_EQ(lines, c.legal ? std::vector<std::string>{} : DEV_FAULT) << c.t;
    EXPECT_TRUE(std::isfinite(L)) << c.t;  // 0 when it faults
  }
  // Where 1 - exp(-t) is 0 the positive still counts as ln t.
  const double x[] = {1e-17};
  EXPECT_NEAR(DEV(1, 1, r, n, x), std::log(1e-17) - 1e-17, 1e-12);
}

TEST(GoodnessOfFit, FittedValuesKeepSmallExponents) {
  EXPECT_DOUBLE_EQ(fittedPositive(1e-9, 10, 1e-8), 10 * 1e-17);
  EXPECT_DOUBLE_EQ(fittedPositive(0.5, 4, 2), 4 * (1 - std::exp(-1.0)));
  EXPECT_EQ(fittedPositive(1e7, 6, 1), 6);  // p rounds to 1: the row adds no term
}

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
    EXPECT_NEAR(P, c.P, 5e-6 * c.P) << c.chiSquared;
    EXPECT_EQ(isBelowReportedP(P), c.belowReported) << c.chiSquared;
  }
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
