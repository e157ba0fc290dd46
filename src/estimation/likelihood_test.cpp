/*
 * Checks the likelihood of group-test counts, its score and its information against closed forms,
 * against direct sums, and at both ends of the legal range of t. Three small wrappers each pick
 * one figure out of the combined passes, so a test can name the figure it checks; which pass a
 * wrapper goes through also decides which fault it can raise. Early tests use data with
 * hand-computed answers, later ones the edges where p nears 0 or 1. The last repeats the sums term
 * by term and demands equality to the bit.
 */
#include "estimation/likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fault_testing.h"

namespace kvalo {
namespace {

// Compared as whole strings, so the leading blank and the asterisks count.
const std::vector<std::string> SCORE2_FAULT = {" *** FAULT - Illegal call to function SCORE2 ***"};

// Both passes have the same legal range; only the routine named in the text tells which one
// refused a row.
const std::vector<std::string> DEV_FAULT = {" *** FAULT - Illegal call to function DEV ***"};

double logLikelihood(double lambda, int K, const int r[], const int n[], const double x[]) {
  return logLikelihoodAndScore(lambda, K, r, n, x).L;
}

// Goes through the pass that also gives J, not the one that gives L, so a row out of range shows
// up here as the SCORE2 fault.
double score(double lambda, int K, const int r[], const int n[], const double x[]) {
  return scoreAndInformation(lambda, K, r, n, x).U;
}

double information(double lambda, int K, const int r[], const int n[], const double x[]) {
  return scoreAndInformation(lambda, K, r, n, x).J;
}

TEST(LogLikelihood, DataSetsWithoutPositivesOrWithoutNegatives) {
  const int none[] = {0, 0, 0}, n[] = {3, 4, 5};
  const double x[] = {2, 1, 0.5};
  const double lambda = 0.3;
  // With r = 0 only the -n t terms remain: -0.3 * (6 + 4 + 2.5) = -3.75.
  EXPECT_DOUBLE_EQ(logLikelihood(lambda, 3, none, n, x), -lambda * (3 * 2 + 4 * 1 + 5 * 0.5));
  double allPositive = 0;
  for (int i = 0; i < 3; ++i) allPositive += n[i] * std::log(1 - std::exp(-lambda * x[i]));
  // Passing n as r makes every sample positive, so (n - r) t vanishes and n ln p is left.
  EXPECT_DOUBLE_EQ(logLikelihood(lambda, 3, n, n, x), allPositive);
  // No rows give the empty sum, 0.
  EXPECT_EQ(logLikelihood(lambda, 0, n, n, x), 0);
}

TEST(LogLikelihood, MixedRows) {
  const int r[] = {2}, n[] = {5};
  const double x[] = {1};
  EXPECT_DOUBLE_EQ(logLikelihood(0.4, 1, r, n, x), 2 * std::log(1 - std::exp(-0.4)) - 3 * 0.4);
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
    // Lambda is 1, so t is c.t exactly and no rounding of a product can shift a value across the
    // bound.
    const double x[] = {c.t};
    double L = 0;
    const auto lines = faultLinesOf([&] { L = logLikelihood(1, 1, r, n, x); });
    EXPECT_EQ(lines, c.legal ? std::vector<std::string>{} : DEV_FAULT) << c.t;
    EXPECT_TRUE(std::isfinite(L)) << c.t;  // 0 when it faults
  }
  // Where 1 - exp(-t) is 0 the positive still counts as ln t.
  const double x[] = {1e-17};
  EXPECT_NEAR(logLikelihood(1, 1, r, n, x), std::log(1e-17) - 1e-17, 1e-12);
}

TEST(Likelihood, ScoreVanishesAtTheOneRowEstimate) {
  const int r[] = {3}, n[] = {10};
  const double x[] = {2};
  // For one row the score vanishes where p = r / n: 1 - e^(-2 lambda) = 0.3 gives lambda =
  // -ln(0.7) / 2, about 0.178.
  const double lambdaHat = -std::log(1 - 0.3) / 2;
  EXPECT_NEAR(score(lambdaHat, 1, r, n, x), 0, 1e-13);
  // Positive information means ln L curves downward there, so the zero of the score is a maximum.
  EXPECT_GT(information(lambdaHat, 1, r, n, x), 0);
}

TEST(Likelihood, RowsWithoutPositivesOrWithCertainPositivesAddTheirLimits) {
  const struct {
    int r, n;
    double x, lambda, U, J;
    const char* catches;
  } cases[] = {
      {0, 4, 2, 0.5, -4, 4, "r = 0: -n t to U, nothing to the sum in J"},
      {7, 7, 1, 50, 0, 0, "p rounds to 1 and r = n: nothing at all"},
      {3, 7, 1, 50, -200, 200, "p rounds to 1, r < n: -t (n - r)"},
  };
  // First row: t = 2 * 0.5 = 1, so U = (0 - 4) * 1 = -4 and J = 4. Third: t = 50 and p = 1, so U =
  // (3 - 7) * 50 = -200, and the factor 1 - p = 0 leaves J = 200.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(score(c.lambda, 1, &c.r, &c.n, &c.x), c.U) << c.catches;
    EXPECT_DOUBLE_EQ(information(c.lambda, 1, &c.r, &c.n, &c.x), c.J) << c.catches;
  }
}

TEST(Likelihood, SumsRowsAndMatchesTheFormulas) {
  const int r[] = {5, 3, 1}, n[] = {5, 5, 5};
  const double x[] = {1, 0.1, 0.01};
  const double lambda = 10;
  double U = 0, sumJ = 0;
  for (int i = 0; i < 3; ++i) {
    // The plain form of p is accurate enough here, as t is 10, 1 and 0.1; the checks still allow
    // 1e-12 for its rounding.
    const double t = lambda * x[i], p = 1 - std::exp(-t);
    U += t * (r[i] / p - n[i]);
    sumJ += r[i] * (1 - p) * (t / p) * (t / p);
  }
  EXPECT_NEAR(score(lambda, 3, r, n, x), U, 1e-12);
  EXPECT_NEAR(information(lambda, 3, r, n, x), -U + sumJ, 1e-12);
  EXPECT_EQ(score(lambda, 0, r, n, x), 0);
}

TEST(Likelihood, SmallestUnitsPerSampleNeedNoCancellation) {
  // A plain 1 - exp(-t) is 0 here: r / p would be infinite.
  const double t = 1e-17;
  // Doubles just below 1 lie about 1.1e-16 apart, so e^(-1e-17) rounds to 1.
  EXPECT_EQ(1.0 - std::exp(-t), 0.0);
  EXPECT_DOUBLE_EQ(probabilityPositive(t), t);
  const int r[] = {1}, n[] = {2};
  const double x[] = {1};
  EXPECT_NEAR(score(t, 1, r, n, x), 1.0, 1e-15);  // t (1/p - 2), p ~ t
  EXPECT_TRUE(std::isfinite(information(t, 1, r, n, x)));

  const double p15 = probabilityPositive(1e-15);
  EXPECT_NEAR(p15, 1e-15, 1e-18);  // within 0.1%
  EXPECT_TRUE(std::isfinite(information(1e-15, 1, r, n, x)));
}

TEST(Likelihood, UnitsPerSampleOutsideTheLegalRangeAreTheScoreFault) {
  const int r[] = {1, 1}, n[] = {2, 2};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x0, x1;  // at lambda = 1 these are the t of the two rows
    bool legal;
  } cases[] = {
      {1e-17, 1, true},
      {1, 9.9e18, true},
      {std::nextafter(1e-17, 0.0), 1, false},
      {1, std::nextafter(9.9e18, 1e19), false},
      {1, nan, false},
      {1, -1, false},
  };
  // The bad t stands in the first row in one case and in the second in others, so checking a
  // single row would not be enough.
  for (const auto& c : cases) {
    const double x[] = {c.x0, c.x1};
    const std::vector<std::string> expected = c.legal ? std::vector<std::string>{} : SCORE2_FAULT;
    EXPECT_EQ(faultLinesOf([&] { score(1, 2, r, n, x); }), expected) << c.x0 << " " << c.x1;
    // The information checks its rows through the score, under the score's name.
    EXPECT_EQ(faultLinesOf([&] { information(1, 2, r, n, x); }), expected) << c.x0 << " " << c.x1;
  }
}

TEST(Likelihood, EachPassGivesTheClassicSumsToTheBit) {
  // The searches take their steps from these; a last bit changed would move
  // a limit and, now and then, a printed digit. Rows of very different t
  // make the order of summation show.
  const int r[] = {10, 7, 3, 0, 1};
  const int n[] = {10, 10, 10, 10, 50};
  const double x[] = {100, 1, 0.1, 0.01, 3e-4};
  for (const double lambda : {1e-3, 0.37, 2.5, 41.0, 7e4}) {
    // Each prefix of the rows is checked, so the smallest K that fails points to the row where the
    // sums part.
    for (int K = 1; K <= 5; ++K) {
      const ScoreAndInformation withJ = scoreAndInformation(lambda, K, r, n, x);
      const LogLikelihoodAndScore withL = logLikelihoodAndScore(lambda, K, r, n, x);
      // The score as the classic routine sums it, each row's (n - r/p) t
      // taken off in order; J the whole score negated, then each row's term
      // in order; ln L row by row.
      double U = 0;
      for (int i = 0; i < K; ++i) {
        const double t = lambda * x[i];
        // Taking off (n - r/p) t rounds just as adding (r/p - n) t does, since negation is exact.
        U -= (n[i] - r[i] / -std::expm1(-t)) * t;
      }
      double J = -U;
      double lnL = 0;
      for (int i = 0; i < K; ++i) {
        const double t = lambda * x[i];
        const double p = -std::expm1(-t);
        J += (t / p) * (t / p) * ((1 - p) * r[i]);
        // The brackets fix the rounding: the positives' term goes in first, then the negatives'
        // comes off the running sum.
        lnL = (lnL + r[i] * std::log(p)) - (n[i] - r[i]) * t;
      }
      // Exact comparison is deliberate: EXPECT_DOUBLE_EQ would let a difference of up to 4 units
      // in the last place pass.
      EXPECT_EQ(withJ.U, U) << lambda << " K=" << K;
      EXPECT_EQ(withL.U, U) << lambda << " K=" << K;
      EXPECT_EQ(withJ.J, J) << lambda << " K=" << K;
      EXPECT_EQ(withL.L, lnL) << lambda << " K=" << K;
    }
  }
}

}  // namespace
}  // namespace kvalo
