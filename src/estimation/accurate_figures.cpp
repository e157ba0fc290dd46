// The accurate figures of a data set: its estimate, limits and goodness of fit
// solved again in double precision, apart from the classic routines, with the
// further checks peer programs give, under the perfect test or an imperfect
// one. Every equation is solved in theta = ln lambda and reads the sizes and
// counts by their logarithms, so that no product of a size and lambda
// overflows before it is needed.
//
// The model: a sample of t = lambda x units on average is positive with
// P = SE - (SE + SP - 1) e^-t (the perfect test: SE = SP = 1, P = 1 - e^-t),
// formed as P = FP + D p and 1 - P = FN + D q, p = 1 - e^-t, q = e^-t,
// FP = 1 - SP, FN = 1 - SE, D = SE - FP, sums of positive terms that keep
// their digits. With FP = FN = 0 and D = 1 every formula reduces, operation
// for operation, to the perfect test's, so that its figures keep their bits.
//
// Methods and sources
// - Estimate, perfect test: lambda-hat is the root of the score
//   U = sum t (r/p - n), which changes sign between ln(R / sum n x) and
//   ln(R / sum (n - r) x). Every root here is bracketed by steps that double
//   and then solved by the bracketed method of TOMS 748 (Alefeld, Potra and
//   Shi 1995, ACM Transactions on Mathematical Software 21, 327-344;
//   Boost.Math's toms748_solve) until the bracket is at most
//   4 epsilon max(1, |theta|) wide: its midpoint gives lambda to a relative
//   2 epsilon max(1, |theta|), beyond what the rounding of the equation moves.
// - Estimate, imperfect test: the maximum of lnL over 0 <= lambda <= infinity.
//   A row alone is highest where P equals its fraction f = r/n; one with
//   f <= FP falls throughout, one with f >= SE rises throughout, so every
//   fraction at or below FP puts the maximum at 0, every one at or above SE
//   at infinity. Otherwise: with SE = 1 lnL is concave in lambda and has one
//   peak, where U = sum D t q (r - n P)/(P (1 - P)) changes sign; with
//   SE < 1 it need not have one, and U is scanned in steps of 0.5 in theta
//   over the rows' own peaks (and on, where a row falls or rises throughout,
//   until every row is nearly linear, t < 1e-3, or saturated, t > 40), every
//   change of sign from + to - solved, and beyond the scan the one peak
//   each end can hold. The highest peak is compared with lnL at 0 and at
//   infinity, which win a tie: the case is decided there. Two peaks within
//   one step of the scan can be taken for one.
// - Likelihood-ratio limits: the roots of 2 (ln L(lambda-hat) - ln L) = q, q
//   the chi-squared quantile with one degree of freedom at the level (Boost.Math),
//   the drop formed row by row so that it keeps its digits; the search starts
//   at the Wald limits and never passes the estimate. Under an imperfect
//   test lnL at 0 (P = FP) or at infinity (P = SE) is finite: where it stays
//   within q/2 of the top the interval reaches that end; where other peaks
//   do, each limit lies beyond the outermost of them.
// - One-sided limits: perfect test, without positives the upper limit solves
//   e^(-lambda sum n x) = 1 - CL, in closed form; without negatives the lower
//   limit solves sum n ln p = ln(1 - CL), by TOMS 748. An imperfect test's
//   estimate at an end has the one limit where lnL has fallen by -ln(1 - CL)
//   from that end (none where it never falls that far).
// - Goodness of fit: Pearson's statistic sum (r - n P)^2 / (n P (1 - P)) at
//   lambda-hat (at the end, for an estimate there), rows fitted at 0 or n
//   left out, and P = Q(df/2, chi^2/2), the regularised upper incomplete
//   gamma function by Boost.Math's gamma_q.
// - Rarity index: the probability of the counts seen over that of the most
//   likely counts m = min(n, floor((n + 1) P)), the log-factorials by
//   Boost.Math's lgamma.
// - Bias-adjusted estimate: lambda-hat less the first-order bias of Cox and
//   Snell (1968), B/(2 I^2) with I = sum n P'^2/(P (1 - P)), the expected
//   information, and B = -sum n P' P''/(P (1 - P)) (derivatives in lambda),
//   for the perfect test the adjustment of Salama et al. 1978.
// - Firth's proportion: the root of Firth's (1993) modified score U - I b
//   for p, b the first-order bias of p-hat, for the perfect test the
//   estimate of Hepworth and Biggerstaff 2017, by TOMS 748; under an
//   imperfect test the root next to the estimate.
// - Log-scale Wald limits: lambda-hat e^(-/+ z s), z the two-sided normal
//   quantile (Boost.Math) and s = J^(-1/2), J the observed information.
//
// Accuracy measured by accurate_figures_test.cpp against its independent long
// double evaluation (the same equations written directly and solved by
// bisection, the maximum under an imperfect test from a grid of step 0.1
// and bisection, the quantile from erfc, P from the closed forms of Q at
// half-integer arguments); GCC 12, glibc, x86-64.
//
// Perfect test: 2,000 generated data sets, dilution series and seed lots at
// 90, 95 and 99 %, of which 1,167 have positives and negatives:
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
// Imperfect tests: 1,500 data sets of the same sizes drawn from the model at
// random SE in [0.55, 1] and SP in [0.6, 1] (a perfect SE or SP among them),
// 1,423 with a finite estimate, 28 at 0, 49 at infinity, 204 intervals that
// reach an end:
//
//   figure                     bound asserted   largest relative error measured
//   lambda-hat, proportion     1e-12            4.3e-15, 4.5e-15
//   lower, upper limit         1e-10            2.4e-12, 8.1e-15 (3)
//   lower, upper proportion    1e-10            2.4e-12, 8.2e-15
//   fitted values n P          1e-12            4.2e-15
//   chi-squared                1e-10 (1)        1.3e-14
//   P                          1e-12            1.1e-15
//   rarity index               1e-11            3.8e-13 (2)
//   bias-adjusted estimate     1e-12            4.0e-13
//   Firth's proportion         1e-12            5.5e-15
//   Wald lower, upper          1e-10            2.7e-12, 2.7e-12 (4)
//
//   (1) relative to chi^2 + 0.01, the assertion's absolute floor being 1e-12
//   (2) the difference of log-factorials up to ln 200!, about 863, keeps their
//       rounding
//   (3) the one-sided limits of the estimates at an end among them
//   (4) where the likelihood is nearly flat, z s is large and carries the
//       rounding of J into the limit z s times over
//
// The one-sided limits and the one-row figures are checked against their
// closed forms (to 1e-15 and 1e-12), under an imperfect test too. The tables
// are printed by
//   build/kvalo_tests
//   --gtest_filter='AccurateFigures*.MatchIndependentEvaluationOnGeneratedDataSets'
// and recorded as those tests' properties (--gtest_output=xml).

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
#include <vector>

#include "estimation/accurate_solving.h"
#include "estimation/estimate.h"
#include "estimation/likelihood.h"

namespace kvalo {

namespace {

using namespace accurate;  // the solvers' rows, sums and root finder

// Under an imperfect test the score is scanned for its peaks in steps of this
// in ln lambda, over at most MAX_CELLS steps; beyond the rows' own peaks the
// scan reaches until the largest size holds T_LOW units a sample and the
// smallest T_HIGH: below, every row is nearly linear in lambda; above, every
// e^-t is below 5e-18.
constexpr double SCAN_STEP = 0.5;
constexpr int MAX_CELLS = 400;
constexpr double T_LOW = 1e-3;
constexpr double T_HIGH = 40;
// Firth's root under an imperfect test is searched for in steps of at most
// this, FIRTH_EVEN_STEPS of them before the step grows.
constexpr double FIRTH_STEP = 0.25;
constexpr int FIRTH_EVEN_STEPS = 16;
// e^t is formed directly below this t, and from ln(1 - P) + t above.
constexpr double EXP_SAFE = 700;

// ln(P/p) = ln(D + FP/p) and ln((1 - P)/q) = ln(D + FN e^t): what an
// imperfect test changes in a row's share of the information, from ln t and
// t = unitsPerSample(lnT).
double lnPositiveOverPerfect(const Model& m, double lnT, double t) {
  if (m.fp == 0) return m.lnD;
  const double p = probabilityPositive(t);
  if (p >= m.fp) return std::log(m.D + m.fp / p);
  return lnPositiveOf(m, lnT, t) - lnProbabilityPositiveOf(lnT, t);
}

double lnNegativeOverPerfect(const Model& m, double t) {
  if (m.fn == 0) return m.lnD;
  if (t < EXP_SAFE) return std::log(m.D + m.fn * std::exp(t));
  return lnNegativeOf(m, t) + t;
}

// Weights proportional to a = n t^2 P'^2/(P (1 - P)) at theta, P' = dP/dt,
// over the rows: the shares of the expected information, for the perfect
// test n t^2 e^-t / p. Formed relative to the row of least t, so that they
// exist where every e^-t underflows. Returns ln sum a; each row's t goes to
// units when given, for the caller's other sums at theta.
double informationWeights(const Rows& rows, double theta, double weights[],
                          double units[] = nullptr) {
  const Model& m = rows.model;
  int least = 0;
  for (int i = 1; i < rows.K; ++i)
    if (rows.lnX[i] < rows.lnX[least]) least = i;
  const double lnTLeast = theta + rows.lnX[least];
  const double tLeast = std::exp(lnTLeast);
  double keys[MAX_SIZES] = {};
  for (int i = 0; i < rows.K; ++i) {
    const double lnT = theta + rows.lnX[i];
    const double e = std::exp(lnT);
    const double t = std::min(e, T_CAP);  // unitsPerSample(lnT)
    if (units != nullptr) units[i] = t;
    // t - tLeast: by expm1 where tLeast is large, where it matters.
    double beyondLeast = 0;
    if (lnT != lnTLeast)
      beyondLeast = tLeast < 1 ? e - tLeast : tLeast * std::expm1(lnT - lnTLeast);
    keys[i] = rows.lnN[i] + 2 * lnT - lnProbabilityPositiveOf(lnT, t) - beyondLeast;
    // a = (perfect a) D^2 (p/P)(q/(1 - P))
    if (!m.perfect)
      keys[i] += 2 * m.lnD - lnPositiveOverPerfect(m, lnT, t) - lnNegativeOverPerfect(m, t);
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
// negatives under the perfect test: the root of the score, which changes
// sign between ln(R / sum n x) and ln(R / sum (n - r) x).
double maximumLikelihoodTheta(const Rows& rows) {
  double lnNegX[MAX_SIZES] = {};
  double positives = 0;
  for (int i = 0; i < rows.K; ++i) {
    positives += rows.r[i];
    const int negatives = rows.n[i] - rows.r[i];
    lnNegX[i] = negatives > 0 ? std::log(static_cast<double>(negatives)) + rows.lnX[i] : -INF;
  }
  // cppcheck-suppress invalidFunctionArg ; the data set has a positive
  const double lnR = std::log(positives);
  const double low = lnR - lnExposure(rows);
  const double high = lnR - logSumExp(lnNegX, rows.K);
  const auto scoreAt = [&rows](double theta) { return score(rows, theta); };
  return findRoot(scoreAt, (low + high) / 2, std::max(1.0, (high - low) / 2), false)
      .value_or((low + high) / 2);
}

// Where the likelihood is highest: at lambda = 0, at a finite lambda (theta
// its logarithm) or as lambda grows without bound; and every peak found,
// lowest theta first, since under an imperfect test the limits lie beyond
// the outermost peaks that reach within the level's drop of the top.
struct Maximum {
  EstimateCase estimateCase = EstimateCase::Normal;
  double theta = 0;
  std::vector<double> peaks;
};

// The peaks of the likelihood under an imperfect test with false negatives,
// which need not be one: every + to - change of sign of the score on a scan in
// steps of SCAN_STEP, each solved within its step, and beyond the scan's ends
// the one peak each can still hold. The scan covers the rows' own peaks, which
// bound every peak where no row falls (rises) throughout; where one does, it
// reaches on until every row is nearly linear in lambda (saturated).
std::vector<double> peaksOf(const Rows& rows, double lowest, double highest, bool someFall,
                            bool someRise) {
  double lnXMin = rows.lnX[0];
  double lnXMax = rows.lnX[0];
  for (int i = 1; i < rows.K; ++i) {
    lnXMin = std::min(lnXMin, rows.lnX[i]);
    lnXMax = std::max(lnXMax, rows.lnX[i]);
  }
  double low = lowest;
  double high = highest;
  if (someFall) low = std::min(low, std::log(T_LOW) - lnXMax);
  if (someRise) high = std::max(high, std::log(T_HIGH) - lnXMin);
  low = std::clamp(low - SCAN_STEP, THETA_MIN, THETA_MAX);
  high = std::clamp(high + SCAN_STEP, low, THETA_MAX);
  const int cells = std::clamp(static_cast<int>(std::ceil((high - low) / SCAN_STEP)), 1, MAX_CELLS);
  const double step = (high - low) / cells;

  const auto scoreAt = [&rows](double theta) { return score(rows, theta); };
  std::vector<double> peaks;
  const auto keep = [&peaks](std::optional<double> peak) {
    if (peak) peaks.push_back(*peak);
  };
  const double foot = low;
  const double top = high;
  double previous = foot;
  double previousScore = scoreAt(foot);
  // Falling at the scan's foot: a peak further down, if the score rises again there.
  // NOLINTNEXTLINE(readability-suspicious-call-argument): from the foot down to the bound
  if (previousScore < 0) keep(findRoot(scoreAt, foot, SCAN_STEP, false, THETA_MIN, foot));
  for (int k = 1; k <= cells; ++k) {
    const double theta = k == cells ? top : foot + k * step;
    const double U = scoreAt(theta);
    if (previousScore > 0 && U <= 0)
      keep(finite(solve(scoreAt, {previous, theta, previousScore, U})));
    previous = theta;
    previousScore = U;
  }
  // Rising at the scan's top: a peak further up, or the likelihood rises to its limit.
  // NOLINTNEXTLINE(readability-suspicious-call-argument): from the top up to the bound
  if (previousScore > 0) keep(findRoot(scoreAt, top, SCAN_STEP, false, top, THETA_MAX));
  return peaks;
}

// The maximum of the likelihood under an imperfect test. A row alone is
// highest where P equals its fraction f = r/n: at t = -ln(1 - (f - FP)/D)
// for FP < f < SE; a row with f <= FP falls throughout, one with f >= SE
// rises throughout. So every fraction at or below FP puts the maximum at 0,
// every one at or above SE at infinity; otherwise the highest peak is
// compared with the likelihood at both ends. Without false negatives (SE = 1)
// lnL is concave in lambda: its one peak, if any, is where the score changes sign.
Maximum imperfectMaximum(const Rows& rows) {
  const Model& m = rows.model;
  bool everyRowFalls = true;
  bool everyRowRises = true;
  bool someFall = false;
  bool someRise = false;
  double lowest = INF;
  double highest = -INF;
  for (int i = 0; i < rows.K; ++i) {
    const int r = rows.r[i];
    const int n = rows.n[i];
    const double excess = r - n * m.fp;  // n (f - FP)
    if (excess <= 0) {
      someFall = true;
      everyRowRises = false;
      continue;
    }
    everyRowFalls = false;
    if (r >= n * m.SE) {
      someRise = true;
      continue;
    }
    everyRowRises = false;
    const double peak = std::log(-std::log1p(-excess / n / m.D)) - rows.lnX[i];
    lowest = std::min(lowest, peak);
    highest = std::max(highest, peak);
  }
  Maximum maximum;
  if (everyRowFalls || everyRowRises) {
    maximum.estimateCase =
        everyRowFalls ? EstimateCase::ZeroEstimate : EstimateCase::InfiniteEstimate;
    return maximum;
  }

  if (m.fn == 0) {
    const double start = lowest <= highest ? (lowest + highest) / 2 : -rows.lnX[0];
    const std::optional<double> peak =
        findRoot([&rows](double theta) { return score(rows, theta); }, start, SCAN_STEP, false);
    if (peak) maximum.peaks.push_back(*peak);
  } else {
    maximum.peaks = peaksOf(rows, lowest, highest, someFall, someRise);
  }
  std::optional<double> top;
  for (const double peak : maximum.peaks)
    if (!top || likelihoodDrop(rows, *top, peak) < 0) top = peak;
  // The ends, against the top. An end as high wins: where e^-t underflows the
  // score is 0 and the likelihood flat, and a root found there is no peak.
  const bool zeroHigher = !top || dropToZero(rows, *top) <= 0;
  const bool infinityHigher = !top || dropToInfinity(rows, *top) <= 0;
  if (!zeroHigher && !infinityHigher) {
    maximum.theta = *top;
  } else if (zeroHigher && infinityHigher) {
    maximum.estimateCase =
        dropToZero(rows, INF) > 0 ? EstimateCase::InfiniteEstimate : EstimateCase::ZeroEstimate;
  } else {
    maximum.estimateCase = zeroHigher ? EstimateCase::ZeroEstimate : EstimateCase::InfiniteEstimate;
  }
  return maximum;
}

// The lowest and the highest of the peaks whose likelihood lies within drop
// of the top, where drop(peak) is lnL(top) - lnL(peak); from to otherwise.
struct Reach {
  double lowest;
  double highest;
};

template <class Drop>
Reach reachOf(const std::vector<double>& peaks, double from, double c, Drop drop) {
  Reach reach = {from, from};
  bool found = false;
  for (const double peak : peaks) {
    if (!(drop(peak) <= c)) continue;
    reach.lowest = found ? std::min(reach.lowest, peak) : peak;
    reach.highest = found ? std::max(reach.highest, peak) : peak;
    found = true;
  }
  return reach;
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
// finite double; under an imperfect test the interval can reach an end.
struct Limits {
  std::optional<double> lower, upper;
  bool lowerAtZero = false;      // lower = 0
  bool upperAtInfinity = false;  // upper absent
};

Limits limitsOf(std::optional<double> lowerTheta, std::optional<double> upperTheta) {
  return {lowerTheta ? finite(std::exp(*lowerTheta)) : std::nullopt,
          upperTheta ? finite(std::exp(*upperTheta)) : std::nullopt};
}

constexpr Limits AT_ZERO = {0.0, std::nullopt, true, false};
constexpr Limits AT_INFINITY = {std::nullopt, std::nullopt, false, true};

// The likelihood-ratio limits: where twice the drop of the log-likelihood
// from its top reaches q. They lie near the Wald limits thetaHat -/+ z s: the
// search starts there with a small step, so that the bracket is tight, and
// never passes the estimate, where the drop is 0. Under an imperfect test the
// likelihood at lambda = 0 or at infinity may stay within q/2 of its top: the
// interval then reaches that end; and where it has other peaks within q/2 of
// the top, each limit lies beyond the outermost of them.
Limits likelihoodRatioLimits(const Rows& rows, const DropReference& fromTop,
                             const Curvature& curvature, const Reach& reach) {
  const double thetaHat = fromTop.thetaRef;
  const double q = curvature.q;
  const double step = curvature.step;
  const auto dropBeyond = [&rows, &fromTop, q](double theta) {
    return finiteOr(2 * likelihoodDrop(rows, fromTop, theta) - q, FAR_FROM_ROOT);
  };
  // Below the estimate, q - 2 drop rises through 0 at the lower limit.
  const auto dropBelow = [&dropBeyond](double theta) { return -dropBeyond(theta); };
  const bool perfect = rows.model.perfect;
  const bool toZero = !perfect && 2 * dropToZero(rows, thetaHat) <= q;
  const bool toInfinity = !perfect && 2 * dropToInfinity(rows, thetaHat) <= q;
  // Each search starts beyond the outermost peak within q/2 of the top: the
  // estimate itself where it is the only one.
  const double reachDown = reach.lowest;
  const double reachUp = reach.highest;
  Limits limits = limitsOf(
      toZero ? std::nullopt
             : findRoot(dropBelow, reachDown - step, step / 8, true, THETA_MIN, reachDown),
      toInfinity ? std::nullopt
                 : findRoot(dropBeyond, reachUp + step, step / 8, true, reachUp, THETA_MAX));
  if (toZero) {
    limits.lower = 0.0;
    limits.lowerAtZero = true;
  }
  limits.upperAtInfinity = toInfinity;
  return limits;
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

// The one limit of an estimate at an end under an imperfect test, where the
// log-likelihood has fallen by -ln(1 - CL) from the end, as the perfect
// test's one-sided limits are: beyond every peak that stays within that fall,
// and none where the likelihood never falls that far.
Limits imperfectOneSidedLimits(const Rows& rows, const Tail& tail, bool zero,
                               const std::vector<double>& peaks) {
  const double c = tail.minusLn;
  if (zero) {
    if (-dropToZero(rows, INF) <= c) return AT_INFINITY;  // lnL(0) - lnL(infinity)
    // lnL(0) - lnL rises through c above 0.
    const auto equation = [&rows, c](double theta) {
      return finiteOr(-dropToZero(rows, theta) - c, FAR_FROM_ROOT);
    };
    const double start = std::log(c) - lnExposure(rows);
    const Reach reach =
        reachOf(peaks, start, c, [&rows](double peak) { return -dropToZero(rows, peak); });
    return limitsOf(std::nullopt, findRoot(equation, reach.highest, 1, true));
  }
  if (-dropToInfinity(rows, -INF) <= c) return AT_ZERO;  // lnL(infinity) - lnL(0)
  const auto equation = [&rows, c](double theta) {
    return finiteOr(-dropToInfinity(rows, theta) - c, FAR_FROM_ROOT);
  };
  const Reach reach = reachOf(peaks, -rows.lnX[rows.K - 1], c,
                              [&rows](double peak) { return -dropToInfinity(rows, peak); });
  return limitsOf(findRoot(equation, reach.lowest, 1, false), std::nullopt);
}

struct GoodnessOfFit {
  double chiSquared;
  double P;
};

// Every fitted value 0 or n: the fit of a one-sided data set is exact.
constexpr GoodnessOfFit EXACT_FIT = {0, 1};

// The fitted numbers positive n P at theta (-infinity: lambda = 0, infinity:
// lambda without bound).
void fittedAt(const Rows& rows, double theta, double fitted[]) {
  const Model& m = rows.model;
  for (int i = 0; i < rows.K; ++i)
    fitted[i] = rows.n[i] * (m.fp + m.D * probabilityPositive(unitsPerSample(theta + rows.lnX[i])));
}

// Pearson's statistic at lambda, rows whose fitted value is 0 or n left out as
// in the report, and its upper tail.
GoodnessOfFit goodnessOfFit(const Rows& rows, double theta, int degreesOfFreedom) {
  const Model& m = rows.model;
  double chiSquared = 0;
  for (int i = 0; i < rows.K; ++i) {
    const double t = unitsPerSample(theta + rows.lnX[i]);
    const double p = probabilityPositive(t);
    const double fitted = rows.n[i] * (m.fp + m.D * p);
    if (fitted == 0 || fitted == rows.n[i]) continue;
    const double d = residual(m, rows.r[i], rows.n[i], t, p);
    chiSquared += d * d / (fitted * (m.fn + m.D * std::exp(-t)));
  }
  chiSquared = std::min(chiSquared, std::numeric_limits<double>::max());
  const double P = bm::gamma_q(degreesOfFreedom / 2.0, chiSquared / 2, Quiet());
  return {chiSquared, std::isnan(P) ? 0.0 : std::clamp(P, 0.0, 1.0)};
}

// ln k! by Boost.Math's lgamma; those of the counts most data sets have are
// kept, as each index takes four of them per row.
constexpr int KEPT_FACTORIALS = 1024;

double lnFactorial(int k) {
  const auto lnGamma = [](int j) { return bm::lgamma(j + 1.0, Quiet()); };
  if (k >= KEPT_FACTORIALS) return lnGamma(k);
  static const std::vector<double> kept = [&lnGamma] {
    std::vector<double> values(KEPT_FACTORIALS);
    for (int j = 0; j < KEPT_FACTORIALS; ++j) values[j] = lnGamma(j);
    return values;
  }();
  return kept[static_cast<std::size_t>(k)];
}

// The mode of the binomial distribution of n samples positive with
// probability P each: the most likely number positive.
int mostLikelyCount(int n, double P) {
  return static_cast<int>(std::min<double>(n, std::floor((n + 1.0) * P)));
}

// The probability of the counts seen over that of the most likely counts
// m = min(n, floor((n + 1) P)) in each row, at theta, rows independent.
double rarityAt(const Rows& rows, double theta) {
  const Model& model = rows.model;
  double lnRatio = 0;  // ln prod Bin(y) - ln prod Bin(m)
  for (int i = 0; i < rows.K; ++i) {
    const double lnT = theta + rows.lnX[i];
    const double t = unitsPerSample(lnT);
    const double P = model.fp + model.D * probabilityPositive(t);
    const int n = rows.n[i];
    const int y = rows.r[i];
    const int m = mostLikelyCount(n, P);
    if (y == m) continue;
    lnRatio +=
        lnFactorial(m) + lnFactorial(n - m) - lnFactorial(y) - lnFactorial(n - y) +
        (y - m) * (lnPositiveOf(model, lnT, t) - lnNegativeOf(model, t));  // (y - m) ln(P/(1 - P))
  }
  if (std::isnan(lnRatio)) return 0;
  return std::clamp(std::exp(lnRatio), 0.0, 1.0);
}

// lambda-hat less its first-order bias B/(2 I^2) (Cox and Snell 1968), with
// I = sum n P'^2/(P (1 - P)), the expected information, and
// B = -sum n P' P''/(P (1 - P)), P' and P'' the derivatives in lambda; for the
// perfect test B = sum n x^3 e^-t/p, the adjustment of Salama et al. 1978.
// Written in t = lambda x so that no power of a size overflows: I = sum a / lambda^2
// and B = sum a t / lambda^3, so B/(2 I^2) = lambda (sum w t) / (2 sum a).
std::optional<double> biasAdjusted(const Rows& rows, double thetaHat) {
  double weights[MAX_SIZES] = {};
  double units[MAX_SIZES] = {};
  const double lnSumA = informationWeights(rows, thetaHat, weights, units);
  double meanT = 0;
  for (int i = 0; i < rows.K; ++i) meanT += weights[i] * units[i];
  // cppcheck-suppress invalidFunctionArg ; K >= 1, so the sum has its terms
  const double ratio = std::exp(std::log(meanT) - lnSumA) / 2;
  return finite(std::exp(thetaHat) * (1 - ratio));
}

// Firth's penalised estimate of the proportion: the root of his modified
// score U - I b in p, b the first-order bias of p-hat, which is, multiplied by
// lambda, U + (lambda - sum w t)/2 in theta, the w the shares of the
// information; 0 or 1 where it has no root inside the bounds. For the perfect
// test it is the estimate of Hepworth and Biggerstaff 2017. Under an imperfect
// test the equation can have several roots: the search walks from the start
// in even steps first, so that it takes the one next to it.
double firthProportion(const Rows& rows, double thetaStart, double step) {
  const auto equation = [&rows](double theta) {
    double weights[MAX_SIZES] = {};
    double units[MAX_SIZES] = {};
    informationWeights(rows, theta, weights, units);
    double meanSize = 0;  // sum w m
    for (int i = 0; i < rows.K; ++i) meanSize += weights[i] * rows.x[i];
    const double lambda = unitsPerSample(theta);
    const double penalty = lambda * (1 - meanSize) / 2;
    // The perfect test's score from the same t, as score() forms it; an
    // imperfect test's score forms its t from lambda.
    double U = 0;
    if (rows.model.perfect) {
      for (int i = 0; i < rows.K; ++i) U += rowScore(rows.model, rows.r[i], rows.n[i], units[i]);
    } else {
      U = score(rows, theta);
    }
    return finiteOr(U + penalty, FAR_FROM_ROOT);
  };
  const bool perfect = rows.model.perfect;
  const std::optional<double> theta =
      findRoot(equation, thetaStart, perfect ? step : std::min(step, FIRTH_STEP), false, THETA_MIN,
               THETA_MAX, perfect ? 0 : FIRTH_EVEN_STEPS);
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

// The estimate's lambda, held at the largest double.
double lambdaOf(double thetaHat) {
  return std::min(std::exp(thetaHat), std::numeric_limits<double>::max());
}

// Where the likelihood is highest under the rows' test: from the counts and
// the score's root for a perfect one.
Maximum maximumOf(const Rows& rows) {
  if (!rows.model.perfect) return imperfectMaximum(rows);
  Maximum maximum;
  maximum.estimateCase = estimateCaseOf(rows.K, rows.r, rows.n);
  if (maximum.estimateCase == EstimateCase::Normal) maximum.theta = maximumLikelihoodTheta(rows);
  return maximum;
}

void setEstimate(AccurateFigures& figures, double thetaHat) {
  const double lambdaHat = lambdaOf(thetaHat);
  figures.lambdaHat = lambdaHat;
  figures.proportion = probabilityPositive(lambdaHat);
}

void setLimits(AccurateFigures& figures, const Limits& limits) {
  figures.lowerLimit = limits.lower;
  figures.upperLimit = limits.upper;
  figures.lowerAtZero = limits.lowerAtZero;
  figures.upperAtInfinity = limits.upperAtInfinity;
  if (limits.lower) figures.proportionLower = probabilityPositive(*limits.lower);
  if (limits.upper) figures.proportionUpper = probabilityPositive(*limits.upper);
  if (limits.upperAtInfinity) figures.proportionUpper = 1.0;
}

void setGoodnessOfFit(AccurateFigures& figures, const GoodnessOfFit& fit) {
  figures.chiSquared = fit.chiSquared;
  figures.P = fit.P;
}

void setWaldLimits(AccurateFigures& figures, const Limits& limits) {
  figures.waldLower = limits.lower;
  figures.waldUpper = limits.upper;
}

// A data set without positives (zero) or without negatives under the perfect
// test: one limit, an exact fit and the most likely counts; the
// bias-adjusted estimate is 0 without positives and none without negatives,
// where Firth's proportion still has its root.
AccurateFigures oneSidedFigures(const Rows& rows, const Tail& tail, bool zero) {
  AccurateFigures figures;
  setLimits(figures, oneSidedLimits(rows, tail, zero));
  if (rows.K > 1) setGoodnessOfFit(figures, EXACT_FIT);
  figures.rarityIndex = 1;
  if (zero) figures.lambdaAdjusted = 0;
  figures.proportionFirth = firthProportion(rows, -rows.lnX[0], 1);
  return figures;
}

// An estimate at an end under an imperfect test: its one limit, and the fit
// and the rarity index at that end, where P = FP or SE.
AccurateFigures imperfectOneSidedFigures(const Rows& rows, const Tail& tail, bool zero,
                                         const std::vector<double>& peaks) {
  AccurateFigures figures;
  setLimits(figures, imperfectOneSidedLimits(rows, tail, zero, peaks));
  const double end = zero ? -INF : INF;
  if (rows.K > 1) setGoodnessOfFit(figures, goodnessOfFit(rows, end, rows.K - 1));
  figures.rarityIndex = rarityAt(rows, end);
  if (zero) figures.lambdaAdjusted = 0;
  figures.proportionFirth = firthProportion(rows, -rows.lnX[0], 1);
  return figures;
}

// The figures of an estimate at an end: 0 (zero) or infinity.
AccurateFigures endFigures(const Rows& rows, const Tail& tail, bool zero,
                           const std::vector<double>& peaks, double fitted[]) {
  AccurateFigures figures = rows.model.perfect ? oneSidedFigures(rows, tail, zero)
                                               : imperfectOneSidedFigures(rows, tail, zero, peaks);
  figures.estimateCase = zero ? EstimateCase::ZeroEstimate : EstimateCase::InfiniteEstimate;
  if (fitted) fittedAt(rows, zero ? -INF : INF, fitted);
  return figures;
}

// The log-scale Wald limits as an interval method: none without positives
// or negatives, nor where the information gives none.
MethodLimits waldMethodLimits(const AccurateFigures& figures, EstimateCase estimateCase) {
  if (estimateCase == EstimateCase::ZeroEstimate) return {{}, {}, NoLimits::WithoutPositives};
  if (estimateCase == EstimateCase::InfiniteEstimate) return {{}, {}, NoLimits::WithoutNegatives};
  if (!figures.waldLower || !figures.waldUpper) return {{}, {}, NoLimits::NoSolution};
  return {figures.waldLower, figures.waldUpper, std::nullopt};
}

// The limits of each method asked, and of no other. Under an imperfect test
// only the Wald limits are defined beside the likelihood ratio's (the
// command line refuses the others there): the others are left out.
void setIntervals(AccurateFigures& figures, const DataSet& dataSet, EstimateCase estimateCase,
                  std::optional<double> thetaHat, const IntervalRequest& methods, bool perfect) {
  for (const IntervalMethod method : methods.methods) {
    std::optional<MethodLimits>& limits = figures.intervals[methodIndex(method)];
    if (limits || (!perfect && method != IntervalMethod::Wald)) continue;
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

}  // namespace

AccurateFigures accurateFigures(const DataSet& dataSet, const Level& level, const Assay& assay,
                                const IntervalRequest* methods, double fitted[]) {
  const Rows rows = rowsOf(dataSet, assay);
  const Tail tail = tailOf(level.percent);
  const Maximum maximum = maximumOf(rows);
  const bool perfect = rows.model.perfect;
  if (maximum.estimateCase != EstimateCase::Normal) {
    AccurateFigures figures = endFigures(
        rows, tail, maximum.estimateCase == EstimateCase::ZeroEstimate, maximum.peaks, fitted);
    if (methods != nullptr)
      setIntervals(figures, dataSet, maximum.estimateCase, std::nullopt, *methods, perfect);
    return figures;
  }

  AccurateFigures figures;
  const double thetaHat = maximum.theta;
  const Curvature curvature = curvatureAt(rows, thetaHat, tail);
  const DropReference fromTop = dropReferenceOf(rows, thetaHat);
  const Reach reach = reachOf(maximum.peaks, thetaHat, curvature.q / 2,
                              [&](double theta) { return likelihoodDrop(rows, fromTop, theta); });
  setEstimate(figures, thetaHat);
  setLimits(figures, likelihoodRatioLimits(rows, fromTop, curvature, reach));
  if (rows.K > 1) setGoodnessOfFit(figures, goodnessOfFit(rows, thetaHat, rows.K - 1));
  if (fitted) fittedAt(rows, thetaHat, fitted);
  // The index is a figure at the lambda-hat the outputs show.
  figures.rarityIndex = rarityAt(rows, std::log(*figures.lambdaHat));
  figures.lambdaAdjusted = biasAdjusted(rows, thetaHat);
  // Firth's root lies within a fraction of a standard error of the estimate.
  figures.proportionFirth = firthProportion(rows, thetaHat, curvature.step / 4);
  setWaldLimits(figures, waldLimits(thetaHat, curvature));
  if (methods != nullptr)
    setIntervals(figures, dataSet, EstimateCase::Normal, thetaHat, *methods, perfect);
  return figures;
}

std::optional<double> accurateEstimate(const DataSet& dataSet, const Assay& assay) {
  const Maximum maximum = maximumOf(rowsOf(dataSet, assay));
  if (maximum.estimateCase != EstimateCase::Normal) return std::nullopt;
  return lambdaOf(maximum.theta);
}

double expectedInformation(const DataSet& dataSet, const Assay& assay, double lambda) {
  const Model m = modelOf(assay);
  double I = 0;
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    const double x = dataSet.sampleSize[i];
    const double t = lambda * x;
    const double q = std::exp(-t);
    const double slope = m.D * x * q;  // dP/dlambda
    I += dataSet.tested[i] * slope * slope /
         ((m.fp + m.D * probabilityPositive(t)) * (m.fn + m.D * q));
  }
  return I;
}

// At P as the rarity index forms it, so that the two agree on every row.
void mostLikelyOutcome(const DataSet& dataSet, double lambda, int positive[]) {
  const Rows rows = rowsOf(dataSet, {});
  const double theta = std::log(lambda);
  for (int i = 0; i < rows.K; ++i)
    positive[i] =
        mostLikelyCount(rows.n[i], probabilityPositive(unitsPerSample(theta + rows.lnX[i])));
}

}  // namespace kvalo
