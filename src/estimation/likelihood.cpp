#include "estimation/likelihood.h"

#include <cmath>
#include <string>

#include "fault.h"

namespace kvalo {

void checkUnitsPerSample(double t, std::string_view routine) {
  if (t >= MIN_UNITS_PER_SAMPLE && t <= MAX_UNITS_PER_SAMPLE) return;
  raiseFault({" *** FAULT - Illegal call to function " + std::string(routine) + " ***"});
}

// A plain 1 - exp(-t) is 0 below t ~ 1.1e-16 and would then divide by zero.
double probabilityPositive(double t) { return -std::expm1(-t); }

double SCORE2(double lambda, int K, const int r[], const int n[], const double x[]) {
  double U = 0;
  for (int i = 0; i < K; ++i) {
    const double t = lambda * x[i];
    checkUnitsPerSample(t, "SCORE2");
    const double p = probabilityPositive(t);
    U -= (n[i] - r[i] / p) * t;
  }
  return U;
}

double OBINF2(double lambda, int K, const int r[], const int n[], const double x[]) {
  // The score goes first so that an out-of-range row is reported as SCORE2's.
  double J = -SCORE2(lambda, K, r, n, x);
  for (int i = 0; i < K; ++i) {
    const double t = lambda * x[i];
    const double p = probabilityPositive(t);
    const double tOverP = t / p;
    J += tOverP * tOverP * ((1 - p) * r[i]);
  }
  return J;
}

}  // namespace kvalo
