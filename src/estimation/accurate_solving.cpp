// The accurate solvers' rows, likelihood and information in theta = ln lambda,
// under the perfect test or an imperfect test's P = FP + D p,
// 1 - P = FN + D q. Each sum is formed so that its terms keep their digits:
// r - n P from 1 - P where P nears 1, the information's two sums in their
// series form for small t (with FP = 0: lnL is then a perfect test's plus
// (n - r) ln(1 + FN (e^t - 1))), the likelihood's drop row by row and to
// either end of lambda from the ratios of the P and the 1 - P, and every
// exponential of a large t taken from logarithms. Accuracy: a few units in
// the last place of each row's term.

#include "estimation/accurate_solving.h"

#include "estimation/likelihood.h"

namespace kvalo::accurate {

namespace {

// Below this t the information takes its series form.
constexpr double SMALL_T = 1e-3;
}  // namespace

Model modelOf(const Assay& assay) {
  Model m;
  if (isPerfect(assay)) return m;
  m.perfect = false;
  m.SE = assay.sensitivity;
  m.SP = assay.specificity;
  m.fp = 1 - m.SP;
  m.fn = 1 - m.SE;
  m.D = m.SE - m.fp;
  m.lnD = std::log(m.D);
  // P = SE - D q is 1/2 at q = (SE - 1/2)/D, which lies in (0, 1] only for
  // SE > 1/2 and FP <= 1/2.
  if (m.fp >= 0.5) {
    m.tHalf = 0;
  } else if (m.SE <= 0.5) {
    m.tHalf = INF;
  } else {
    m.tHalf = std::log(m.D / (m.SE - 0.5));
  }
  return m;
}

Rows rowsOf(const DataSet& dataSet, const Assay& assay) {
  Rows rows;
  rows.K = dataSet.sizeCount;
  rows.r = dataSet.positive;
  rows.n = dataSet.tested;
  rows.x = dataSet.sampleSize;
  for (int i = 0; i < rows.K; ++i) {
    rows.lnX[i] = std::log(dataSet.sampleSize[i]);
    rows.lnN[i] = std::log(static_cast<double>(dataSet.tested[i]));
  }
  rows.model = modelOf(assay);
  return rows;
}

double lnProbabilityPositiveOf(double lnT, double t) {
  if (lnT < -20) return lnT - t / 2;  // ln p = ln t - t/2 + t^2/24 ...
  if (t < LN2) return std::log(probabilityPositive(t));
  return std::log1p(-std::exp(-t));
}

double lnProbabilityPositive(double lnT) {
  return lnProbabilityPositiveOf(lnT, unitsPerSample(lnT));
}

double lnPositiveOf(const Model& m, double lnT, double t) {
  if (m.fp == 0) return m.lnD + lnProbabilityPositiveOf(lnT, t);
  return std::log(m.fp + m.D * probabilityPositive(t));
}

double lnNegativeOf(const Model& m, double t) {
  if (m.fn == 0) return m.lnD - t;
  const double P = m.fp + m.D * probabilityPositive(t);
  if (P < 0.5) return std::log1p(-P);
  return std::log(m.fn + m.D * std::exp(-t));
}

double residual(const Model& m, int r, int n, double t, double p) {
  if (t < m.tHalf) return (r - n * m.fp) - n * (m.D * p);
  return (r - n) + n * (m.fn + m.D * std::exp(-t));
}

namespace {

// p = 1 - e^-t and q = e^-t of a row under an imperfect test, from one
// exponential: the smaller of the two as it comes, the other as 1 less it.
// (The perfect test keeps its own forms, operation for operation.)
struct Units {
  double t, p, q;
};

Units unitsOf(double t) {
  if (t < LN2) {
    const double p = probabilityPositive(t);
    return {t, p, 1 - p};
  }
  const double q = std::exp(-t);
  return {t, 1 - q, q};
}

// The t of every row at theta under an imperfect test: lambda x from one
// exponential where lambda is a normal double, else from ln t.
constexpr double LAMBDA_DIRECT_MIN = 1e-300;
constexpr double LAMBDA_DIRECT_MAX = 1e300;

double unitsAt(const Rows& rows, double lambda, double theta, int i) {
  if (lambda > LAMBDA_DIRECT_MIN && lambda < LAMBDA_DIRECT_MAX)
    return std::min(lambda * rows.x[i], T_CAP);
  return unitsPerSample(theta + rows.lnX[i]);
}

// Row i's share of the score dlnL/dtheta under an imperfect test,
// D t q (r - n P)/(P (1 - P)), formed without a 0/0 where q underflows or D
// is tiny: with FP = 0, P = D p; with FN = 0, 1 - P = D q.
double imperfectRowScore(const Model& m, int r, int n, const Units& u) {
  if (u.t == 0) return m.fp == 0 ? r : 0;  // the limits as t -> 0
  const double P = m.fp + m.D * u.p;
  const double Q = m.fn + m.D * u.q;
  const double rMinusNP = u.t < m.tHalf ? (r - n * m.fp) - n * (m.D * u.p) : (r - n) + n * Q;
  if (m.fp == 0) return (u.t / u.p) * rMinusNP * (u.q / Q);
  const double negativeShare = m.fn == 0 ? 1 : m.D * u.q / Q;
  return u.t * rMinusNP * negativeShare / P;
}

}  // namespace

double rowScore(const Model& m, int r, int n, double t) {
  if (!m.perfect) return imperfectRowScore(m, r, n, unitsOf(t));
  if (t == 0) return r;  // the limit as t -> 0
  const double p = probabilityPositive(t);
  return (t / p) * residual(m, r, n, t, p);
}

double score(const Rows& rows, double theta) {
  double U = 0;
  if (!rows.model.perfect) {
    const double lambda = std::exp(theta);
    for (int i = 0; i < rows.K; ++i)
      U += imperfectRowScore(rows.model, rows.r[i], rows.n[i],
                             unitsOf(unitsAt(rows, lambda, theta, i)));
    return U;
  }
  for (int i = 0; i < rows.K; ++i)
    U += rowScore(rows.model, rows.r[i], rows.n[i], unitsPerSample(theta + rows.lnX[i]));
  return U;
}

namespace {

// Row i's share of the observed information -d2lnL/dtheta2: A - U, with
// A = D t^2 q (r SE / P^2 - (n - r) FN / (1 - P)^2), which for the perfect
// test is r (t/p)^2 e^-t. There, for small t, the two cancel, and
// n t - r (t/p)(p - t e^-t)/p keeps the digits instead; with FP = 0 the same
// holds, as lnL is then a perfect test's lnL plus (n - r) ln(1 + FN (e^t - 1)),
// whose part is taken away.
double rowInformation(const Model& m, int r, int n, double t) {
  if (t == 0) return 0;
  const double p = probabilityPositive(t);
  const double tOverP = t / p;
  if (t < SMALL_T && m.fp == 0) {
    // p - t e^-t = t^2/2 - t^3/3 + t^4/8 - t^5/30 + t^6/144 ...
    const double c = t * t * (0.5 + t * (-1.0 / 3 + t * (0.125 + t * (-1.0 / 30 + t / 144))));
    double J = n * t - r * tOverP * (c / p);
    if (m.fn > 0 && n > r) {
      const double q = std::exp(-t);
      const double Q = m.fn + m.D * q;
      J -= (n - r) * m.fn * t * (Q + m.D * t * q) / (Q * Q);
    }
    return J;
  }
  const double q = std::exp(-t);
  // Where q is 0 the term is 0, though (t/p)^2 may overflow.
  double positives = q == 0 ? 0 : r * tOverP * tOverP * q;
  if (!m.perfect) {
    const double share = p / (m.fp + m.D * p);
    positives *= m.SE * m.D * share * share;
  }
  double J = positives - rowScore(m, r, n, t);
  if (m.fn > 0 && n > r) {
    const double Q = m.fn + m.D * q;
    J -= (n - r) * m.D * m.fn * t * (t * q) / (Q * Q);
  }
  return J;
}

}  // namespace

double information(const Rows& rows, double theta) {
  double J = 0;
  const double lambda = rows.model.perfect ? 0 : std::exp(theta);
  for (int i = 0; i < rows.K; ++i) {
    const double t =
        rows.model.perfect ? unitsPerSample(theta + rows.lnX[i]) : unitsAt(rows, lambda, theta, i);
    J += rowInformation(rows.model, rows.r[i], rows.n[i], t);
  }
  return J;
}

double lnExpectedInformation(const Rows& rows, double theta, double lnTerms[]) {
  double terms[MAX_SIZES] = {};
  for (int i = 0; i < rows.K; ++i) {
    const double lnT = theta + rows.lnX[i];
    terms[i] = rows.lnN[i] + 2 * lnT - unitsPerSample(lnT) - lnProbabilityPositive(lnT);
    if (lnTerms != nullptr) lnTerms[i] = terms[i];
  }
  return logSumExp(terms, rows.K);
}

DropReference dropReferenceOf(const Rows& rows, double thetaRef) {
  DropReference reference;
  reference.thetaRef = thetaRef;
  for (int i = 0; i < rows.K; ++i) {
    const double lnTRef = thetaRef + rows.lnX[i];
    const double tRef = unitsPerSample(lnTRef);
    reference.lnTRef[i] = lnTRef;
    reference.tRef[i] = tRef;
    reference.qRef[i] = std::exp(-tRef);
    reference.lnPRef[i] = lnPositiveOf(rows.model, lnTRef, tRef);
    reference.lnQRef[i] = lnNegativeOf(rows.model, tRef);
  }
  return reference;
}

double likelihoodDrop(const Rows& rows, const DropReference& reference, double theta) {
  const Model& m = rows.model;
  const double delta = theta - reference.thetaRef;
  const bool farDelta = std::abs(delta) > 0.5;
  const double growth = std::expm1(delta);  // tRef/t - 1, the same for every row
  double drop = 0;
  for (int i = 0; i < rows.K; ++i) {
    const double lnTRef = reference.lnTRef[i];
    const double lnT = theta + rows.lnX[i];
    const double tRef = reference.tRef[i];
    const double t = unitsPerSample(lnT);
    const bool capped = tRef == T_CAP || t == T_CAP;
    const bool far = farDelta || capped;
    const double tRefMinusT = capped ? tRef - t : -tRef * growth;
    // pRef - p = e^-t - e^-tRef, formed from the smaller exponential so that
    // it neither cancels nor overflows.
    const auto difference = [&] {
      const double u = -tRefMinusT;  // t - tRef
      return u > 0 ? reference.qRef[i] * std::expm1(-u) : -std::exp(-t) * std::expm1(u);
    };
    // ln PRef - ln P; with FP = 0 the ratio is a perfect test's pRef/p.
    const auto lnPRatio = [&] {
      if (far) return reference.lnPRef[i] - lnPositiveOf(m, lnT, t);
      if (m.fp == 0 && lnTRef < -30) return -delta - tRefMinusT / 2;
      const double p = probabilityPositive(t);
      return std::log1p(m.D * difference() / (m.fp + m.D * p));
    };
    // ln(1 - PRef) - ln(1 - P); with FN = 0 the ratio is e^(t - tRef).
    const auto lnQRatio = [&] {
      if (m.fn == 0) return -tRefMinusT;
      if (far) return reference.lnQRef[i] - lnNegativeOf(m, t);
      return std::log1p(-m.D * difference() / (m.fn + m.D * std::exp(-t)));
    };
    if (rows.r[i] > 0) drop += rows.r[i] * lnPRatio();
    if (rows.n[i] > rows.r[i]) drop += (rows.n[i] - rows.r[i]) * lnQRatio();
  }
  return drop;
}

double likelihoodDrop(const Rows& rows, double thetaRef, double theta) {
  return likelihoodDrop(rows, dropReferenceOf(rows, thetaRef), theta);
}

namespace {

// The two ends of lambda: 0, where P = FP and 1 - P = SP, and infinity, where
// P = SE and 1 - P = FN.
enum class End { Zero, Infinity };

// lnL(theta) - lnL at an end, row by row from the ratios of the P and the
// 1 - P to their values there: infinite where the likelihood at the end is 0
// (FP = 0 and a positive sample, FN = 0 and a negative one). Towards the end
// one probability falls (P to FP, 1 - P to FN) and the other rises (1 - P to
// SP, P to SE), each by D u, u = p at 0 and q = e^-t at infinity.
double dropToEnd(const Rows& rows, double theta, End end) {
  const Model& m = rows.model;
  const bool zero = end == End::Zero;
  const double fallsTo = zero ? m.fp : m.fn;
  const double risesTo = zero ? m.SP : m.SE;
  double drop = 0;
  for (int i = 0; i < rows.K; ++i) {
    const double lnT = theta + rows.lnX[i];
    const double t = unitsPerSample(lnT);
    const double u = zero ? probabilityPositive(t) : std::exp(-t);
    const int falling = zero ? rows.r[i] : rows.n[i] - rows.r[i];
    const int rising = rows.n[i] - falling;
    if (falling > 0) {
      if (fallsTo == 0) return INF;  // the likelihood at the end is 0
      drop += falling * std::log1p(m.D * u / fallsTo);
    }
    if (rising > 0) {
      const double fall = m.D * u / risesTo;
      if (fall < 0.5) {
        drop += rising * std::log1p(-fall);
      } else {
        const double lnRises = zero ? lnNegativeOf(m, t) : lnPositiveOf(m, lnT, t);
        drop += rising * (lnRises - std::log(risesTo));
      }
    }
  }
  return drop;
}

}  // namespace

double dropToZero(const Rows& rows, double theta) { return dropToEnd(rows, theta, End::Zero); }

double dropToInfinity(const Rows& rows, double theta) {
  return dropToEnd(rows, theta, End::Infinity);
}

double logSumExp(const double* v, int count) {
  double top = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < count; ++i) top = std::max(top, v[i]);
  if (!std::isfinite(top)) return top;
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += std::exp(v[i] - top);
  // cppcheck-suppress invalidFunctionArg ; sum >= 1: the top term adds e^0
  return top + std::log(sum);
}

double lnExposure(const Rows& rows) {
  double lnNX[MAX_SIZES] = {};
  for (int i = 0; i < rows.K; ++i) lnNX[i] = rows.lnN[i] + rows.lnX[i];
  return logSumExp(lnNX, rows.K);
}

Tail tailOf(double percent) {
  if (percent < 50) return {1 - percent / 100, -std::log1p(-percent / 100)};
  const double alpha = (100 - percent) / 100;
  return {alpha, -std::log(alpha)};
}

}  // namespace kvalo::accurate
