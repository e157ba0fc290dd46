// The accurate figures of a data set: its estimate, limits and goodness of fit
// solved again in double precision, apart from the classic routines, with the
// further checks peer programs give. Every equation is solved in
// theta = ln lambda and reads the sizes and counts by their logarithms, so
// that no product of a size and lambda overflows before it is needed.
//
// Methods and sources
// - Estimate: lambda-hat is the root of the score U = sum t (r/p - n),
//   t = lambda x and p = 1 - e^-t, which changes sign between ln(R / sum n x)
//   and ln(R / sum (n - r) x). Every root here is bracketed by doubling steps
//   and then solved by the bracketed method of TOMS 748 (Alefeld, Potra and
//   Shi 1995, ACM Transactions on Mathematical Software 21, 327-344;
//   Boost.Math's toms748_solve) until the bracket is at most
//   4 epsilon max(1, |theta|) wide: its midpoint gives lambda to a relative
//   2 epsilon max(1, |theta|), beyond what the rounding of the equation moves.
// - Likelihood-ratio limits: the roots of 2 (ln L(lambda-hat) - ln L) = q, q
//   the chi-squared quantile with one degree of freedom at the level (Boost.Math),
//   the drop formed row by row so that it keeps its digits; the search starts
//   at the Wald limits and never passes the estimate.
// - One-sided limits: without positives the upper limit solves
//   e^(-lambda sum n x) = 1 - CL, in closed form; without negatives the lower
//   limit solves sum n ln p = ln(1 - CL), by TOMS 748.
// - Goodness of fit: Pearson's statistic at lambda-hat, rows fitted at 0 or n
//   left out, and P = Q(df/2, chi^2/2), the regularised upper incomplete gamma
//   function by Boost.Math's gamma_q.
// - Rarity index: the probability of the counts seen over that of the most
//   likely counts m = min(n, floor((n + 1) p)), the log-factorials by
//   Boost.Math's lgamma.
// - Bias-adjusted estimate: lambda-hat - B/(2 I^2) of Salama et al. 1978, with
//   I = sum n x^2 e^-t/p, the expected information, and B = sum n x^3 e^-t/p.
// - Firth's proportion: the penalised-likelihood estimate of p of Hepworth and
//   Biggerstaff 2017, the root of the score with half the derivative of the
//   log of the information about p added, by TOMS 748.
// - Log-scale Wald limits: lambda-hat e^(-/+ z s), z the two-sided normal
//   quantile (Boost.Math) and s = J^(-1/2), J the observed information.
//
// Accuracy measured by accurate_figures_test.cpp against its independent long
// double evaluation (the same equations summed directly and solved by
// bisection, the quantile from erfc, P from the closed forms of Q at
// half-integer arguments), over its 2,000 generated data sets, dilution series
// and seed lots at 90, 95 and 99 %, of which 1,167 have positives and
// negatives; GCC 12, glibc, x86-64:
//
//   figure                     bound asserted   largest relative error measured
//   lambda-hat                 1e-12            3.3e-15
//   proportion                 1e-12            2.4e-15
//   lower, upper limit         1e-10            4.1e-15, 3.5e-15
//   lower, upper proportion    1e-10            4.1e-15, 2.3e-15
//   chi-squared                1e-10 (1)        1.5e-14 (1,099 data sets of two rows or more)
//   P                          1e-12            7.8e-16 (1,099; P at least 2.2e-308)
//   rarity index               1e-11            2.6e-13 (2)
//   bias-adjusted estimate     1e-12            3.4e-15
//   Firth's proportion         1e-12            2.1e-15 (285 of them 1: no root)
//   Wald lower, upper          1e-12            4.4e-15, 3.5e-15
//
//   (1) relative to chi^2 + 0.01, the assertion's absolute floor being 1e-12
//   (2) the difference of log-factorials up to ln 200!, about 863, keeps their
//       rounding
//
// The one-sided limits and the one-row figures are checked against their
// closed forms (to 1e-15 and 1e-12). The table is printed by
//   build/kvalo_tests --gtest_filter=AccurateFigures.MatchIndependentEvaluationOnGeneratedDataSets
// and recorded as that test's properties (--gtest_output=xml).

#include "estimation/accurate_figures.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "estimation/accurate_solving.h"
#include "estimation/likelihood.h"

namespace kvalo {

namespace {

using namespace accurate;  // the solvers' rows, sums and root finder

// Weights proportional to a = n t^2 e^-t / p at theta, over the rows: the
// shares of the expected information. Formed relative to the row of least t,
// so that they exist where every e^-t underflows. Returns ln sum a.
double informationWeights(const Rows& rows, double theta, double weights[]) {
  int least = 0;
  for (int i = 1; i < rows.K; ++i)
    if (rows.lnX[i] < rows.lnX[least]) least = i;
  const double lnTLeast = theta + rows.lnX[least];
  const double tLeast = std::exp(lnTLeast);
  double keys[MAX_SIZES] = {};
  for (int i = 0; i < rows.K; ++i) {
    const double lnT = theta + rows.lnX[i];
    // t - tLeast: by expm1 where tLeast is large, where it matters.
    double beyondLeast = 0;
    if (lnT != lnTLeast)
      beyondLeast = tLeast < 1 ? std::exp(lnT) - tLeast : tLeast * std::expm1(lnT - lnTLeast);
    keys[i] = rows.lnN[i] + 2 * lnT - lnProbabilityPositive(lnT) - beyondLeast;
  }
  const double total = logSumExp(keys, rows.K);
  for (int i = 0; i < rows.K; ++i) weights[i] = std::exp(keys[i] - total);
  return total - tLeast;
}

// The two-sided normal quantile z and the chi-squared(1) quantile q at
// 1 - alpha; a run has one level, so they are kept for the next data set.
struct Quantiles {
  double alpha = -1;
  double z = 0;
  double q = 0;
};

const Quantiles& quantilesAt(double alpha) {
  thread_local Quantiles last;
  if (last.alpha != alpha) {
    last.alpha = alpha;
    last.z = bm::quantile(bm::complement(bm::normal_distribution<double, Quiet>(), alpha / 2));
    last.q = bm::quantile(bm::complement(bm::chi_squared_distribution<double, Quiet>(1), alpha));
  }
  return last;
}

// The maximum-likelihood ln lambda of a data set with positives and
// negatives: the root of the score, which changes sign between
// ln(R / sum n x) and ln(R / sum (n - r) x).
double maximumLikelihoodTheta(const Rows& rows) {
  double lnNegX[MAX_SIZES] = {};
  double positives = 0;
  for (int i = 0; i < rows.K; ++i) {
    positives += rows.r[i];
    const int negatives = rows.n[i] - rows.r[i];
    lnNegX[i] = negatives > 0 ? std::log(static_cast<double>(negatives)) + rows.lnX[i]
                              : -std::numeric_limits<double>::infinity();
  }
  // cppcheck-suppress invalidFunctionArg ; the data set has a positive
  const double lnR = std::log(positives);
  const double low = lnR - lnExposure(rows);
  const double high = lnR - logSumExp(lnNegX, rows.K);
  const auto scoreAt = [&rows](double theta) { return score(rows, theta); };
  return findRoot(scoreAt, (low + high) / 2, std::max(1.0, (high - low) / 2), false)
      .value_or((low + high) / 2);
}

// What the limits take from the curvature at the estimate: the observed
// information J, the standard error s of ln lambda-hat, the two quantiles at
// the level, and the step the searches begin with, z s where that is a
// positive number.
struct Curvature {
  double J;
  double s;
  double z;
  double q;
  double step;
};

Curvature curvatureAt(const Rows& rows, double thetaHat, const Tail& tail) {
  const double J = information(rows, thetaHat);
  const double s = J > 0 ? 1 / std::sqrt(J) : 1;
  const Quantiles& quantiles = quantilesAt(tail.alpha);
  const double z = quantiles.z;
  const double step = std::isfinite(z * s) && z * s > 0 ? z * s : 1;
  return {J, s, z, quantiles.q, step};
}

// A lower and an upper limit in lambda units, each absent where it is no
// finite double.
struct Limits {
  std::optional<double> lower, upper;
};

Limits limitsOf(std::optional<double> lowerTheta, std::optional<double> upperTheta) {
  return {lowerTheta ? finite(std::exp(*lowerTheta)) : std::nullopt,
          upperTheta ? finite(std::exp(*upperTheta)) : std::nullopt};
}

// The likelihood-ratio limits: where twice the drop of the log-likelihood
// from its top reaches q. They lie near the Wald limits thetaHat -/+ z s: the
// search starts there with a small step, so that the bracket is tight, and
// never passes the estimate, where the drop is 0.
Limits likelihoodRatioLimits(const Rows& rows, double thetaHat, const Curvature& curvature) {
  const double q = curvature.q;
  const double step = curvature.step;
  const auto dropBeyond = [&rows, thetaHat, q](double theta) {
    return finiteOr(2 * likelihoodDrop(rows, thetaHat, theta) - q,
                    std::numeric_limits<double>::max() / 4);
  };
  // Below the estimate, q - 2 drop rises through 0 at the lower limit.
  const auto dropBelow = [&dropBeyond](double theta) { return -dropBeyond(theta); };
  return limitsOf(findRoot(dropBelow, thetaHat - step, step / 8, true, THETA_MIN, thetaHat),
                  findRoot(dropBeyond, thetaHat + step, step / 8, true, thetaHat, THETA_MAX));
}

// Without positives the estimate is 0 and the upper limit solves
// e^(-lambda sum n x) = 1 - CL; without negatives the estimate is infinite and
// the lower limit solves L(lambda) = prod p^n = 1 - CL: the report's one-sided
// limits at the full level.
Limits oneSidedLimits(const Rows& rows, const Tail& tail, bool zero) {
  if (zero) return {std::nullopt, finite(std::exp(std::log(tail.minusLn) - lnExposure(rows)))};
  const double lnAlpha = -tail.minusLn;
  const auto equation = [&rows, lnAlpha](double theta) {
    double lnL = 0;
    for (int i = 0; i < rows.K; ++i) lnL += rows.n[i] * lnProbabilityPositive(theta + rows.lnX[i]);
    return lnL - lnAlpha;
  };
  return limitsOf(findRoot(equation, -rows.lnX[rows.K - 1], 1, true), std::nullopt);
}

struct GoodnessOfFit {
  double chiSquared;
  double P;
};

// Every fitted value 0 or n: the fit of a one-sided data set is exact.
constexpr GoodnessOfFit EXACT_FIT = {0, 1};

// Pearson's statistic at lambda, rows whose fitted value is 0 or n left out as
// in the report, and its upper tail.
GoodnessOfFit goodnessOfFit(const Rows& rows, double theta, int degreesOfFreedom) {
  double chiSquared = 0;
  for (int i = 0; i < rows.K; ++i) {
    const double t = unitsPerSample(theta + rows.lnX[i]);
    const double p = probabilityPositive(t);
    const double fitted = rows.n[i] * p;
    if (fitted == 0 || fitted == rows.n[i]) continue;
    const double d = residual(rows.r[i], rows.n[i], t, p);
    chiSquared += d * d / (fitted * std::exp(-t));
  }
  chiSquared = std::min(chiSquared, std::numeric_limits<double>::max());
  const double P = bm::gamma_q(degreesOfFreedom / 2.0, chiSquared / 2, Quiet());
  return {chiSquared, std::isnan(P) ? 0.0 : std::clamp(P, 0.0, 1.0)};
}

// lambda-hat - B/(2 I^2), with B and I written in t = lambda x so that no
// power of a size overflows: I = sum a / lambda^2 and B = sum a t / lambda^3,
// so B/(2 I^2) = lambda (sum w t) / (2 sum a).
std::optional<double> biasAdjusted(const Rows& rows, double thetaHat) {
  double weights[MAX_SIZES] = {};
  const double lnSumA = informationWeights(rows, thetaHat, weights);
  double meanT = 0;
  for (int i = 0; i < rows.K; ++i) meanT += weights[i] * unitsPerSample(thetaHat + rows.lnX[i]);
  // cppcheck-suppress invalidFunctionArg ; K >= 1, so the sum has its terms
  const double ratio = std::exp(std::log(meanT) - lnSumA) / 2;
  return finite(std::exp(thetaHat) * (1 - ratio));
}

// Firth's penalised estimate of the proportion: the root in theta of
// U + (lambda - sum w t)/2, which is the estimating equation multiplied by
// lambda; 0 or 1 where it has no root inside the bounds.
double firthProportion(const Rows& rows, double thetaStart, double step) {
  const auto equation = [&rows](double theta) {
    double weights[MAX_SIZES] = {};
    informationWeights(rows, theta, weights);
    double meanSize = 0;  // sum w m
    for (int i = 0; i < rows.K; ++i) meanSize += weights[i] * rows.x[i];
    const double lambda = unitsPerSample(theta);
    const double penalty = lambda * (1 - meanSize) / 2;
    return finiteOr(score(rows, theta) + penalty, std::numeric_limits<double>::max() / 4);
  };
  const std::optional<double> theta = findRoot(equation, thetaStart, step, false);
  if (theta) return probabilityPositive(std::exp(*theta));
  // No root: the equation keeps one sign, positive towards p = 1.
  return equation(THETA_MAX) > 0 ? 1.0 : 0.0;
}

// The log-scale Wald limits thetaHat -/+ z s, none without a positive
// information or a finite quantile.
Limits waldLimits(double thetaHat, const Curvature& curvature) {
  if (!(curvature.J > 0 && std::isfinite(curvature.z))) return {};
  const double zs = curvature.z * curvature.s;
  return {finite(std::exp(thetaHat - zs)), finite(std::exp(thetaHat + zs))};
}

void setEstimate(AccurateFigures& figures, double thetaHat) {
  const double lambdaHat = std::min(std::exp(thetaHat), std::numeric_limits<double>::max());
  figures.lambdaHat = lambdaHat;
  figures.proportion = probabilityPositive(lambdaHat);
}

void setLimits(AccurateFigures& figures, const Limits& limits) {
  figures.lowerLimit = limits.lower;
  figures.upperLimit = limits.upper;
  if (limits.lower) figures.proportionLower = probabilityPositive(*limits.lower);
  if (limits.upper) figures.proportionUpper = probabilityPositive(*limits.upper);
}

void setGoodnessOfFit(AccurateFigures& figures, const GoodnessOfFit& fit) {
  figures.chiSquared = fit.chiSquared;
  figures.P = fit.P;
}

void setWaldLimits(AccurateFigures& figures, const Limits& limits) {
  figures.waldLower = limits.lower;
  figures.waldUpper = limits.upper;
}

// The log-scale Wald limits as an interval method: none without positives
// or negatives, nor where the information gives none.
MethodLimits waldMethodLimits(const AccurateFigures& figures, EstimateCase estimateCase) {
  if (estimateCase == EstimateCase::ZeroEstimate) return {{}, {}, NoLimits::WithoutPositives};
  if (estimateCase == EstimateCase::InfiniteEstimate) return {{}, {}, NoLimits::WithoutNegatives};
  if (!figures.waldLower || !figures.waldUpper) return {{}, {}, NoLimits::NoSolution};
  return {figures.waldLower, figures.waldUpper, std::nullopt};
}

// The limits of each method asked, and of no other.
void setIntervals(AccurateFigures& figures, const DataSet& dataSet, EstimateCase estimateCase,
                  std::optional<double> thetaHat, const IntervalRequest& methods) {
  for (const IntervalMethod method : methods.methods) {
    std::optional<MethodLimits>& limits = figures.intervals[methodIndex(method)];
    if (limits) continue;
    switch (method) {
      case IntervalMethod::Score:
        limits = scoreLimits(dataSet, estimateCase, thetaHat, methods.level);
        break;
      case IntervalMethod::SkewScore:
        limits = skewScoreLimits(dataSet, estimateCase, thetaHat, methods.level);
        break;
      case IntervalMethod::Wald:
        limits = waldMethodLimits(figures, estimateCase);
        break;
      case IntervalMethod::Exact:
        limits = exactLimits(dataSet, estimateCase, thetaHat, methods.level);
        break;
      case IntervalMethod::Jeffreys:
        limits = jeffreysLimits(dataSet, estimateCase, thetaHat, methods.level);
        break;
    }
  }
}

// A data set without positives (zero) or without negatives: one limit, an
// exact fit and the most likely counts; the bias-adjusted estimate is 0
// without positives and none without negatives, where Firth's proportion
// still has its root.
AccurateFigures oneSidedFigures(const Rows& rows, const Tail& tail, bool zero) {
  AccurateFigures figures;
  setLimits(figures, oneSidedLimits(rows, tail, zero));
  if (rows.K > 1) setGoodnessOfFit(figures, EXACT_FIT);
  figures.rarityIndex = 1;
  if (zero) figures.lambdaAdjusted = 0;
  figures.proportionFirth = firthProportion(rows, -rows.lnX[0], 1);
  return figures;
}

// The mode of the binomial distribution of n samples positive with
// probability P each: the most likely number positive.
int mostLikelyCount(int n, double P) {
  return static_cast<int>(std::min<double>(n, std::floor((n + 1.0) * P)));
}

}  // namespace

void mostLikelyOutcome(const DataSet& dataSet, double lambda, int positive[]) {
  const Rows rows = rowsOf(dataSet);
  const double theta = std::log(lambda);
  for (int i = 0; i < rows.K; ++i)
    positive[i] =
        mostLikelyCount(rows.n[i], probabilityPositive(unitsPerSample(theta + rows.lnX[i])));
}

double rarityIndex(const DataSet& dataSet, double lambda) {
  const Rows rows = rowsOf(dataSet);
  const double theta = std::log(lambda);
  double lnRatio = 0;  // ln prod Bin(y) - ln prod Bin(m)
  for (int i = 0; i < rows.K; ++i) {
    const double lnT = theta + rows.lnX[i];
    const double t = unitsPerSample(lnT);
    const double P = probabilityPositive(t);
    const int n = rows.n[i];
    const int y = rows.r[i];
    const int m = mostLikelyCount(n, P);
    if (y == m) continue;
    const auto lnFactorial = [](int k) { return bm::lgamma(k + 1.0, Quiet()); };
    lnRatio += lnFactorial(m) + lnFactorial(n - m) - lnFactorial(y) - lnFactorial(n - y) +
               (y - m) * (lnProbabilityPositive(lnT) + t);  // (y - m) ln(P / (1 - P))
  }
  if (std::isnan(lnRatio)) return 0;
  return std::clamp(std::exp(lnRatio), 0.0, 1.0);
}

AccurateFigures accurateFigures(const DataSet& dataSet, EstimateCase estimateCase,
                                const Level& level, const IntervalRequest* methods) {
  const Rows rows = rowsOf(dataSet);
  const Tail tail = tailOf(level.percent);
  if (estimateCase != EstimateCase::Normal) {
    AccurateFigures figures =
        oneSidedFigures(rows, tail, estimateCase == EstimateCase::ZeroEstimate);
    if (methods != nullptr) setIntervals(figures, dataSet, estimateCase, std::nullopt, *methods);
    return figures;
  }

  AccurateFigures figures;
  const double thetaHat = maximumLikelihoodTheta(rows);
  const Curvature curvature = curvatureAt(rows, thetaHat, tail);
  setEstimate(figures, thetaHat);
  setLimits(figures, likelihoodRatioLimits(rows, thetaHat, curvature));
  if (rows.K > 1) setGoodnessOfFit(figures, goodnessOfFit(rows, thetaHat, rows.K - 1));
  figures.rarityIndex = rarityIndex(dataSet, std::exp(thetaHat));
  figures.lambdaAdjusted = biasAdjusted(rows, thetaHat);
  // Firth's root lies within a fraction of a standard error of the estimate.
  figures.proportionFirth = firthProportion(rows, thetaHat, curvature.step / 4);
  setWaldLimits(figures, waldLimits(thetaHat, curvature));
  if (methods != nullptr) setIntervals(figures, dataSet, estimateCase, thetaHat, *methods);
  return figures;
}

}  // namespace kvalo
