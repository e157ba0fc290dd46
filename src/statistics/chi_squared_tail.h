#pragma once
// The upper tail of the chi-squared distribution, as the regularised upper
// incomplete gamma function Q(a, x) with a = df / 2 and x = statistic / 2.

#include "float32.h"

namespace kvalo {

/// Q(a, x) = 1 - P(a, x); a slightly negative x counts as 0; x < 0, a <= 0 or NaN are a Fault.
double GAMMQ(Float32 a, Float32 x);

/// P(a, x) by its power series (meant for x < a + 1); also hands back ln Gamma(a).
void GSER(Float32& gammaSeries, Float32 a, Float32 x, Float32& lnGammaA);

/// Q(a, x) by its continued fraction (meant for x >= a + 1); also hands back ln Gamma(a).
void GCF(Float32& gammaFraction, Float32 a, Float32 x, Float32& lnGammaA);

/// ln Gamma(v) for v > 0 by the Lanczos approximation.
Float32 GAMMLN(Float32 v);

}  // namespace kvalo
