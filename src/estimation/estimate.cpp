// The maximum-likelihood estimate of ln lambda, the log of the most probable
// number (the classic LOGMPN), by full Newton-Raphson steps on theta = ln lambda with the
// score and observed information of the group-test likelihood. The start is
// the mean of the rows' own estimates, each with half a positive added to r and
// one sample to n so that no row's proportion is 0 or 1. The iteration stops
// when the score is below 5e-5 (float32), which puts theta within about 5e-5/J
// of the maximum: several orders below the two significant digits reported.
// Without positives or without negatives no maximum exists: those data sets
// are told apart by their counts first, and never iterated.

#include "estimation/estimate.h"

#include <cmath>

#include "estimation/likelihood.h"
#include "fault.h"
#include "float32.h"

namespace kvalo {
namespace {

constexpr Float32 SCORE_TOLERANCE = 5e-5f;
constexpr int MAX_ITERATIONS = 50;

bool hasNoPositives(int K, const int r[]) {
  for (int i = 0; i < K; ++i)
    if (r[i] != 0) return false;
  return true;
}

bool hasNoNegatives(int K, const int r[], const int n[]) {
  for (int i = 0; i < K; ++i)
    if (r[i] != n[i]) return false;
  return true;
}

}  // namespace

EstimateCase estimateCaseOf(int K, const int r[], const int n[]) {
  if (hasNoPositives(K, r)) return EstimateCase::ZeroEstimate;
  if (hasNoNegatives(K, r, n)) return EstimateCase::InfiniteEstimate;
  return EstimateCase::Normal;
}

double startingLogDensity(int K, const int r[], const int n[], const double x[]) {
  // Half a positive in one more sample keeps every row's proportion inside (0, 1).
  Float32 sum = 0;
  for (int i = 0; i < K; ++i) {
    const double proportion = (r[i] + 0.5) / (n[i] + 1.0);
    sum = toFloat32(sum + std::log(-std::log(1 - proportion)) - std::log(x[i]));
  }
  return static_cast<double>(sum) / K;
}

MaximumLikelihood estimateLogDensity(int K, const int r[], const int n[], const double x[]) {
  MaximumLikelihood estimate;
  double theta = startingLogDensity(K, r, n, x);
  // Full Newton steps: no damping and no bound, so a wild data set ends in the
  // range fault of SCORE2 or in the fault below.
  for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
    const double lambda = std::exp(theta);
    const ScoreAndInformation at = scoreAndInformation(lambda, K, r, n, x, estimate.p);
    if (std::fabs(at.U) < SCORE_TOLERANCE) {
      // The p of every row at lambda-hat are already in estimate.p.
      estimate.theta = theta;
      estimate.lambda = lambda;
      estimate.J = at.J;
      return estimate;
    }
    theta += at.U / at.J;
  }
  raiseFault({" *** FAULT - iterative procedure for finding mle of",
              "             log(lambda) has not converged ***"});
}

}  // namespace kvalo
