// The accurate solvers' rows, likelihood and information in theta = ln lambda.
// Each sum is formed so that its terms keep their digits: r - n p from e^-t
// where p nears 1, the information's two sums in their series form for small
// t, the likelihood's drop row by row, and every exponential of a large t taken
// from logarithms. Accuracy: a few units in the last place of each row's term.

#include "estimation/accurate_solving.h"

#include "estimation/likelihood.h"

namespace kvalo::accurate {

namespace {

constexpr double LN2 = 0.69314718055994530942;
// Below this t the information takes its series form.
constexpr double SMALL_T = 1e-3;

}  // namespace

Rows rowsOf(const DataSet& dataSet) {
  Rows rows;
  rows.K = dataSet.sizeCount;
  rows.r = dataSet.positive;
  rows.n = dataSet.tested;
  rows.x = dataSet.sampleSize;
  for (int i = 0; i < rows.K; ++i) {
    rows.lnX[i] = std::log(dataSet.sampleSize[i]);
    rows.lnN[i] = std::log(static_cast<double>(dataSet.tested[i]));
  }
  return rows;
}

double lnProbabilityPositive(double lnT) {
  if (lnT < -20) return lnT - std::exp(lnT) / 2;  // ln p = ln t - t/2 + t^2/24 ...
  const double t = unitsPerSample(lnT);
  if (t < LN2) return std::log(probabilityPositive(t));
  return std::log1p(-std::exp(-t));
}

double residual(int r, int n, double t, double p) {
  if (t < LN2) return r - n * p;
  return (r - n) + n * std::exp(-t);
}

double rowScore(int r, int n, double t) {
  if (t == 0) return r;  // the limit as t -> 0
  const double p = probabilityPositive(t);
  return (t / p) * residual(r, n, t, p);
}

double score(const Rows& rows, double theta) {
  double U = 0;
  for (int i = 0; i < rows.K; ++i)
    U += rowScore(rows.r[i], rows.n[i], unitsPerSample(theta + rows.lnX[i]));
  return U;
}

// The sum over the rows of -t (r - n p)/p + r (t/p)^2 e^-t, where the first
// sum is -U; for small t the two cancel, and n t - r (t/p)(p - t e^-t)/p keeps
// the digits instead.
double information(const Rows& rows, double theta) {
  double J = 0;
  for (int i = 0; i < rows.K; ++i) {
    const double t = unitsPerSample(theta + rows.lnX[i]);
    if (t == 0) continue;
    const double p = probabilityPositive(t);
    const double tOverP = t / p;
    if (t < SMALL_T) {
      // p - t e^-t = t^2/2 - t^3/3 + t^4/8 - t^5/30 + t^6/144 ...
      const double c = t * t * (0.5 + t * (-1.0 / 3 + t * (0.125 + t * (-1.0 / 30 + t / 144))));
      J += rows.n[i] * t - rows.r[i] * tOverP * (c / p);
    } else {
      J += rows.r[i] * tOverP * tOverP * std::exp(-t) - rowScore(rows.r[i], rows.n[i], t);
    }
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

double likelihoodDrop(const Rows& rows, double thetaRef, double theta) {
  const double delta = theta - thetaRef;
  double drop = 0;
  for (int i = 0; i < rows.K; ++i) {
    const double lnTRef = thetaRef + rows.lnX[i];
    const double lnT = theta + rows.lnX[i];
    const double tRef = unitsPerSample(lnTRef);
    const double t = unitsPerSample(lnT);
    const bool capped = tRef == T_CAP || t == T_CAP;
    const double tRefMinusT = capped ? tRef - t : -tRef * std::expm1(delta);
    // ln pRef - ln p
    const auto lnPRatio = [&] {
      if (std::abs(delta) > 0.5 || capped)
        return lnProbabilityPositive(lnTRef) - lnProbabilityPositive(lnT);
      if (lnTRef < -30) return -delta - tRefMinusT / 2;
      // pRef/p = 1 + (e^-t - e^-tRef)/p, the difference formed from the
      // smaller exponential so that it neither cancels nor overflows.
      const double p = probabilityPositive(t);
      const double u = -tRefMinusT;  // t - tRef
      const double difference =
          u > 0 ? std::exp(-tRef) * std::expm1(-u) : -std::exp(-t) * std::expm1(u);
      return std::log1p(difference / p);
    };
    if (rows.r[i] > 0) drop += rows.r[i] * lnPRatio();
    if (rows.n[i] > rows.r[i]) drop -= (rows.n[i] - rows.r[i]) * tRefMinusT;
  }
  return drop;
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
