// Pearson's chi-squared goodness-of-fit test of the group-test model: each row
// adds (r - f)^2 / (f (1 - f / n)), f the fitted number positive, that is the
// squared residual over its binomial variance, on K - 1 degrees of freedom
// (one parameter fitted from K rows). The statistic is summed in double; P is
// GAMMQ's upper tail in single precision, about 1 part in 10^6, reported to
// three decimals.

#include "estimation/goodness_of_fit.h"

#include "statistics/chi_squared_tail.h"

namespace kvalo {
namespace {

constexpr Float32 HALF = 0.5f;
constexpr Float32 SMALLEST_REPORTED_P = 0.001f;

}  // namespace

int degreesOfFreedom(int K) { return K - 1; }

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
