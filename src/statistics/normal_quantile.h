#pragma once
// The standard normal quantile, for the criterion of the likelihood-ratio limits.

#include "float32.h"

namespace kvalo {

/// AS 241 PPND7: z with lower-tail probability P; faultIndicator 1 (and z 0) unless 0 < P < 1.
Float32 PPND7(Float32 P, int& faultIndicator);

}  // namespace kvalo
