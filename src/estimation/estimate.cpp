// LOGMPN: the maximum-likelihood estimate of ln lambda, the log of the most
// probable number, by full Newton-Raphson steps on theta = ln lambda with the
// score and observed information of the group-test likelihood. The start is
// the mean of the rows' own estimates, each with half a positive added to r and
// one sample to n so that no row's proportion is 0 or 1. The iteration stops
// when the score is below 5e-5 (float32), which puts theta within about 5e-5/J
// of the maximum: several orders below the two significant digits reported.
// Without positives or without negatives no maximum exists; fixed thetas stand in.

#include "estimation/estimate.h"

#include <cmath>

#include "estimation/likelihood.h"
#include "fault.h"
#include "float32.h"

namespace kvalo {
namespace {

// No finite estimate exists without positives or without negatives; these
// stand in, e^theta being about 2.08e-9 and exactly 1e7.
constexpr Float32 NO_POSITIVES_THETA = -19.99f;
const double NO_NEGATIVES_THETA = std::log(10000000.0);

constexpr Float32 SCORE_TOLERANCE = 5e-5f;
constexpr int MAX_ITERATIONS = 50;

}  // namespace

double startingLogDensity(int K, const int r[], const int n[], const double x[]) {
  // Half a positive in one more sample keeps every row's proportion inside (0, 1).
  Float32 sum = 0;
  for (int i = 0; i < K; ++i) {
    const double proportion = (r[i] + 0.5) / (n[i] + 1.0);
    sum = toFloat32(sum + std::log(-std::log(1 - proportion)) - std::log(x[i]));
  }
  return static_cast<double>(sum) / K;
}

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

double LOGMPN(int K, const int r[], const int n[], const double x[]) {
  AtEstimate atEstimate;
  return LOGMPN(K, r, n, x, atEstimate);
}

double LOGMPN(int K, const int r[], const int n[], const double x[], AtEstimate& atEstimate) {
  atEstimate.set = false;
  if (hasNoPositives(K, r)) return NO_POSITIVES_THETA;
  if (hasNoNegatives(K, r, n)) return NO_NEGATIVES_THETA;
  double theta = startingLogDensity(K, r, n, x);
  // Full Newton steps: no damping and no bound, so a wild data set ends in the
  // range fault of SCORE2 or in the fault below.
  for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
    const double lambda = std::exp(theta);
    double U;
    double J;
    scoreAndInformation(lambda, K, r, n, x, U, J, atEstimate.p);
    if (std::fabs(U) < SCORE_TOLERANCE) {
      // The p of every row at lambda-hat are already in atEstimate.
      atEstimate.set = true;
      atEstimate.lambda = lambda;
      atEstimate.J = J;
      return theta;
    }
    theta += U / J;
  }
  raiseFault({" *** FAULT - iterative procedure for finding mle of",
              "             log(lambda) has not converged ***"});
}

}  // namespace kvalo
