// Likelihood-ratio confidence limits for lambda (the classic LRLIM and POSNEG). Two-sided,
// the two thetas at which ln L has fallen from its maximum by z^2 / 2, z the
// normal deviate of the level (by Wilks' theorem 2 (ln L^ - ln L) is chi-squared
// on 1 df); the search starts from the Wald limits theta^ -+ z / sqrt(J) and
// takes full Newton steps on both at once. One-sided, where no finite estimate
// exists: without positives the exact limit -ln(1 - CL) / sum n x; without
// negatives the lambda at which ln L = ln(1 - CL), by Newton steps. The searches
// stop when ln L is within 0.0005 of its target, which leaves a limit within
// 0.0005 / |score| of the exact one in ln lambda: about 1 part in 10^4 of lambda
// for a data set of moderate information, well below the two digits reported.

#include "estimation/limits.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "estimation/estimate.h"
#include "estimation/goodness_of_fit.h"
#include "estimation/likelihood.h"
#include "fault.h"
#include "float32.h"
#include "statistics/normal_quantile.h"

namespace kvalo {
namespace {

constexpr Float32 HALF = 0.5f;
constexpr Float32 LOG_LIKELIHOOD_TOLERANCE = 0.0005f;
constexpr int MAX_ITERATIONS = 50;

[[noreturn]] void notConverged(const char* what) {
  raiseFault({std::string(" *** FAULT - iterative procedure for finding ") + what,
              "             log(lambda) has not converged ***"});
}

}  // namespace

double lowerLimitWithoutNegatives(int K, const int r[], const int n[], const double x[],
                                  double confidenceFraction) {
  const double c = std::log(1 - confidenceFraction);
  double N = 0;
  for (int i = 0; i < K; ++i) N += n[i];
  // Exact for one row of the last row's size holding the mean number of samples.
  double theta = std::log(-std::log(1 - std::exp(c * K / N))) - std::log(x[K - 1]);
  for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
    const double lambda = std::exp(theta);
    const LogLikelihoodAndScore at = logLikelihoodAndScore(lambda, K, r, n, x);
    const double g = c - at.L;
    if (std::fabs(g) < LOG_LIKELIHOOD_TOLERANCE) return lambda;
    theta += g / at.U;
  }
  notConverged("lower confidence limit for");
}

double upperLimitWithoutPositives(int K, const int n[], const double x[],
                                  double confidenceFraction) {
  double S = 0;
  for (int i = 0; i < K; ++i) S += n[i] * x[i];
  double upperLimit = -std::log(1 - confidenceFraction) / S;
  if (std::isinf(S)) {
    // Sizes near the largest doubles overflow the sum, though the limit,
    // below the smallest normal double, is no 0: sum the sizes scaled down.
    const double largest = *std::max_element(x, x + K);
    double scaled = 0;
    for (int i = 0; i < K; ++i) scaled += n[i] * (x[i] / largest);
    upperLimit = -std::log(1 - confidenceFraction) / largest / scaled;
  }
  // Sizes near the smallest doubles put the limit beyond the largest one;
  // infinity is no limit to report.
  if (!std::isfinite(upperLimit))
    raiseFault({" *** FAULT - upper confidence limit too large to be represented ***"});
  return upperLimit;
}

TwoSidedLimits likelihoodRatioLimits(const MaximumLikelihood& estimate, int K, const int r[],
                                     const int n[], const double x[], double confidenceFraction) {
  // The estimate's last step has the information and every row's p, whose t
  // all passed the range check there.
  const double lambdaHat = estimate.lambda;
  const double thetaHat = std::log(lambdaHat);
  const double s = std::sqrt(1 / estimate.J);
  int faultIndicator;
  const double z = PPND7(toFloat32((1 + confidenceFraction) * HALF), faultIndicator);
  if (faultIndicator != 0) raiseFault({" *** FAULT - when calling PPND7 ***"});

  // ln L falls from its maximum by z^2 / 2 at the limits; the Wald limits start the search.
  double thetaL = thetaHat - z * s;
  double thetaU = thetaHat + z * s;
  const double h = (z * HALF) * z;
  const double logLikelihoodHat = logLikelihoodFrom(lambdaHat, K, r, n, x, estimate.p);
  const Float32 T = toFloat32(logLikelihoodHat - h);
  for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
    // The scores come with the log-likelihoods; a row out of range is the
    // log-likelihood's (DEV's) fault, at the lower limit first.
    const double lambdaL = std::exp(thetaL);
    const double lambdaU = std::exp(thetaU);
    const LogLikelihoodAndScore atL = logLikelihoodAndScore(lambdaL, K, r, n, x);
    const LogLikelihoodAndScore atU = logLikelihoodAndScore(lambdaU, K, r, n, x);
    const Float32 gL = toFloat32(T - atL.L);
    const Float32 gU = toFloat32(T - atU.L);
    if (std::fabs(gL) < LOG_LIKELIHOOD_TOLERANCE && std::fabs(gU) < LOG_LIKELIHOOD_TOLERANCE)
      return {lambdaL, lambdaU};
    // Both move every time, even one already within the tolerance.
    thetaL += gL / atL.U;
    thetaU += gU / atU.U;
  }
  notConverged("confidence limits for");
}

}  // namespace kvalo
