/*
 * Checks the maximum-likelihood estimate from hand-made counts: the choice of case, the Newton
 * start and the converged maximum. Each data set iterated here has both a positive and a negative
 * sample, since otherwise no maximum exists.
 */
#include "estimation/estimate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/likelihood.h"

namespace kvalo {
namespace {

TEST(Estimate, TheCaseFollowsFromTheCounts) {
  const int n[] = {4, 9};
  const struct {
    int r[2];
    EstimateCase expected;
  } cases[] = {
      {{0, 0}, EstimateCase::ZeroEstimate},
      {{4, 9}, EstimateCase::InfiniteEstimate},
      {{4, 0}, EstimateCase::Normal},
      {{0, 9}, EstimateCase::Normal},
  };
  for (const auto& c : cases) EXPECT_EQ(estimateCaseOf(2, c.r, n), c.expected);
}

// The rows' proportions are 5.5/6, 3.5/6 and 1.5/6, whose own estimates of ln lambda are about
// 0.910, 2.170 and 3.359; their mean is 2.14635.
TEST(Estimate, StartsFromTheMeanOfTheRowsOwnEstimates) {
  const int r[] = {5, 3, 1}, n[] = {5, 5, 5};
  const double x[] = {1, 0.1, 0.01};
  EXPECT_NEAR(startingLogDensity(3, r, n, x), 2.146365, 1e-6);
}

TEST(Estimate, ConvergesToTheMaximumLikelihood) {
  const struct {
    int K;
    int r[3], n[3];
    double x[3];
    double theta, tolerance;
    const char* catches;
  } cases[] = {
      {1, {3}, {10}, {2}, -1.724075, 1e-6, "one row: ln(-ln(0.7)/2)"},
      {3, {5, 3, 1}, {5, 5, 5}, {1, 0.1, 0.01}, 2.385498, 1e-6, "the fourth score passes"},
      // Only the whole data set takes a shortcut, not its rows: 60 lambda = 6 t / (e^t - 1).
      {2, {0, 6}, {6, 6}, {10, 0.01}, std::log(100 * std::log1p(0.001)), 1e-5, "mixed rows"},
  };
  for (const auto& c : cases) {
    const double theta = estimateLogDensity(c.K, c.r, c.n, c.x).theta;
    EXPECT_NEAR(theta, c.theta, c.tolerance) << c.catches;
    // Evaluates the score afresh at the returned theta, so the stopping rule is checked apart from
    // the closeness to the expected value.
    EXPECT_LT(std::fabs(scoreAndInformation(std::exp(theta), c.K, c.r, c.n, c.x).U), 5e-5)
        << c.catches;
  }
}

}  // namespace
}  // namespace kvalo
