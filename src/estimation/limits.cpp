// LRLIM and POSNEG: likelihood-ratio confidence limits for lambda. Two-sided,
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

// Without negatives: the lambda at which the chance that every sample is
// positive, L(lambda), falls to 1 - CL, by Newton steps on theta.
double lowerLimitWithoutNegatives(int K, const int r[], const int n[], const double x[],
                                  double confidenceFraction) {
  const double c = std::log(1 - confidenceFraction);
  double N = 0;
  for (int i = 0; i < K; ++i) N += n[i];
  // Exact for one row of the last row's size holding the mean number of samples.
  double theta = std::log(-std::log(1 - std::exp(c * K / N))) - std::log(x[K - 1]);
  for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
    const double lambda = std::exp(theta);
    double L;
    double U;
    logLikelihoodAndScore(lambda, K, r, n, x, L, U);
    const double g = c - L;
    if (std::fabs(g) < LOG_LIKELIHOOD_TOLERANCE) return lambda;
    theta += g / U;
  }
  notConverged("lower confidence limit for");
}

}  // namespace

void POSNEG(int K, const int r[], const int n[], const double x[], double& lowerLimit,
            double& upperLimit, double confidenceFraction, bool& allPositive, bool& noPositive) {
  allPositive = false;
  noPositive = false;
  if (hasNoPositives(K, r)) {
    // e^(-lambda S) is the chance that all samples are negative; it falls to 1 - CL here.
    double S = 0;
    for (int i = 0; i < K; ++i) S += n[i] * x[i];
    lowerLimit = MISSING_LIMIT;
    upperLimit = -std::log(1 - confidenceFraction) / S;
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
    noPositive = true;
    return;
  }
  if (hasNoNegatives(K, r, n)) {
    allPositive = true;
    lowerLimit = lowerLimitWithoutNegatives(K, r, n, x, confidenceFraction);
    upperLimit = MISSING_LIMIT;
  }
}

void LRLIM(double lambdaHat, int K, const int r[], const int n[], const double x[],
           double& lowerLimit, double& upperLimit, double confidenceFraction) {
  LRLIM(lambdaHat, K, r, n, x, lowerLimit, upperLimit, confidenceFraction, AtEstimate{});
}

void LRLIM(double lambdaHat, int K, const int r[], const int n[], const double x[],
           double& lowerLimit, double& upperLimit, double confidenceFraction,
           const AtEstimate& atEstimate) {
  bool allPositive;
  bool noPositive;
  POSNEG(K, r, n, x, lowerLimit, upperLimit, confidenceFraction, allPositive, noPositive);
  if (allPositive || noPositive) return;

  // At LOGMPN's own lambda-hat its last step has the information and every
  // row's p, whose t all passed the range check there.
  const bool known = atEstimate.set && atEstimate.lambda == lambdaHat;
  const double thetaHat = std::log(lambdaHat);
  const double J = known ? atEstimate.J : OBINF2(lambdaHat, K, r, n, x);
  const double s = std::sqrt(1 / J);
  int faultIndicator;
  const double z = PPND7(toFloat32((1 + confidenceFraction) * HALF), faultIndicator);
  if (faultIndicator != 0) raiseFault({" *** FAULT - when calling PPND7 ***"});

  // ln L falls from its maximum by z^2 / 2 at the limits; the Wald limits start the search.
  double thetaL = thetaHat - z * s;
  double thetaU = thetaHat + z * s;
  const double h = (z * HALF) * z;
  const double logLikelihoodHat = known ? logLikelihoodFrom(lambdaHat, K, r, n, x, atEstimate.p)
                                        : logLikelihood(lambdaHat, K, r, n, x);
  const Float32 T = toFloat32(logLikelihoodHat - h);
  for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
    const double lambdaL = std::exp(thetaL);
    const double lambdaU = std::exp(thetaU);
    // The scores come with the log-likelihoods; a row out of range is the
    // log-likelihood's (DEV's) fault, at the lower limit first.
    double logLikelihoodL, scoreL, logLikelihoodU, scoreU;
    logLikelihoodAndScore(lambdaL, K, r, n, x, logLikelihoodL, scoreL);
    logLikelihoodAndScore(lambdaU, K, r, n, x, logLikelihoodU, scoreU);
    const Float32 gL = toFloat32(T - logLikelihoodL);
    const Float32 gU = toFloat32(T - logLikelihoodU);
    if (std::fabs(gL) < LOG_LIKELIHOOD_TOLERANCE && std::fabs(gU) < LOG_LIKELIHOOD_TOLERANCE) {
      lowerLimit = lambdaL;
      upperLimit = lambdaU;
      return;
    }
    // Both move every time, even one already within the tolerance.
    thetaL += gL / scoreL;
    thetaU += gU / scoreU;
  }
  notConverged("confidence limits for");
}

}  // namespace kvalo
