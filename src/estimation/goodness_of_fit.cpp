#include "estimation/goodness_of_fit.h"

#include "estimation/likelihood.h"
#include "statistics/chi_squared_tail.h"

namespace kvalo {
namespace {

constexpr Float32 HALF = 0.5f;
constexpr Float32 SMALLEST_REPORTED_P = 0.001f;

}  // namespace

int degreesOfFreedom(int K) { return K - 1; }

double fittedPositive(double lambdaHat, int n, double x) {
  return n * probabilityPositive(x * lambdaHat);
}

double pearsonTerm(int degreesOfFreedom, int r, int n, double fitted) {
  // Exact comparisons: only a fitted value of exactly 0 or n divides by zero.
  if (degreesOfFreedom <= 0 || fitted == n || fitted == 0) return 0;
  const double residual = r - fitted;
  return ((residual * residual) / fitted) / (1 - fitted / n);
}

Float32 goodnessOfFitP(int degreesOfFreedom, double chiSquared) {
  const Float32 a = toFloat32(degreesOfFreedom * static_cast<double>(HALF));
  const Float32 halfStatistic = toFloat32(chiSquared * HALF);
  return toFloat32(GAMMQ(a, halfStatistic));
}

bool isBelowReportedP(Float32 P) { return P < SMALLEST_REPORTED_P; }

}  // namespace kvalo
