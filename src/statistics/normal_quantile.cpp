// AS 241 PPND7 (Wichura 1988), the single-precision version: rational
// approximations of the inverse normal distribution, accurate to about 1 part
// in 10^7. Every coefficient and constant is held as a 32-bit float, as in the
// published routine; the polynomials are evaluated in double and rounded once.

#include "statistics/normal_quantile.h"

#include <cmath>

namespace kvalo {
namespace {

constexpr Float32 HALF = 0.5f;
constexpr Float32 SPLIT1 = 0.425f;  // |q| <= 0.425 <=> 0.075 <= P <= 0.925
constexpr Float32 SPLIT2 = 5.0f;    // r <= 5 <=> min(P, 1 - P) >= e^-25
constexpr Float32 CONST1 = 0.180625f;
constexpr Float32 CONST2 = 1.6f;

// Centre.
constexpr Float32 A0 = 3.3871327179f;
constexpr Float32 A1 = 50.434271938f;
constexpr Float32 A2 = 159.29113202f;
constexpr Float32 A3 = 59.109374720f;
constexpr Float32 B1 = 17.895169469f;
constexpr Float32 B2 = 78.757757664f;
constexpr Float32 B3 = 67.187563600f;

// Intermediate tail.
constexpr Float32 C0 = 1.4234372777f;
constexpr Float32 C1 = 2.7568153900f;
constexpr Float32 C2 = 1.3067284816f;
constexpr Float32 C3 = 0.17023821103f;
constexpr Float32 D1 = 0.73700164250f;
constexpr Float32 D2 = 0.12021132975f;

// Far tail.
constexpr Float32 E0 = 6.6579051150f;
constexpr Float32 E1 = 3.0812263860f;
constexpr Float32 E2 = 0.42868294337f;
constexpr Float32 E3 = 0.017337203997f;
constexpr Float32 F1 = 0.24197894225f;
constexpr Float32 F2 = 0.012258202635f;

}  // namespace

Float32 PPND7(Float32 P, int& faultIndicator) {
  faultIndicator = 0;
  const Float32 q = toFloat32(static_cast<double>(P) - HALF);
  if (std::fabs(q) <= SPLIT1) {
    const double r = toFloat32(CONST1 - static_cast<double>(q) * q);
    return toFloat32(q * (((A3 * r + A2) * r + A1) * r + A0) /
                     (((B3 * r + B2) * r + B1) * r + 1.0));
  }
  Float32 r = q < 0 ? P : toFloat32(1.0 - P);
  if (!(r > 0)) {  // P <= 0 or P >= 1; a NaN P is no probability either
    faultIndicator = 1;
    return 0;
  }
  r = toFloat32(std::sqrt(-std::log(static_cast<double>(r))));
  Float32 z;
  if (r <= SPLIT2) {
    const double s = toFloat32(static_cast<double>(r) - CONST2);
    z = toFloat32((((C3 * s + C2) * s + C1) * s + C0) / ((D2 * s + D1) * s + 1.0));
  } else {
    const double s = toFloat32(static_cast<double>(r) - SPLIT2);
    z = toFloat32((((E3 * s + E2) * s + E1) * s + E0) / ((F2 * s + F1) * s + 1.0));
  }
  return q < 0 ? -z : z;
}

}  // namespace kvalo
