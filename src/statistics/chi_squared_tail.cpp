// GAMMQ, GSER, GCF, GAMMLN: the regularised upper incomplete gamma function
// Q(a, x), the chi-squared tail on 2a df at 2x. A power series for the lower
// function P(a, x) where x < a + 1 (Abramowitz and Stegun 6.5.29), a continued
// fraction for Q(a, x) where x >= a + 1 (6.5.31), evaluated by a renormalised
// three-term recurrence, and the six-term Lanczos (1964) approximation of
// ln Gamma, within 2e-10 before it is rounded to float32. The working values
// are single precision and so is the result: about 1 part in 10^6 (each
// expansion stops at a relative change of 3e-7), ample for a P value printed
// to three decimals.

#include "statistics/chi_squared_tail.h"

#include <cmath>

#include "fault.h"

namespace kvalo {
namespace {

constexpr Float32 RELATIVE_TOLERANCE = 3.0e-7f;
constexpr int MAX_ITERATIONS = 100;
constexpr Float32 NEGATIVE_ZERO_BOUND = -0.01f;  // rounding noise in a statistic of 0

constexpr double LANCZOS[] = {76.18009173,  -86.50532033,  24.01409822,
                              -1.231739516, 0.00120858003, -5.36382e-6};
constexpr double LANCZOS_SCALE = 2.50662827465;  // sqrt(2 pi)
constexpr double LANCZOS_SHIFT = 5.5;

// e^(-x) x^a / Gamma(a), the factor both expansions share, formed as
// a ln x - x - ln Gamma(a) in that order.
double gammaPrefactor(Float32 a, Float32 x, Float32 lnGammaA) {
  return std::exp(a * std::log(static_cast<double>(x)) - x - lnGammaA);
}

}  // namespace

Float32 GAMMLN(Float32 v) {
  double y = static_cast<double>(v) - 1.0;
  double t = y + LANCZOS_SHIFT;
  t = (y + 0.5) * std::log(t) - t;
  double s = 1.0;
  for (const double c : LANCZOS) {
    y += 1.0;
    s += c / y;
  }
  return toFloat32(t + std::log(LANCZOS_SCALE * s));
}

void GSER(Float32& gammaSeries, Float32 a, Float32 x, Float32& lnGammaA) {
  lnGammaA = GAMMLN(a);
  if (x <= 0) {
    gammaSeries = 0;
    return;
  }
  Float32 p = a;
  Float32 sum = toFloat32(1.0 / a);
  Float32 term = sum;
  for (int n = 1; n <= MAX_ITERATIONS; ++n) {
    p = toFloat32(p + 1.0);
    term = toFloat32(static_cast<double>(term) * x / p);
    sum = toFloat32(static_cast<double>(sum) + term);
    if (std::fabs(term) < toFloat32(std::fabs(sum) * static_cast<double>(RELATIVE_TOLERANCE)))
      break;
  }
  gammaSeries = toFloat32(gammaPrefactor(a, x, lnGammaA) * sum);
}

void GCF(Float32& gammaFraction, Float32 a, Float32 x, Float32& lnGammaA) {
  lnGammaA = GAMMLN(a);
  // h1/k1 are numerator and denominator of the latest convergent, h0/k0 of
  // the one before; f rescales all four by 1/h1 so that none overflows.
  Float32 previous = 0;
  Float32 g = 0;
  Float32 h0 = 1;
  Float32 h1 = x;
  Float32 k0 = 0;
  Float32 k1 = 1;
  Float32 f = 1;
  for (int n = 1; n <= MAX_ITERATIONS; ++n) {
    const Float32 index = static_cast<Float32>(n);
    const Float32 t = toFloat32(static_cast<double>(index) - a);
    h0 = toFloat32((h1 + static_cast<double>(h0) * t) * f);
    k0 = toFloat32((k1 + static_cast<double>(k0) * t) * f);
    const Float32 u = toFloat32(static_cast<double>(index) * f);
    h1 = toFloat32(static_cast<double>(x) * h0 + static_cast<double>(u) * h1);
    k1 = toFloat32(static_cast<double>(x) * k0 + static_cast<double>(u) * k1);
    if (h1 == 0) continue;
    f = toFloat32(1.0 / h1);
    g = toFloat32(static_cast<double>(k1) * f);
    if (std::fabs(toFloat32((static_cast<double>(g) - previous) / g)) < RELATIVE_TOLERANCE) break;
    previous = g;
  }
  // Beyond x ~ 1.8e19 the first convergent overflows single precision and g
  // is no number, while the prefactor e^-x has long been 0: so is Q.
  const double prefactor = gammaPrefactor(a, x, lnGammaA);
  gammaFraction = prefactor == 0 ? 0 : toFloat32(prefactor * g);
}

double GAMMQ(Float32 a, Float32 x) {
  if (x < 0 && x > NEGATIVE_ZERO_BOUND) x = 0;
  if (!(x >= 0) || !(a > 0))  // NaN fails these too
    raiseFault({" *** FAULT ***", " Numerical error in calculating chi-squared probability"});
  Float32 lnGammaA;
  const Float32 seriesBound = toFloat32(a + 1.0);
  if (x < seriesBound) {
    Float32 gammaSeries;
    GSER(gammaSeries, a, x, lnGammaA);
    return 1.0 - gammaSeries;
  }
  Float32 gammaFraction;
  GCF(gammaFraction, a, x, lnGammaA);
  return gammaFraction;
}

}  // namespace kvalo
