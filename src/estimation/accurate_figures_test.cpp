#include "estimation/accurate_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data_set_testing.h"
#include "estimation/estimate.h"
#include "estimation/interval_methods.h"

namespace kvalo {
namespace {

using Row = SizeRow;

void expectRelative(double actual, double expected, double bound, const char* what) {
  EXPECT_LE(std::abs(actual - expected), bound * std::abs(expected))
      << what << ": " << actual << " against " << expected;
}

const Level AT_95 = levelOf(95);

// The figures of a data set under the perfect test.
AccurateFigures figuresOf(const DataSet& d, const Level& level) {
  return accurateFigures(d, level);
}

// Figures published by peer programs and in the literature.
TEST(AccurateFigures, PublishedFigures) {
  // Three tubes, 1-1-1 positive at 10, 1 and 0.1: MPN 0.11183 and a bias-adjusted
  // 0.087258; at 0.1, 0.01 and 0.001 the tables' MPN of 11.
  const AccurateFigures tubes = figuresOf(dataSetOf({{10, 1, 3}, {1, 1, 3}, {0.1, 1, 3}}), AT_95);
  expectRelative(*tubes.lambdaHat, 0.11183, 5e-5, "MPN of 1-1-1");
  expectRelative(*tubes.lambdaAdjusted, 0.087258, 5e-6, "bias-adjusted MPN of 1-1-1");
  const AccurateFigures grams =
      figuresOf(dataSetOf({{0.1, 1, 3}, {0.01, 1, 3}, {0.001, 1, 3}}), AT_95);
  EXPECT_EQ(std::round(*grams.lambdaHat), 11);

  // Ten tubes, 5-3-0: MPN 9.951, most likely outcome (6, 1, 0), rarity index 0.0925.
  const DataSet tenTubes = dataSetOf({{0.1, 5, 10}, {0.01, 3, 10}, {0.001, 0, 10}});
  const AccurateFigures ten = figuresOf(tenTubes, AT_95);
  expectRelative(*ten.lambdaHat, 9.951, 5e-5, "MPN of 5-3-0");
  expectRelative(ten.rarityIndex, 0.0925, 5e-3, "rarity index of 5-3-0");
  int mostLikely[MAX_SIZES] = {};
  mostLikelyOutcome(tenTubes, *ten.lambdaHat, mostLikely);
  EXPECT_EQ(std::vector<int>(mostLikely, mostLikely + 3), (std::vector<int>{6, 1, 0}));

  // Three tubes at ten-fold steps.
  const struct {
    int r1, r2, r3;
    double rarityIndex, digits;
    bool improbable;
  } cases[] = {
      {3, 1, 1, 0.209, 5e-3, false},
      {0, 3, 0, 1.31e-4, 5e-3, false},
      {0, 0, 3, 1.2e-7, 5e-2, true},
  };
  for (const auto& c : cases) {
    const AccurateFigures figures =
        figuresOf(dataSetOf({{1, c.r1, 3}, {0.1, c.r2, 3}, {0.01, c.r3, 3}}), AT_95);
    SCOPED_TRACE(testing::Message() << c.r1 << "-" << c.r2 << "-" << c.r3);
    expectRelative(figures.rarityIndex, c.rarityIndex, c.digits, "rarity index");
    EXPECT_EQ(figures.rarityIndex < IMPROBABLE_RARITY_INDEX, c.improbable);
  }
}

// One row has every figure in closed form, over the whole range of sizes.
TEST(AccurateFigures, OneRowClosedForms) {
  const double z = 1.959963984540054;  // the two-sided normal quantile at 95 %
  for (const Row row : {Row{2, 3, 10}, Row{1e-300, 1, 7}, Row{1e300, 999, 1000},
                        Row{0.37, 1, 2147483647}, Row{55, 2147483646, 2147483647}}) {
    SCOPED_TRACE(testing::Message() << row.x << " " << row.r << "/" << row.n);
    const AccurateFigures f = figuresOf(dataSetOf({row}), AT_95);
    const double p = static_cast<double>(row.r) / row.n;
    const double q = static_cast<double>(row.n - row.r) / row.n;  // 1 - p without cancellation
    const double lambdaHat =
        (p < 0.5 ? -std::log1p(-p) : std::log(static_cast<double>(row.n) / (row.n - row.r))) /
        row.x;
    expectRelative(*f.lambdaHat, lambdaHat, 1e-12, "lambda-hat");
    expectRelative(*f.proportion, -std::expm1(-lambdaHat), 1e-12, "proportion");
    // J = n t^2 (1 - p)/p at the estimate; Wald limits lambda-hat e^(-/+ z/sqrt J).
    const double t = lambdaHat * row.x;
    const double s = 1 / std::sqrt(row.n * t * t * q / p);
    expectRelative(*f.waldLower, lambdaHat * std::exp(-z * s), 1e-12, "Wald lower");
    expectRelative(*f.waldUpper, lambdaHat * std::exp(z * s), 1e-12, "Wald upper");
    // B/(2 I^2) = p / (2 n x (1 - p)).
    expectRelative(*f.lambdaAdjusted, lambdaHat - p / (2.0 * row.n * row.x * q), 1e-12,
                   "bias-adjusted lambda");
    EXPECT_FALSE(f.chiSquared.has_value());
    EXPECT_FALSE(f.P.has_value());
    EXPECT_LT(*f.lowerLimit, *f.lambdaHat);
    EXPECT_GT(*f.upperLimit, *f.lambdaHat);
  }
}

// Firth's equation for one row of n samples of m seeds has the root
// 1 - q^m = y / (n + (m - 1)/(2m)); with one seed per sample it is y/n.
TEST(AccurateFigures, FirthProportionClosedForms) {
  for (const Row row : {Row{1, 3, 10}, Row{1, 10, 10}, Row{5, 2, 20}, Row{5, 20, 20},
                        Row{100, 1, 4}, Row{100, 4, 4}}) {
    SCOPED_TRACE(testing::Message() << row.x << " " << row.r << "/" << row.n);
    const double m = row.x;
    const double shortfall = 1 - row.r / (row.n + (m - 1) / (2 * m));  // q^m
    const double expected = -std::expm1(std::log(shortfall) / m);
    const AccurateFigures f = figuresOf(dataSetOf({row}), AT_95);
    ASSERT_TRUE(f.proportionFirth.has_value());
    expectRelative(*f.proportionFirth, expected, 1e-12, "Firth proportion");
  }
}

TEST(AccurateFigures, OneSidedDataSets) {
  const double alpha = 0.05;
  // No positives: e^(-lambda sum n x) = 1 - CL, the estimate and its adjustment 0.
  const AccurateFigures none = figuresOf(dataSetOf({{1, 0, 10}, {0.5, 0, 10}}), AT_95);
  EXPECT_FALSE(none.lambdaHat || none.proportion);  // the case gives the estimate: 0
  EXPECT_FALSE(none.lowerLimit.has_value());
  expectRelative(*none.upperLimit, -std::log(alpha) / 15, 1e-15, "upper limit");
  expectRelative(*none.proportionUpper, -std::expm1(std::log(alpha) / 15), 1e-15, "proportion");
  EXPECT_EQ(none.lambdaAdjusted, 0.0);
  EXPECT_EQ(none.chiSquared, 0.0);
  EXPECT_EQ(none.P, 1.0);
  EXPECT_EQ(none.rarityIndex, 1);
  EXPECT_FALSE(none.waldLower || none.waldUpper);
  EXPECT_EQ(none.proportionFirth, 0.0);

  // No negatives: prod p^n = 1 - CL; one row gives lambda = -ln(1 - alpha^(1/n)) / x.
  for (const Row row : {Row{1, 10, 10}, Row{1e-300, 3, 3}, Row{1e300, 2147483647, 2147483647}}) {
    const AccurateFigures all = figuresOf(dataSetOf({row}), AT_95);
    EXPECT_FALSE(all.lambdaHat || all.proportion);  // the case gives the estimate: infinity
    expectRelative(*all.lowerLimit, -std::log(-std::expm1(std::log(alpha) / row.n)) / row.x, 1e-12,
                   "lower limit");
    EXPECT_FALSE(all.upperLimit || all.lambdaAdjusted || all.waldLower || all.waldUpper);
    EXPECT_EQ(all.rarityIndex, 1);
  }
  const AccurateFigures two = figuresOf(dataSetOf({{1, 5, 5}, {0.1, 5, 5}}), AT_95);
  expectRelative(*two.lowerLimit, 7.973, 5e-4, "lower limit, two rows");
  EXPECT_EQ(two.chiSquared, 0.0);
  EXPECT_EQ(two.P, 1.0);
}

// P = Q(df/2, chi^2/2) to double precision, down to the smallest normal double.
TEST(AccurateFigures, GoodnessOfFitTail) {
  // Two degrees of freedom: Q(1, x) = e^-x.
  const AccurateFigures fair = figuresOf(dataSetOf({{10, 9, 10}, {1, 2, 10}, {0.1, 1, 10}}), AT_95);
  expectRelative(*fair.P, std::exp(-*fair.chiSquared / 2), 1e-14, "P on 2 df");
  // A statistic near 1367 on 2 df: P near 1e-297, still a normal double.
  const AccurateFigures poor =
      figuresOf(dataSetOf({{1, 40, 100}, {0.1, 20, 100}, {0.01, 40, 100}}), AT_95);
  ASSERT_GT(*poor.chiSquared, 1300);
  ASSERT_LT(*poor.chiSquared, 1400);
  expectRelative(*poor.P, std::exp(-*poor.chiSquared / 2), 1e-12, "P far in the tail");
}

// An independent evaluation: the same equations written directly in long
// double and solved by bisection to the last bit, the chi-squared quantile
// from erfc and P from the closed forms of Q at half-integer arguments.
namespace reference {

using Real = long double;

Real logLikelihood(const DataSet& d, Real lambda) {
  Real L = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const Real t = lambda * d.sampleSize[i];
    L += d.positive[i] * std::log(-std::expm1(-t)) - (d.tested[i] - d.positive[i]) * t;
  }
  return L;
}

Real score(const DataSet& d, Real theta) {
  const Real lambda = std::exp(theta);
  Real U = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const Real t = lambda * d.sampleSize[i];
    U += t * (d.positive[i] / -std::expm1(-t) - d.tested[i]);
  }
  return U;
}

// The root of a function that falls through 0 between lo and hi.
template <class F>
Real bisect(F f, Real lo, Real hi) {
  for (int i = 0; i < 200; ++i) {
    const Real mid = (lo + hi) / 2;
    if (mid == lo || mid == hi) break;
    (f(mid) > 0 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

Real chiSquaredQuantile1(Real alpha) {  // P(chi^2_1 > q) = erfc(sqrt(q/2)) = alpha
  return bisect([alpha](Real q) { return std::erfc(std::sqrt(q / 2)) - alpha; }, 0, 100);
}

Real upperTail(int df, Real chiSquared) {  // Q(df/2, chiSquared/2)
  const Real x = chiSquared / 2;
  Real sum = 0;
  if (df % 2 == 0) {
    Real term = 1;
    for (int j = 0; j < df / 2; ++j, term *= x / j) sum += term;
    return std::exp(-x) * sum;
  }
  Real term = std::sqrt(x) / std::tgamma(Real{1.5});
  for (int j = 0; j < df / 2; ++j, term *= x / (j + Real{0.5})) sum += term;
  return std::erfc(std::sqrt(x)) + std::exp(-x) * sum;
}

// Observed information -d2lnL/dtheta2 at lambda: the sum over the rows of
// r t^2 e^-t / p^2 - t (r/p - n).
Real information(const DataSet& d, Real lambda) {
  Real J = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const Real t = lambda * d.sampleSize[i];
    const Real p = -std::expm1(-t);
    J += d.positive[i] * t * t * std::exp(-t) / (p * p) - t * (d.positive[i] / p - d.tested[i]);
  }
  return J;
}

// lambda - B/(2 I^2), I = sum n x^2 e^-t/p and B = sum n x^3 e^-t/p.
Real biasAdjusted(const DataSet& d, Real lambda) {
  Real I = 0, B = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const Real x = d.sampleSize[i];
    const Real t = lambda * x;
    const Real a = d.tested[i] * x * x * std::exp(-t) / -std::expm1(-t);
    I += a;
    B += a * x;
  }
  return lambda - B / (2 * I * I);
}

// The probability of the counts seen over that of the most likely counts
// m = min(n, floor((n + 1) p)), rows independent.
Real rarityIndex(const DataSet& d, Real lambda) {
  Real lnRatio = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const Real t = lambda * d.sampleSize[i];
    const Real p = -std::expm1(-t);
    const int n = d.tested[i];
    const auto lnBinomial = [n, t, p](Real k) {
      return std::lgamma(Real(n) + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1) +
             k * std::log(p) - (n - k) * t;
    };
    const Real m = std::min<Real>(n, std::floor((n + Real{1}) * p));
    lnRatio += lnBinomial(d.positive[i]) - lnBinomial(m);
  }
  return std::exp(lnRatio);
}

// Firth's penalised proportion p = 1 - q: the root of
// sum m y/(1 - q^m) = N - 1/2 + (1/2) sum m w, m the sizes, N = sum n m and w
// the rows' shares of the information about p, proportional to
// n m^2 q^m/(1 - q^m). Searched within 60 of thetaHat in ln lambda; 1 where the
// equation stays positive there, as it does when fewer than about half a seed
// tests negative: the penalised likelihood then rises all the way to p = 1.
Real firthProportion(const DataSet& d, Real thetaHat) {
  const auto equation = [&d](Real theta) {
    const Real lambda = std::exp(theta);
    Real left = 0, N = 0, top = -std::numeric_limits<Real>::infinity();
    Real lnShare[MAX_SIZES] = {};
    for (int i = 0; i < d.sizeCount; ++i) {
      const Real m = d.sampleSize[i];
      const Real oneMinusQm = -std::expm1(-lambda * m);
      left += m * d.positive[i] / oneMinusQm;
      N += d.tested[i] * m;
      lnShare[i] =
          std::log(Real(d.tested[i])) + 2 * std::log(m) - lambda * m - std::log(oneMinusQm);
      top = std::max(top, lnShare[i]);
    }
    Real sumW = 0, sumMW = 0;
    for (int i = 0; i < d.sizeCount; ++i) {
      const Real w = std::exp(lnShare[i] - top);
      sumW += w;
      sumMW += d.sampleSize[i] * w;
    }
    return left - (N - Real{0.5} + sumMW / sumW / 2);
  };
  const Real lo = thetaHat - 60, hi = thetaHat + 60;
  if (equation(hi) >= 0) return 1;
  return -std::expm1(-std::exp(bisect(equation, lo, hi)));
}

}  // namespace reference

// A dilution series begins where every sample is positive or nearly (up to
// 10,000 units a sample) and falls ten-fold a row; a seed lot doubles its
// seeds a row at a density of 0.001 to 1000 per seed.
DataSet generated(std::mt19937_64& random, bool dilution) {
  std::uniform_int_distribution<int> sizes(1, 8);
  DataSet d;
  d.sizeCount = sizes(random);
  std::uniform_real_distribution<double> unit(0, 1);
  double size = dilution ? std::pow(10.0, unit(random) * 5 - 1) : 1 + std::floor(unit(random) * 50);
  const double density =
      dilution ? std::pow(10.0, unit(random) * 4) / size : std::pow(10.0, unit(random) * 6 - 3);
  for (int i = 0; i < d.sizeCount; ++i) {
    const int n = std::uniform_int_distribution<int>(3, dilution ? 20 : 200)(random);
    const double p = -std::expm1(-density * size);
    d.sampleSize[i] = size;
    d.tested[i] = n;
    d.positive[i] = std::binomial_distribution<int>(n, p)(random);
    size = dilution ? size / 10 : std::floor(size * 2 + 1);
  }
  return d;
}

constexpr double LEVELS[] = {90, 95, 99};

// The largest error of each figure against the reference over a test's data
// sets, beside the bound asserted on it: printed at the end of the test and
// recorded as its properties, so that the table of measured accuracy at the
// top of accurate_figures.cpp can be made again.
class Accuracy {
 public:
  // Expects |actual - expected| <= bound |expected| + absolute, and keeps the
  // error relative to |expected| + absolute/bound, which the bound then limits.
  void expect(const char* figure, double actual, double expected, double bound,
              double absolute = 0) {
    const double error = std::abs(actual - expected);
    if (absolute == 0) {
      expectRelative(actual, expected, bound, figure);
    } else {
      EXPECT_LE(error, bound * std::abs(expected) + absolute)
          << figure << ": " << actual << " against " << expected;
    }
    Entry& entry = entryOf(figure, bound);
    entry.largest = std::max(entry.largest, error / (std::abs(expected) + absolute / bound));
    ++entry.count;
  }

  void report() const {
    std::printf("%-28s %9s %24s %10s\n", "figure", "bound", "largest relative error", "compared");
    for (const Entry& entry : entries_) {
      std::printf("%-28s %9.0e %24.1e %10d\n", entry.figure.c_str(), entry.bound, entry.largest,
                  entry.count);
      char largest[32];
      std::snprintf(largest, sizeof largest, "%.2e", entry.largest);
      testing::Test::RecordProperty(entry.figure, largest);
    }
  }

 private:
  struct Entry {
    std::string figure;
    // cppcheck-suppress unusedStructMember ; the table prints it
    double bound;
    double largest = 0;
    int count = 0;
  };

  Entry& entryOf(const char* figure, double bound) {
    for (Entry& entry : entries_)
      if (entry.figure == figure) return entry;
    return entries_.emplace_back(Entry{figure, bound});
  }

  std::vector<Entry> entries_;
};

// Every accurate figure against the reference, within its bound; false for a
// one-sided data set, which the closed forms cover.
bool matchesReference(const DataSet& d, double percent, Accuracy& accuracy) {
  const AccurateFigures f = figuresOf(d, levelOf(percent));
  using reference::Real;
  int positives = 0, negatives = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    positives += d.positive[i];
    negatives += d.tested[i] - d.positive[i];
  }
  if (positives == 0 || negatives == 0) return false;
  const Real thetaHat =
      reference::bisect([&d](Real theta) { return reference::score(d, theta); }, -60, 60);
  const Real lambdaHat = std::exp(thetaHat);
  accuracy.expect("lambda-hat", *f.lambdaHat, static_cast<double>(lambdaHat), 1e-12);
  accuracy.expect("proportion", *f.proportion, static_cast<double>(-std::expm1(-lambdaHat)), 1e-12);

  const Real q = reference::chiSquaredQuantile1((100 - Real{percent}) / 100);
  const Real top = reference::logLikelihood(d, lambdaHat);
  const auto drop = [&](Real theta) {
    return 2 * (top - reference::logLikelihood(d, std::exp(theta))) - q;
  };
  const Real lower =
      std::exp(reference::bisect([&](Real t) { return drop(t); }, thetaHat - 60, thetaHat));
  const Real upper =
      std::exp(reference::bisect([&](Real t) { return -drop(t); }, thetaHat, thetaHat + 60));
  accuracy.expect("lower limit", *f.lowerLimit, static_cast<double>(lower), 1e-10);
  accuracy.expect("upper limit", *f.upperLimit, static_cast<double>(upper), 1e-10);
  accuracy.expect("lower proportion", *f.proportionLower, static_cast<double>(-std::expm1(-lower)),
                  1e-10);
  accuracy.expect("upper proportion", *f.proportionUpper, static_cast<double>(-std::expm1(-upper)),
                  1e-10);

  // Log-scale Wald limits, z the square root of the chi-squared(1) quantile.
  const Real spread = std::sqrt(q / reference::information(d, lambdaHat));
  accuracy.expect("Wald lower", *f.waldLower, static_cast<double>(lambdaHat * std::exp(-spread)),
                  1e-12);
  accuracy.expect("Wald upper", *f.waldUpper, static_cast<double>(lambdaHat * std::exp(spread)),
                  1e-12);
  accuracy.expect("bias-adjusted", *f.lambdaAdjusted,
                  static_cast<double>(reference::biasAdjusted(d, lambdaHat)), 1e-12);
  // The index is the exponential of a difference of log-factorials of up to
  // ln 200!, about 863, each rounded by about 1e-13, which the difference keeps.
  const Real rarity = reference::rarityIndex(d, lambdaHat);
  if (rarity >= std::numeric_limits<double>::min())
    accuracy.expect("rarity index", f.rarityIndex, static_cast<double>(rarity), 1e-11);
  accuracy.expect("Firth proportion", *f.proportionFirth,
                  static_cast<double>(reference::firthProportion(d, thetaHat)), 1e-12);

  if (d.sizeCount < 2) return true;
  Real chiSquared = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const Real fitted = d.tested[i] * -std::expm1(-lambdaHat * d.sampleSize[i]);
    if (static_cast<double>(fitted) == 0 || static_cast<double>(fitted) == d.tested[i]) continue;
    chiSquared +=
        (d.positive[i] - fitted) * (d.positive[i] - fitted) / fitted / (1 - fitted / d.tested[i]);
  }
  // A near-perfect fit leaves chi-squared as small as the rounding of
  // lambda-hat itself moves it: hence the absolute floor.
  accuracy.expect("chi-squared", *f.chiSquared, static_cast<double>(chiSquared), 1e-10, 1e-12);
  const Real P = reference::upperTail(d.sizeCount - 1, *f.chiSquared);
  if (P >= std::numeric_limits<double>::min())
    accuracy.expect("P", *f.P, static_cast<double>(P), 1e-12);
  return true;
}

TEST(AccurateFigures, MatchIndependentEvaluationOnGeneratedDataSets) {
  std::mt19937_64 random(20261224);
  Accuracy accuracy;
  int twoSided = 0;
  for (int k = 0; k < 2000; ++k) {
    SCOPED_TRACE(testing::Message() << "data set " << k);
    const DataSet d = generated(random, k % 2 == 0);
    if (!matchesReference(d, LEVELS[k % 3], accuracy)) continue;
    ++twoSided;
    // The report's limits, at their own tolerances, are the same limits.
    const Analysis classic = analyse(d, levelOf(LEVELS[k % 3]), Figures::WithAccurate);
    expectRelative(*classic.lowerLimit, *classic.accurate->lowerLimit, 1e-3, "classic lower");
    expectRelative(*classic.upperLimit, *classic.accurate->upperLimit, 1e-3, "classic upper");
  }
  EXPECT_GT(twoSided, 800);
  accuracy.report();
}

// Rows far beyond the estimate, every sample positive at t in the thousands,
// where the difference of two exponentials must neither overflow nor cancel.
TEST(AccurateFigures, MatchIndependentEvaluationWithRowsFarAboveTheEstimate) {
  const DataSet well = dataSetOf(
      {{10000, 20, 20}, {1000, 20, 20}, {100, 20, 20}, {10, 20, 20}, {1, 11, 20}, {0.1, 3, 20}});
  Accuracy accuracy;
  for (const double percent : LEVELS) EXPECT_TRUE(matchesReference(well, percent, accuracy));
  // The upper limit near 1.484 at 95 %, not where the largest rows' terms give out.
  expectRelative(*figuresOf(well, AT_95).upperLimit, 1.4841, 1e-4, "upper limit");
}

// Under an imperfect test a sample is positive with probability
// P = SE - (SE + SP - 1) e^-t: figures published for pooled tests, and the
// closed forms of one size.
TEST(AccurateFiguresUnderAnImperfectTest, PublishedFigures) {
  // One size of m seeds: p-hat = 1 - [1 - (y/n - (1 - SP))/(SE + SP - 1)]^(1/m).
  const struct {
    Row row;
    Assay assay;
    double published;
  } oneSize[] = {
      {{5, 10, 20}, {0.9, 1}, 0.1497},
      {{5, 29, 60}, {0.9, 1}, 0.1427},
  };
  for (const auto& c : oneSize) {
    const AccurateFigures f = accurateFigures(dataSetOf({c.row}), AT_95, c.assay);
    EXPECT_NEAR(*f.proportion, c.published, 5e-5) << c.row.r << " of " << c.row.n;
  }
  // Pools of 1, 5, 10 and 50 seeds, five of each, 0, 0, 1 and 2 positive.
  const DataSet pools = dataSetOf({{1, 0, 5}, {5, 0, 5}, {10, 1, 5}, {50, 2, 5}});
  expectRelative(*accurateFigures(pools, AT_95, {0.95, 0.99}).proportion, 0.0112943, 5e-6,
                 "four sizes, SE 0.95, SP 0.99");
  expectRelative(*accurateFigures(pools, AT_95).proportion, 0.0110371, 5e-6,
                 "four sizes, perfect test");
  // The information about p of one pool of 10 at p = 0.01 is that about
  // lambda = -ln(1 - p) times (dlambda/dp)^2 = 1/(1 - p)^2.
  const double p = 0.01;
  expectRelative(expectedInformation(dataSetOf({{10, 0, 1}}), {0.95, 0.99}, -std::log1p(-p)) /
                     ((1 - p) * (1 - p)),
                 820.175856686646, 1e-13, "Fisher information of one pool");
}

TEST(AccurateFiguresUnderAnImperfectTest, OneSizeClosedForms) {
  std::mt19937_64 random(21);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 200; ++k) {
    const Assay assay = {0.5 + unit(random) / 2, 0.6 + unit(random) * 0.4};
    const Row row = {1 + std::floor(unit(random) * 100), 0,
                     1 + static_cast<int>(unit(random) * 99)};
    const DataSet d = dataSetOf({{row.x, static_cast<int>(unit(random) * (row.n + 1)), row.n}});
    SCOPED_TRACE(testing::Message() << d.positive[0] << "/" << row.n << " of " << row.x << ", SE "
                                    << assay.sensitivity << " SP " << assay.specificity);
    const AccurateFigures f = accurateFigures(d, AT_95, assay);
    const double fp = 1 - assay.specificity;
    const double D = assay.sensitivity - fp;
    const double y = static_cast<double>(d.positive[0]) / row.n;
    if (y <= fp || y >= assay.sensitivity) {
      // P cannot reach the fraction: the estimate is 0 or infinite.
      EXPECT_EQ(f.estimateCase,
                y <= fp ? EstimateCase::ZeroEstimate : EstimateCase::InfiniteEstimate);
      EXPECT_FALSE(f.lambdaHat || f.waldLower || f.waldUpper);
      continue;
    }
    ASSERT_EQ(f.estimateCase, EstimateCase::Normal);
    const double t = -std::log1p(-(y - fp) / D);  // P(t) = y
    expectRelative(*f.lambdaHat, t / row.x, 1e-12, "lambda-hat");
    expectRelative(*f.proportion, -std::expm1(-t / row.x), 1e-12, "p-hat");
    // At the estimate the observed information is the expected one,
    // n (dP/dtheta)^2 / (P (1 - P)) = n (D t e^-t)^2 / (y (1 - y)).
    const double slope = D * t * std::exp(-t);
    const double s = std::sqrt(y * (1 - y) / (row.n * slope * slope));
    const double z = 1.959963984540054;
    expectRelative(*f.waldLower, t / row.x * std::exp(-z * s), 1e-11, "Wald lower");
    expectRelative(*f.waldUpper, t / row.x * std::exp(z * s), 1e-11, "Wald upper");
    EXPECT_EQ(f.rarityIndex, 1.0);
  }
}

// The general forms of the figures meet the perfect test's as SE and SP reach
// 1, where the perfect test's own code gives them: the bias-adjusted estimate
// (Cox and Snell's, Salama's at SE = SP = 1) and Firth's proportion among them.
TEST(AccurateFiguresUnderAnImperfectTest, ReduceToThePerfectTestsFigures) {
  for (const DataSet& d :
       {dataSetOf({{1, 3, 10}, {2, 5, 10}}), dataSetOf({{100, 1, 10}, {400, 4, 10}, {1000, 8, 10}}),
        dataSetOf({{0.1, 5, 10}, {0.01, 3, 10}, {0.001, 0, 10}})}) {
    const AccurateFigures perfect = accurateFigures(d, AT_95);
    const AccurateFigures near = accurateFigures(d, AT_95, {1 - 1e-12, 1 - 1e-12});
    const AccurateFigures exact = accurateFigures(d, AT_95, {1, 1});
    for (const auto& [a, b, what] : {std::tuple{perfect.lambdaHat, near.lambdaHat, "lambda-hat"},
                                     {perfect.lowerLimit, near.lowerLimit, "lower limit"},
                                     {perfect.upperLimit, near.upperLimit, "upper limit"},
                                     {perfect.chiSquared, near.chiSquared, "chi-squared"},
                                     {perfect.P, near.P, "P"},
                                     {perfect.lambdaAdjusted, near.lambdaAdjusted, "bias-adjusted"},
                                     {perfect.proportionFirth, near.proportionFirth, "Firth"},
                                     {perfect.waldLower, near.waldLower, "Wald lower"},
                                     {perfect.waldUpper, near.waldUpper, "Wald upper"}}) {
      ASSERT_TRUE(a && b) << what;
      expectRelative(*b, *a, 1e-8, what);
    }
    expectRelative(near.rarityIndex, perfect.rarityIndex, 1e-8, "rarity index");
    EXPECT_EQ(exact.lambdaAdjusted, perfect.lambdaAdjusted);
    EXPECT_EQ(exact.proportionFirth, perfect.proportionFirth);
  }
}

namespace reference {

// The imperfect test's likelihood written directly in long double, theta
// from -infinity (lambda = 0) to infinity.
struct Test {
  Real SE = 1;
  Real SP = 1;
  Real D() const { return SE + SP - 1; }
};

Test testOf(const Assay& assay) { return {assay.sensitivity, assay.specificity}; }

struct RowAt {
  Real t, q, P, Q;  // lambda x, e^-t, P and 1 - P
  Real lnQ;
  Real share;  // D q / (1 - P), 1 for SE = 1, where q may underflow
};

RowAt rowAt(const DataSet& d, const Test& a, int i, Real theta) {
  const Real t = std::exp(theta) * d.sampleSize[i];
  const Real q = std::exp(-t);
  const Real Q = (1 - a.SE) + a.D() * q;
  const bool perfectSE = a.SE == 1;
  return {t,
          q,
          (1 - a.SP) + a.D() * -std::expm1(-t),
          Q,
          perfectSE ? std::log(a.D()) - t : std::log(Q),
          perfectSE ? Real{1} : a.D() * q / Q};
}

Real logLikelihood(const DataSet& d, const Test& a, Real theta) {
  Real L = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const RowAt row = rowAt(d, a, i, theta);
    if (d.positive[i] > 0) L += d.positive[i] * std::log(row.P);
    if (d.tested[i] > d.positive[i]) L += (d.tested[i] - d.positive[i]) * row.lnQ;
  }
  return L;
}

// dlnL/dtheta = sum D t q (r - n P)/(P (1 - P)).
Real score(const DataSet& d, const Test& a, Real theta) {
  Real U = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const RowAt row = rowAt(d, a, i, theta);
    U += row.share * row.t * (d.positive[i] - d.tested[i] * row.P) / row.P;
  }
  return U;
}

// -d2lnL/dtheta2 = sum P1^2 (r/P^2 + (n - r)/(1 - P)^2) - P2 (r - n P)/(P (1 - P)),
// P1 = D t q and P2 = D t q (1 - t) the derivatives of P in theta.
Real information(const DataSet& d, const Test& a, Real theta) {
  Real J = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const RowAt row = rowAt(d, a, i, theta);
    const Real r = d.positive[i];
    const Real n = d.tested[i];
    const Real P1 = a.D() * row.t * row.q;
    J += P1 * P1 * r / (row.P * row.P) + row.share * row.share * row.t * row.t * (n - r) -
         row.share * row.t * (1 - row.t) * (r - n * row.P) / row.P;
  }
  return J;
}

// lnL(theta) - lnL at lambda = 0 (P = 1 - SP) and as lambda grows without
// bound (P = SE), row by row from the ratios of the P and the 1 - P.
Real dropToZero(const DataSet& d, const Test& a, Real theta) {
  Real drop = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const RowAt row = rowAt(d, a, i, theta);
    const Real p = -std::expm1(-row.t);
    const Real r = d.positive[i];
    const Real n = d.tested[i];
    if (r > 0) {
      if (a.SP == 1) return std::numeric_limits<Real>::infinity();
      drop += r * std::log1p(a.D() * p / (1 - a.SP));
    }
    if (n > r) drop += (n - r) * std::log1p(-a.D() * p / a.SP);
  }
  return drop;
}

Real dropToInfinity(const DataSet& d, const Test& a, Real theta) {
  Real drop = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const RowAt row = rowAt(d, a, i, theta);
    const Real r = d.positive[i];
    const Real n = d.tested[i];
    if (n > r) {
      if (a.SE == 1) return std::numeric_limits<Real>::infinity();
      drop += (n - r) * std::log1p(a.D() * row.q / (1 - a.SE));
    }
    if (r > 0) drop += r * std::log1p(-a.D() * row.q / a.SE);
  }
  return drop;
}

// The maximum over 0 <= lambda <= infinity: the highest point of a grid in
// theta of step 0.1, made exact by bisecting the score about it, against
// lnL at both ends, which win a tie.
struct Top {
  EstimateCase estimateCase;
  Real theta;
};

Top maximum(const DataSet& d, const Test& a) {
  const Real inf = std::numeric_limits<Real>::infinity();
  Real lo = inf;
  Real hi = -inf;
  for (int i = 0; i < d.sizeCount; ++i) {
    lo = std::min<Real>(lo, std::log(1e-6L) - std::log(Real(d.sampleSize[i])));
    hi = std::max<Real>(hi, std::log(60.0L) - std::log(Real(d.sampleSize[i])));
  }
  constexpr Real STEP = 0.1L;
  Real best = lo;
  Real top = logLikelihood(d, a, lo);
  for (int k = 1; lo + k * STEP <= hi; ++k) {
    const Real theta = lo + k * STEP;
    const Real L = logLikelihood(d, a, theta);
    if (L > top) {
      top = L;
      best = theta;
    }
  }
  const bool peak = score(d, a, best - STEP) > 0 && score(d, a, best + STEP) < 0;
  if (peak) {
    best = bisect([&](Real theta) { return score(d, a, theta); }, best - STEP, best + STEP);
    if (dropToZero(d, a, best) > 0 && dropToInfinity(d, a, best) > 0)
      return {EstimateCase::Normal, best};
  }
  if (logLikelihood(d, a, inf) > logLikelihood(d, a, -inf))
    return {EstimateCase::InfiniteEstimate, inf};
  return {EstimateCase::ZeroEstimate, -inf};
}

// lambda - B/(2 I^2) with I = sum n (D x q)^2/(P (1 - P)) and
// B = sum n D^2 x^3 q^2/(P (1 - P)).
Real biasAdjusted(const DataSet& d, const Test& a, Real theta) {
  Real I = 0;
  Real B = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const RowAt row = rowAt(d, a, i, theta);
    const Real x = d.sampleSize[i];
    const Real w = d.tested[i] * a.D() * x * x * row.q * row.share / row.P;
    I += w;
    B += w * x;
  }
  return std::exp(theta) - B / (2 * I * I);
}

// Firth's U - I b in p, times 1 - p: sum m D q^m (r - n P)/(P (1 - P)) + 1/2
// - (1/2) sum w m, the w proportional to n m^2 D^2 q^(2m)/(P (1 - P)), m the
// seeds of a sample and q^m = e^-t. Its root next to thetaHat, found by steps
// of 0.05 from there; 1 or 0 where it keeps one sign within 60 of thetaHat.
Real firthProportion(const DataSet& d, const Test& a, Real thetaHat) {
  const auto equation = [&](Real theta) {
    Real U = 0;
    Real sumW = 0;
    Real sumMW = 0;
    for (int i = 0; i < d.sizeCount; ++i) {
      const RowAt row = rowAt(d, a, i, theta);
      const Real m = d.sampleSize[i];
      U += m * row.share * (d.positive[i] - d.tested[i] * row.P) / row.P;
      const Real w = d.tested[i] * m * m * row.q * row.share / row.P;
      sumW += w;
      sumMW += m * w;
    }
    return U + Real{0.5} - sumMW / sumW / 2;
  };
  const bool rising = equation(thetaHat) > 0;  // the root lies above
  constexpr Real STEP = 0.05L;
  for (int k = 1; k <= 1200; ++k) {  // 60 each way
    const Real theta = rising ? thetaHat + k * STEP : thetaHat - k * STEP;
    if ((equation(theta) > 0) == rising) continue;
    const Real root =
        rising ? bisect(equation, theta - STEP, theta) : bisect(equation, theta, theta + STEP);
    return -std::expm1(-std::exp(root));
  }
  return rising ? 1 : 0;
}

// The probability of the counts seen over that of the most likely counts at P.
Real rarityIndex(const DataSet& d, const Test& a, Real theta) {
  Real lnRatio = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const RowAt row = rowAt(d, a, i, theta);
    const int n = d.tested[i];
    const auto lnBinomial = [&](Real k) {
      Real L = std::lgamma(Real(n) + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
      if (k > 0) L += k * std::log(row.P);
      if (n > k) L += (n - k) * row.lnQ;
      return L;
    };
    const Real m = std::min<Real>(n, std::floor((n + Real{1}) * row.P));
    lnRatio += lnBinomial(d.positive[i]) - lnBinomial(m);
  }
  return std::exp(lnRatio);
}

}  // namespace reference

// A data set of generated()'s sizes and numbers tested, its positives drawn
// from the imperfect test's model at a density that puts its middle size at
// 0.05 to 5 units a sample.
DataSet generatedUnder(std::mt19937_64& random, bool dilution, const Assay& assay) {
  DataSet d = generated(random, dilution);
  const double fp = 1 - assay.specificity;
  const double D = assay.sensitivity - fp;
  std::uniform_real_distribution<double> unit(0, 1);
  const double density = std::pow(10.0, unit(random) * 2 - 1.3) / d.sampleSize[d.sizeCount / 2];
  for (int i = 0; i < d.sizeCount; ++i) {
    const double P = fp + D * -std::expm1(-density * d.sampleSize[i]);
    d.positive[i] = std::binomial_distribution<int>(d.tested[i], P)(random);
  }
  return d;
}

// Every figure under the test against the reference, within its bound.
void matchesReferenceUnder(const DataSet& d, const Assay& assay, double percent,
                           Accuracy& accuracy) {
  using reference::Real;
  const reference::Test a = reference::testOf(assay);
  double fitted[MAX_SIZES] = {};
  const AccurateFigures f = accurateFigures(d, levelOf(percent), assay, nullptr, fitted);
  const reference::Top top = reference::maximum(d, a);
  ASSERT_EQ(f.estimateCase, top.estimateCase);
  const Real inf = std::numeric_limits<Real>::infinity();
  const Real topL = reference::logLikelihood(d, a, top.theta);
  const Real q = reference::chiSquaredQuantile1((100 - Real{percent}) / 100);
  const Real c = q / 2;  // the two-sided drop; one-sided, -ln(1 - CL)
  const Real minusLnAlpha = -std::log((100 - Real{percent}) / 100);
  // Each limit is an end of the set where lnL stays within c of its top (of
  // the end, for an estimate at an end): the first point in from each side
  // on a grid of step 0.05, made exact by bisection; 0 and infinity where
  // the likelihood there stays within.
  const auto dropTo = [&](Real theta) { return topL - reference::logLikelihood(d, a, theta); };
  Real from = std::numeric_limits<Real>::infinity();
  Real to = -from;
  for (int i = 0; i < d.sizeCount; ++i) {
    from = std::min<Real>(from, -std::log(Real(d.sampleSize[i])) - 25);
    to = std::max<Real>(to, -std::log(Real(d.sampleSize[i])) + 10);
  }
  constexpr Real STEP = 0.05L;
  const auto lowerEnd = [&](Real within) -> Real {
    if (dropTo(-inf) <= within) return 0;
    for (int k = 1; from + k * STEP < to; ++k) {
      const Real theta = from + k * STEP;
      if (dropTo(theta) <= within)
        return std::exp(
            reference::bisect([&](Real t) { return dropTo(t) - within; }, theta - STEP, theta));
    }
    return -1;
  };
  const auto upperEnd = [&](Real within) -> Real {
    if (dropTo(inf) <= within) return inf;
    for (int k = 1; to - k * STEP > from; ++k) {
      const Real theta = to - k * STEP;
      if (dropTo(theta) <= within)
        return std::exp(
            reference::bisect([&](Real t) { return within - dropTo(t); }, theta, theta + STEP));
    }
    return -1;
  };
  Real lower = -1;  // none
  Real upper = -1;
  if (top.estimateCase == EstimateCase::Normal) {
    const Real lambdaHat = std::exp(top.theta);
    accuracy.expect("imperfect lambda-hat", *f.lambdaHat, static_cast<double>(lambdaHat), 1e-12);
    accuracy.expect("imperfect proportion", *f.proportion,
                    static_cast<double>(-std::expm1(-lambdaHat)), 1e-12);
    lower = lowerEnd(c);
    upper = upperEnd(c);
    const Real spread = std::sqrt(q / reference::information(d, a, top.theta));
    accuracy.expect("imperfect Wald lower", *f.waldLower,
                    static_cast<double>(lambdaHat * std::exp(-spread)), 1e-10);
    accuracy.expect("imperfect Wald upper", *f.waldUpper,
                    static_cast<double>(lambdaHat * std::exp(spread)), 1e-10);
    accuracy.expect("imperfect bias-adjusted", *f.lambdaAdjusted,
                    static_cast<double>(reference::biasAdjusted(d, a, top.theta)), 1e-12);
    accuracy.expect("imperfect Firth", *f.proportionFirth,
                    static_cast<double>(reference::firthProportion(d, a, top.theta)), 1e-12);
  } else if (top.estimateCase == EstimateCase::ZeroEstimate) {
    upper = upperEnd(minusLnAlpha);
  } else {
    lower = lowerEnd(minusLnAlpha);
  }
  if (lower < 0) {
    EXPECT_FALSE(f.lowerLimit || f.lowerAtZero);
  } else if (lower == 0) {
    EXPECT_TRUE(f.lowerAtZero && f.lowerLimit == 0.0 && f.proportionLower == 0.0);
  } else {
    EXPECT_FALSE(f.lowerAtZero);
    accuracy.expect("imperfect lower limit", *f.lowerLimit, static_cast<double>(lower), 1e-10);
    accuracy.expect("imperfect lower proportion", *f.proportionLower,
                    static_cast<double>(-std::expm1(-lower)), 1e-10);
  }
  if (upper < 0) {
    EXPECT_FALSE(f.upperLimit || f.upperAtInfinity);
  } else if (std::isinf(upper)) {
    EXPECT_TRUE(f.upperAtInfinity && !f.upperLimit && f.proportionUpper == 1.0);
  } else {
    EXPECT_FALSE(f.upperAtInfinity);
    accuracy.expect("imperfect upper limit", *f.upperLimit, static_cast<double>(upper), 1e-10);
    accuracy.expect("imperfect upper proportion", *f.proportionUpper,
                    static_cast<double>(-std::expm1(-upper)), 1e-10);
  }

  Real chiSquared = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const reference::RowAt row = reference::rowAt(d, a, i, top.theta);
    const Real n = d.tested[i];
    accuracy.expect("imperfect fitted", fitted[i], static_cast<double>(n * row.P), 1e-12);
    if (static_cast<double>(n * row.P) == 0 || static_cast<double>(n * row.P) == n) continue;
    chiSquared += (d.positive[i] - n * row.P) * (d.positive[i] - n * row.P) / (n * row.P * row.Q);
  }
  const Real rarity = reference::rarityIndex(d, a, top.theta);
  if (rarity >= std::numeric_limits<double>::min())
    accuracy.expect("imperfect rarity index", f.rarityIndex, static_cast<double>(rarity), 1e-11);
  if (d.sizeCount < 2) return;
  accuracy.expect("imperfect chi-squared", *f.chiSquared, static_cast<double>(chiSquared), 1e-10,
                  1e-12);
  const Real P = reference::upperTail(d.sizeCount - 1, *f.chiSquared);
  if (P >= std::numeric_limits<double>::min())
    accuracy.expect("imperfect P", *f.P, static_cast<double>(P), 1e-12);
}

// Generated data sets under random tests (a perfect SE or SP among them),
// each case among them: estimates at 0 and infinity with positives and
// negatives present, and intervals that reach an end.
TEST(AccurateFiguresUnderAnImperfectTest, MatchIndependentEvaluationOnGeneratedDataSets) {
  std::mt19937_64 random(2126);
  std::uniform_real_distribution<double> unit(0, 1);
  Accuracy accuracy;
  int cases[3] = {};
  int atAnEnd = 0;
  for (int k = 0; k < 1500; ++k) {
    const Assay assay = {k % 7 == 0 ? 1 : 0.55 + 0.45 * unit(random),
                         k % 5 == 0 ? 1 : 0.6 + 0.4 * unit(random)};
    const DataSet d = generatedUnder(random, k % 2 == 0, assay);
    SCOPED_TRACE(testing::Message() << "data set " << k << ", SE " << assay.sensitivity << " SP "
                                    << assay.specificity);
    matchesReferenceUnder(d, assay, LEVELS[k % 3], accuracy);
    const AccurateFigures f = accurateFigures(d, levelOf(LEVELS[k % 3]), assay);
    ++cases[static_cast<int>(f.estimateCase)];
    atAnEnd += f.lowerAtZero || f.upperAtInfinity;
  }
  std::printf("%d normal, %d with the estimate 0, %d infinite; %d intervals reach an end\n",
              cases[static_cast<int>(EstimateCase::Normal)],
              cases[static_cast<int>(EstimateCase::ZeroEstimate)],
              cases[static_cast<int>(EstimateCase::InfiniteEstimate)], atAnEnd);
  EXPECT_GT(cases[static_cast<int>(EstimateCase::Normal)], 800);
  EXPECT_GT(cases[static_cast<int>(EstimateCase::ZeroEstimate)], 20);
  EXPECT_GT(cases[static_cast<int>(EstimateCase::InfiniteEstimate)], 20);
  EXPECT_GT(atAnEnd, 20);
  accuracy.report();
}

// Where the rows disagree the likelihood of an imperfect test can have two
// peaks, of which the higher is the estimate; and one whose rows all lie at or
// beyond the test's own rates.
TEST(AccurateFiguresUnderAnImperfectTest, MatchIndependentEvaluationWhereRowsDisagree) {
  Accuracy accuracy;
  const Assay assay = {0.99, 0.99};
  for (const DataSet& d :
       {dataSetOf({{1, 500, 1000}, {1e-4, 300, 600}}),
        dataSetOf({{1e-4, 500, 1000}, {1, 300, 600}}), dataSetOf({{10, 0, 20}, {5, 1, 200}}),
        dataSetOf({{10, 20, 20}, {5, 199, 200}})}) {
    for (const double percent : LEVELS) matchesReferenceUnder(d, assay, percent, accuracy);
  }
}

// The interval methods evaluated independently: every equation in long
// double, summed directly and solved by bisection; the exact limits from every
// outcome's own estimate, the Jeffreys posterior by Gauss-Legendre panels.
namespace methods_reference {

using reference::bisect;
using reference::Real;

Real normalUpperQuantile(Real tail) {  // P(Z > z) = erfc(z/sqrt 2)/2 = tail
  return bisect([tail](Real z) { return std::erfc(z / std::sqrt(Real{2})) / 2 - tail; }, -40, 40);
}

// U/sqrt(I) and the score's skewness k3/I^(3/2) at theta, I the expected
// information sum n t^2 e^-t/p and k3 = sum n t^3 e^-t (1 - 2p)/p^2.
struct Moments {
  Real T, gamma, lnI;
};

Moments moments(const DataSet& d, Real theta) {
  const Real lambda = std::exp(theta);
  Real U = 0, I = 0, k3 = 0;
  for (int i = 0; i < d.sizeCount; ++i) {
    const Real t = lambda * d.sampleSize[i];
    const Real p = -std::expm1(-t);
    const Real q = std::exp(-t);
    U += t * (d.positive[i] / p - d.tested[i]);
    I += d.tested[i] * t * t * q / p;
    k3 += d.tested[i] * t * t * t * q * (1 - 2 * p) / (p * p);
  }
  // k3/I first: I^1.5 underflows. I > 0: every row adds n t^2 e^-t/p > 0.
  // cppcheck-suppress invalidFunctionArg
  return {U / std::sqrt(I), k3 / I / std::sqrt(I), std::log(I)};
}

struct Limits {
  Real lower, upper;
};

// The roots of T - shift(theta) = +-z nearest the estimate.
template <class Shift>
Limits scoreLike(const DataSet& d, Real thetaHat, Real z, Shift shift) {
  const auto lower = [&](Real theta) {
    const Moments m = moments(d, theta);
    return m.T - shift(m) - z;
  };
  const auto upper = [&](Real theta) {
    const Moments m = moments(d, theta);
    return m.T - shift(m) + z;
  };
  return {std::exp(bisect(lower, thetaHat - 30, thetaHat)),
          std::exp(bisect(upper, thetaHat, thetaHat + 30))};
}

Real lnBinomial(int n, int k, Real t) {
  const Real lnChoose =
      std::lgamma(Real(n) + 1) - std::lgamma(Real(k) + 1) - std::lgamma(Real(n - k) + 1);
  const Real lnP = k == 0 ? 0 : k * std::log(-std::expm1(-t));
  return lnChoose + lnP - (n - k) * t;
}

// Every outcome of the data set, ordered by its own maximum-likelihood
// estimate against the data set's; the limits where the tails at or above and
// at or below are alpha/2.
Limits exact(const DataSet& d, Real thetaHat, Real halfAlpha) {
  struct Outcome {
    int y[MAX_SIZES];
    int order;  // -1 estimated below the data set's, 0 alike, 1 above
  };
  std::vector<Outcome> outcomes(1);
  for (int i = 0; i < d.sizeCount; ++i) {
    std::vector<Outcome> more;
    for (const Outcome& o : outcomes)
      for (int k = 0; k <= d.tested[i]; ++k) {
        Outcome next = o;
        next.y[i] = k;
        more.push_back(next);
      }
    outcomes = std::move(more);
  }
  for (Outcome& o : outcomes) {
    DataSet e = d;
    int positives = 0, negatives = 0;
    for (int i = 0; i < d.sizeCount; ++i) {
      e.positive[i] = o.y[i];
      positives += o.y[i];
      negatives += d.tested[i] - o.y[i];
    }
    if (positives == 0 || negatives == 0) {
      o.order = positives == 0 ? -1 : 1;
      continue;
    }
    const Real theta = bisect([&e](Real th) { return reference::score(e, th); }, -60, 60);
    o.order = std::abs(theta - thetaHat) <= 1e-9L * std::max<Real>(1, std::abs(thetaHat))
                  ? 0
                  : (theta > thetaHat ? 1 : -1);
  }
  const auto tail = [&](Real theta, int side) {
    const Real lambda = std::exp(theta);
    Real sum = 0;
    for (const Outcome& o : outcomes) {
      if (o.order == -side) continue;
      Real ln = 0;
      for (int i = 0; i < d.sizeCount; ++i)
        ln += lnBinomial(d.tested[i], o.y[i], lambda * d.sampleSize[i]);
      sum += std::exp(ln);
    }
    return sum;
  };
  return {std::exp(bisect([&](Real th) { return halfAlpha - tail(th, 1); }, thetaHat - 30,
                          thetaHat + 30)),
          std::exp(bisect([&](Real th) { return tail(th, -1) - halfAlpha; }, thetaHat - 30,
                          thetaHat + 30))};
}

// The posterior L sqrt(I) in theta, integrated by five-point Gauss-Legendre
// on panels of s/8 out to where it falls below e^-60 of its value at the
// estimate; its quantiles from the panels' cumulative sums, refined by
// bisection within a panel.
Limits jeffreys(const DataSet& d, Real thetaHat, Real s, Real halfAlpha) {
  const Real top = reference::logLikelihood(d, std::exp(thetaHat));
  const Real lnIHat = moments(d, thetaHat).lnI;
  const auto density = [&](Real theta) {
    return std::exp(reference::logLikelihood(d, std::exp(theta)) - top +
                    (moments(d, theta).lnI - lnIHat) / 2);
  };
  const auto gaussLegendre = [&](Real a, Real b) {
    static const Real NODES[] = {0, 0.538469310105683091036L, 0.906179845938663992798L};
    static const Real WEIGHTS[] = {0.568888888888888888889L, 0.478628670499366468087L,
                                   0.236926885056189087514L};
    const Real middle = (a + b) / 2, half = (b - a) / 2;
    Real sum = WEIGHTS[0] * density(middle);
    for (int j = 1; j < 3; ++j)
      sum += WEIGHTS[j] * (density(middle - half * NODES[j]) + density(middle + half * NODES[j]));
    return half * sum;
  };
  const Real w = s / 8;
  Real low = thetaHat, high = thetaHat;
  while (density(low) > std::exp(Real{-60})) low -= 8 * w;
  while (density(high) > std::exp(Real{-60})) high += 8 * w;
  const int panels = static_cast<int>(std::ceil((high - low) / w));
  std::vector<Real> cumulative(panels + 1, 0);
  for (int k = 0; k < panels; ++k)
    cumulative[k + 1] = cumulative[k] + gaussLegendre(low + w * k, low + w * (k + 1));
  const Real total = cumulative[panels];
  const auto quantile = [&](Real probability) {
    const Real target = probability * total;
    int k = 0;
    while (k < panels - 1 && cumulative[k + 1] < target) ++k;
    const Real a = low + w * k;
    return std::exp(bisect(
        [&](Real theta) { return target - cumulative[k] - gaussLegendre(a, theta); }, a, a + w));
  };
  return {quantile(halfAlpha), quantile(1 - halfAlpha)};
}

}  // namespace methods_reference

// The methods' limits of a data set with positives and negatives against the
// independent evaluation: exact where it has at most 1,000 outcomes.
void matchMethods(const DataSet& d, double percent, Accuracy& accuracy) {
  using methods_reference::Real;
  const IntervalRequest request = {{IntervalMethod::Score, IntervalMethod::SkewScore,
                                    IntervalMethod::Exact, IntervalMethod::Jeffreys},
                                   methodLevelOf(percent)};
  const AccurateFigures f = accurateFigures(d, levelOf(percent), {}, &request);
  const Real thetaHat =
      reference::bisect([&d](Real theta) { return reference::score(d, theta); }, -60, 60);
  const Real alpha = (100 - Real{percent}) / 100;
  const Real z = methods_reference::normalUpperQuantile(alpha / 2);
  const auto expectLimits = [&](IntervalMethod method, methods_reference::Limits expected,
                                double bound, const char* lowerName, const char* upperName) {
    const std::optional<MethodLimits>& limits = f.intervals[methodIndex(method)];
    ASSERT_TRUE(limits && limits->lower && limits->upper) << methodName(method);
    accuracy.expect(lowerName, *limits->lower, static_cast<double>(expected.lower), bound);
    accuracy.expect(upperName, *limits->upper, static_cast<double>(expected.upper), bound);
  };
  expectLimits(IntervalMethod::Score,
               methods_reference::scoreLike(d, thetaHat, z,
                                            [](const methods_reference::Moments&) { return 0; }),
               1e-10, "score lower", "score upper");
  const Real c = (z * z - 1) / 6;
  const auto skewed = methods_reference::scoreLike(
      d, thetaHat, z, [c](const methods_reference::Moments& m) { return m.gamma * c; });
  // The correction has no root near the estimate for a few small data sets
  // at 99 %: the method is absent there, as the reference finds no sign change.
  if (f.intervals[methodIndex(IntervalMethod::SkewScore)]->lower)
    expectLimits(IntervalMethod::SkewScore, skewed, 1e-10, "skew-score lower", "skew-score upper");
  double outcomes = 1;
  for (int i = 0; i < d.sizeCount; ++i) outcomes *= d.tested[i] + 1;
  if (outcomes <= 1000)
    expectLimits(IntervalMethod::Exact, methods_reference::exact(d, thetaHat, alpha / 2), 1e-10,
                 "exact lower", "exact upper");
  const Real s = 1 / std::sqrt(reference::information(d, std::exp(thetaHat)));
  expectLimits(IntervalMethod::Jeffreys, methods_reference::jeffreys(d, thetaHat, s, alpha / 2),
               1e-8, "Jeffreys lower", "Jeffreys upper");
}

TEST(AccurateFigures, IntervalMethodsMatchIndependentEvaluationOnGeneratedDataSets) {
  std::mt19937_64 random(20261225);
  Accuracy accuracy;
  int compared = 0;
  for (int k = 0; compared < 200; ++k) {
    SCOPED_TRACE(testing::Message() << "data set " << k);
    const DataSet d = generated(random, k % 2 == 0);
    if (estimateCaseOf(d.sizeCount, d.positive, d.tested) != EstimateCase::Normal) continue;
    matchMethods(d, LEVELS[k % 3], accuracy);
    ++compared;
  }
  // Small series of two to four sizes, whose outcomes the exact limits order.
  std::uniform_int_distribution<int> sizes(2, 4);
  std::uniform_int_distribution<int> samples(2, 6);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0, small = 0; small < 60; ++k) {
    DataSet d;
    d.sizeCount = sizes(random);
    const double density = std::pow(10.0, unit(random) * 2 - 1);
    for (int i = 0; i < d.sizeCount; ++i) {
      d.sampleSize[i] = std::pow(2.0, -i) * (1 + unit(random));
      d.tested[i] = samples(random);
      d.positive[i] = std::binomial_distribution<int>(
          d.tested[i], -std::expm1(-density * d.sampleSize[i]))(random);
    }
    if (estimateCaseOf(d.sizeCount, d.positive, d.tested) != EstimateCase::Normal) continue;
    SCOPED_TRACE(testing::Message() << "small series " << k);
    matchMethods(d, LEVELS[k % 3], accuracy);
    ++small;
  }
  accuracy.report();
}

// Any data set the reader accepts, at the ends of its ranges and beyond
// (sizes down to the least subnormal and up to the greatest double, which the
// reader accepts too), under the perfect test and the most extreme imperfect
// ones: every figure finite or absent, the estimate there exactly in the
// Normal case and, under the perfect test, infinite only without negatives;
// and the interval methods' limits too.
constexpr double EXTREME_LEVELS[] = {0.001, 50, 95, 99.999};
constexpr double BEYOND[] = {5e-324, 2.2250738585072014e-308, 1e308,
                             std::numeric_limits<double>::max()};
// SE, SP: the perfect test; the least sensitivities; the least specificity
// that leaves SE + SP above 1; both just above a half; and ordinary ones.
const Assay EXTREME_TESTS[] = {
    {1, 1},           {5e-324, 1}, {1e-300, 1}, {1, 2.3e-16}, {0.5 + 1.2e-16, 0.5 + 1.2e-16},
    {1, 1 - 1.1e-16}, {0.95, 0.99}};

TEST(AccurateFigures, FiniteOrAbsentAtTheEndsOfTheRanges) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr int MOST = 2147483647;
  for (int k = 0; k < 3000; ++k) {
    DataSet d;
    d.sizeCount = k % 3 == 0 ? MAX_SIZES : 1 + static_cast<int>(unit(random) * 8);
    for (int i = 0; i < d.sizeCount; ++i) {
      d.sampleSize[i] = k % 5 == 4 ? BEYOND[static_cast<int>(unit(random) * 4)]
                                   : std::pow(10.0, unit(random) * 600 - 300);
      d.tested[i] = unit(random) < 0.3 ? MOST : 1 + static_cast<int>(unit(random) * 20);
      const double u = unit(random);
      d.positive[i] = u < 0.3 ? 0 : u < 0.6 ? d.tested[i] : static_cast<int>(u * d.tested[i]);
    }
    const Level level = levelOf(EXTREME_LEVELS[k % 4]);
    const Assay& assay = EXTREME_TESTS[k % std::size(EXTREME_TESTS)];
    ASSERT_TRUE(identifiesDensity(assay));
    const AccurateFigures f = accurateFigures(d, level, assay);
    SCOPED_TRACE(testing::Message() << "data set " << k << ", SE " << assay.sensitivity << " SP "
                                    << assay.specificity);
    EXPECT_EQ(f.lambdaHat.has_value(), f.estimateCase == EstimateCase::Normal);
    if (isPerfect(assay)) {
      EXPECT_EQ(f.estimateCase, estimateCaseOf(d.sizeCount, d.positive, d.tested));
    }
    int index = 0;
    for (const auto& figure : {f.lambdaHat, f.proportion, f.lowerLimit, f.upperLimit,
                               f.proportionLower, f.proportionUpper, f.chiSquared, f.P,
                               f.lambdaAdjusted, f.proportionFirth, f.waldLower, f.waldUpper}) {
      if (figure) {
        EXPECT_TRUE(std::isfinite(*figure)) << "figure " << index;
      }
      ++index;
    }
    EXPECT_TRUE(std::isfinite(f.rarityIndex) && f.rarityIndex >= 0 && f.rarityIndex <= 1);
    if (f.P) {
      EXPECT_TRUE(*f.P >= 0 && *f.P <= 1);
    }
    if (f.lowerLimit && f.upperLimit) {
      EXPECT_LE(*f.lowerLimit, *f.upperLimit);
    }
    if (f.lowerAtZero) {
      EXPECT_TRUE(f.lowerLimit == 0.0 && f.proportionLower == 0.0);
    }
    if (f.upperAtInfinity) {
      EXPECT_TRUE(!f.upperLimit && f.proportionUpper == 1.0);
    }
    // Every method, on one data set in 37: its limits finite and in
    // order, or none with the reason.
    if (k % 37 != 0) continue;
    const IntervalRequest all = {{INTERVAL_METHODS.begin(), INTERVAL_METHODS.end()},
                                 methodLevelOf(level.percent)};
    const AccurateFigures m = accurateFigures(d, level, {}, &all);
    for (const IntervalMethod method : INTERVAL_METHODS) {
      const std::optional<MethodLimits>& limits = m.intervals[methodIndex(method)];
      ASSERT_TRUE(limits.has_value()) << methodName(method);
      EXPECT_EQ(limits->none.has_value(), !limits->lower && !limits->upper) << methodName(method);
      for (const auto& limit : {limits->lower, limits->upper})
        if (limit) {
          EXPECT_TRUE(std::isfinite(*limit) && *limit >= 0) << methodName(method);
        }
      if (limits->lower && limits->upper) {
        EXPECT_LE(*limits->lower, *limits->upper) << methodName(method);
      }
    }
  }
}

// A row whose t overflows its square at the estimate adds nothing to the
// information, rather than leaving it NaN and the Wald limits absent.
TEST(AccurateFigures, RowsFarBeyondTheEstimateKeepTheWaldLimits) {
  const AccurateFigures f = figuresOf(dataSetOf({{1, 5, 10}, {1e300, 3, 3}}), AT_95);
  ASSERT_TRUE(f.waldLower && f.waldUpper);
  const AccurateFigures one = figuresOf(dataSetOf({{1, 5, 10}}), AT_95);
  expectRelative(*f.waldLower, *one.waldLower, 1e-13, "Wald lower");
  expectRelative(*f.waldUpper, *one.waldUpper, 1e-13, "Wald upper");
}

}  // namespace
}  // namespace kvalo
