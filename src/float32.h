#pragma once
// The program's 32-bit quantities. Several results are specified as rounded to
// single precision at fixed points of a calculation; every such rounding is
// written as toFloat32 so that none happens by accident of a type.

namespace kvalo {

using Float32 = float;

/// Rounds a double to the nearest 32-bit float.
inline Float32 toFloat32(double value) { return static_cast<Float32>(value); }

}  // namespace kvalo
