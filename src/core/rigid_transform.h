#ifndef GYRACAL_CORE_RIGID_TRANSFORM_H
#define GYRACAL_CORE_RIGID_TRANSFORM_H

// Whether 16 numbers are a rigid transform a calibration can start from or be compared by: finite,
// a rotation (orthonormal rows, determinant +1) above a translation of a size an accessory can
// have, and the last row (0, 0, 0, 1). A matrix scaled or sheared is not turned into a rotation
// silently: it is refused with what is wrong.

#include <string>

#include "gyracal/run_common.h"

namespace gyracal {

// How far RᵀR may be from the identity, element by element: a rotation written with 17 digits, or
// rounded to float as a current-matrix file is, is far within it; a scale of 1.00001 is not.
constexpr double kRotationTolerance = 1e-5;
// A translation longer than this (1 km) is no accessory's.
constexpr double kLargestTranslationMm = 1e6;

// Empty when `matrix` is such a transform; else one phrase: "element 5 is not a finite number",
// "its rotation part is not orthonormal (a scale or a shear)", ...
std::string RigidTransformProblem(const Matrix4& matrix);

}  // namespace gyracal

#endif
