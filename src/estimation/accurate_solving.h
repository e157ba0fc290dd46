#pragma once
// What the accurate figures and the interval methods solve with: the data set
// read by the logarithms of its sizes, under the test its samples went through
// (a perfect one, or the imperfect test's model P = SE - (SE + SP - 1) e^-t),
// its likelihood and information in theta = ln lambda formed so that they
// keep their digits and never overflow, and the bracketed root finder every
// figure is solved by (steps to a change of sign, then TOMS 748 of Alefeld,
// Potra and Shi 1995, Boost.Math's toms748_solve, to 4 epsilon
// max(1, |theta|)). Nothing here raises a fault: a figure that cannot be
// formed is NaN or infinite, and the callers leave it out.

#include <algorithm>
#include <boost/math/policies/policy.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "data_set.h"

namespace kvalo::accurate {

namespace bm = boost::math;

/// No Boost.Math error may throw or stop the run: a figure that cannot be
/// formed comes back as NaN or infinity and is left out. Doubles are
/// evaluated as doubles: long double would cost time for digits no figure keeps.
using Quiet =
    bm::policies::policy<bm::policies::promote_double<false>,
                         bm::policies::domain_error<bm::policies::ignore_error>,
                         bm::policies::pole_error<bm::policies::ignore_error>,
                         bm::policies::overflow_error<bm::policies::ignore_error>,
                         bm::policies::underflow_error<bm::policies::ignore_error>,
                         bm::policies::evaluation_error<bm::policies::ignore_error>,
                         bm::policies::rounding_error<bm::policies::ignore_error>,
                         bm::policies::indeterminate_result_error<bm::policies::ignore_error>>;

/// Every root is searched for in ln lambda within these bounds: beyond them
/// lambda itself is no double (e^-800 is 0, e^800 infinite), whatever the sizes.
constexpr double THETA_MIN = -800;
constexpr double THETA_MAX = 800;
/// t = lambda x is held at most at this: a row's terms then stay finite when
/// summed over 50 rows of 2^31 samples, and a row this far out decides every
/// sign it takes part in long before.
constexpr double T_CAP = 1e290;
/// The search widens its step by doubling; 64 steps span the whole bound.
constexpr int BRACKET_STEPS = 64;
/// TOMS 748 needs about 10 evaluations on these smooth functions; the cap only
/// guarantees an end.
constexpr std::uintmax_t SOLVER_ITERATIONS = 200;

/// A root finder's function value kept within +-bound; NaN, which no row's
/// terms give, is taken for a value far from the root.
inline double finiteOr(double value, double bound) {
  if (std::isnan(value)) return bound;
  return std::clamp(value, -bound, bound);
}

/// The value where it is a finite double, else none.
inline std::optional<double> finite(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

constexpr double LN2 = 0.69314718055994530942;
constexpr double INF = std::numeric_limits<double>::infinity();
/// A root finder's function value is kept within this, beyond any row's terms.
constexpr double FAR_FROM_ROOT = std::numeric_limits<double>::max() / 4;

/// The test as the likelihood reads it: P = FP + D p and 1 - P = FN + D q,
/// with p = 1 - e^-t and q = e^-t, each a sum of positive terms that keeps
/// its digits. The perfect test has FP = FN = 0 and D = 1, and every formula
/// then reduces, operation for operation, to the perfect test's own.
struct Model {
  double SE = 1;
  double SP = 1;
  double fp = 0;  // 1 - SP: P at t = 0
  double fn = 0;  // 1 - SE: 1 - P as t grows without bound
  double D = 1;   // SE + SP - 1, formed as SE - (1 - SP)
  double lnD = 0;
  double tHalf = LN2;  // where P = 1/2, at which the residual changes form
  bool perfect = true;
};

/// The model of a test, which must tell the density (SE > 1 - SP).
Model modelOf(const Assay& assay);

/// The data set as the solvers read it: sizes by their logarithms, so that no
/// product of a size and lambda overflows before it is needed, and the test.
struct Rows {
  int K = 0;
  const int* r = nullptr;
  const int* n = nullptr;
  const double* x = nullptr;
  double lnX[MAX_SIZES] = {};
  double lnN[MAX_SIZES] = {};
  Model model;
};

/// The rows of a data set under a test, the perfect one unless named; the
/// data set must outlive them.
Rows rowsOf(const DataSet& dataSet, const Assay& assay = {});

/// t = e^lnT, held at most at T_CAP.
inline double unitsPerSample(double lnT) { return std::min(std::exp(lnT), T_CAP); }

/// ln(1 - e^-t) from ln t: p ~ t below any double, log1p where p nears 1.
double lnProbabilityPositive(double lnT);

/// The same from the t = unitsPerSample(lnT) a caller holds.
double lnProbabilityPositiveOf(double lnT, double t);

/// ln P from ln t and t = unitsPerSample(lnT); with FP = 0, P = D p.
double lnPositiveOf(const Model& m, double lnT, double t);

/// ln(1 - P) from t = unitsPerSample(lnT); with FN = 0, 1 - P = D e^-t.
double lnNegativeOf(const Model& m, double t);

/// r - n P without the cancellation of n P against r - n where P nears 1.
double residual(const Model& m, int r, int n, double t, double p);

/// Row i's share of the score dlnL/dtheta, D t q (r - n P)/(P (1 - P)): for
/// the perfect test (t/p)(r - n p), so that it keeps its digits where p nears 1.
double rowScore(const Model& m, int r, int n, double t);

/// The score dlnL/dtheta at theta.
double score(const Rows& rows, double theta);

/// The observed information -d2lnL/dtheta2 at theta.
double information(const Rows& rows, double theta);

/// ln of the perfect test's expected information about theta,
/// sum n t^2 e^-t / p, formed from logarithms so that it exists where every
/// e^-t underflows; the rows' terms' logarithms go to lnTerms when given. (The
/// interval methods that take it are defined for the perfect test alone.)
double lnExpectedInformation(const Rows& rows, double theta, double lnTerms[] = nullptr);

/// What the likelihood's drop from thetaRef reads of thetaRef, row by row:
/// formed once for every theta a search tries.
struct DropReference {
  double thetaRef = 0;
  double lnTRef[MAX_SIZES] = {};
  double tRef[MAX_SIZES] = {};
  double qRef[MAX_SIZES] = {};    // e^-tRef
  double lnPRef[MAX_SIZES] = {};  // ln P at thetaRef
  double lnQRef[MAX_SIZES] = {};  // ln(1 - P) at thetaRef
};

/// The reference of the drops from thetaRef.
DropReference dropReferenceOf(const Rows& rows, double thetaRef);

/// lnL(thetaRef) - lnL(theta), row by row so that the drop keeps its digits
/// where both log-likelihoods are large and nearly equal.
double likelihoodDrop(const Rows& rows, const DropReference& reference, double theta);

/// The same from thetaRef itself, for a single drop.
double likelihoodDrop(const Rows& rows, double thetaRef, double theta);

/// lnL(theta) - lnL at lambda = 0, where P = FP: infinite where the
/// likelihood at 0 is 0 (FP = 0 and a positive sample).
double dropToZero(const Rows& rows, double theta);

/// lnL(theta) - lnL as lambda grows without bound, where P = SE: infinite
/// where that likelihood is 0 (FN = 0 and a negative sample).
double dropToInfinity(const Rows& rows, double theta);

/// ln of sum e^v_i; -infinity for no terms or only -infinity.
double logSumExp(const double* v, int count);

/// ln sum n x, the exposure of the data set.
double lnExposure(const Rows& rows);

/// 1 - level/100, and -ln of it, each without cancellation.
struct Tail {
  double alpha;    // 1 - CL
  double minusLn;  // -ln(1 - CL)
};

/// The tail of a level in percent.
Tail tailOf(double percent);

/// An interval with a change of sign of f.
struct Bracket {
  double a, b, fa, fb;  // a < b, fa and fb of opposite signs (or one of them 0)
};

/// Steps from theta0 in the direction of the root of f, doubling the step
/// after the first evenSteps, until f changes sign; none when a bound comes
/// first. Increasing: f rises through its root. The search stays within
/// [low, high].
template <class F>
std::optional<Bracket> bracketRoot(F f, double theta0, double step, bool increasing,
                                   double low = THETA_MIN, double high = THETA_MAX,
                                   int evenSteps = 0) {
  double near = std::clamp(theta0, low, high);
  double fNear = f(near);
  if (fNear == 0) return Bracket{near, near, 0, 0};
  const double direction = (fNear < 0) == increasing ? 1 : -1;
  for (int k = 0; k < BRACKET_STEPS; ++k) {
    const double far = std::clamp(near + direction * step, low, high);
    const double fFar = f(far);
    if ((fFar < 0) != (fNear < 0) || fFar == 0) {
      if (far < near) return Bracket{far, near, fFar, fNear};
      return Bracket{near, far, fNear, fFar};
    }
    if (far == low || far == high) return std::nullopt;
    near = far;
    fNear = fFar;
    if (k >= evenSteps) step *= 2;
  }
  return std::nullopt;
}

/// The root of f within the bracket, to the last bits of theta.
template <class F>
double solve(F f, const Bracket& bracket) {
  if (bracket.fa == 0) return bracket.a;
  if (bracket.fb == 0) return bracket.b;
  std::uintmax_t iterations = SOLVER_ITERATIONS;
  const auto tolerance = [](double a, double b) {
    return std::abs(b - a) <=
           4 * std::numeric_limits<double>::epsilon() * std::max({1.0, std::abs(a), std::abs(b)});
  };
  const std::pair<double, double> root = bm::tools::toms748_solve(
      f, bracket.a, bracket.b, bracket.fa, bracket.fb, tolerance, iterations, Quiet());
  return root.first + (root.second - root.first) / 2;
}

/// The root of f found from theta0 as bracketRoot searches; none without a
/// change of sign within [low, high].
template <class F>
std::optional<double> findRoot(F f, double theta0, double step, bool increasing,
                               double low = THETA_MIN, double high = THETA_MAX, int evenSteps = 0) {
  const std::optional<Bracket> bracket =
      bracketRoot(f, theta0, step, increasing, low, high, evenSteps);
  if (!bracket) return std::nullopt;
  return finite(solve(f, *bracket));
}

}  // namespace kvalo::accurate
