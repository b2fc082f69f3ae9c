#ifndef GYRACAL_MULTIFILE_ROTATION_CONVERSIONS_H
#define GYRACAL_MULTIFILE_ROTATION_CONVERSIONS_H

#include <vector>

#include <newmat/newmat.h>

#include "core/run_observer.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Rotation vector (3×1) to rotation matrix (3×3), or matrix to vector (3×1 or 1×3), by Rodrigues'
// formula. False with a message to `observer` when the shapes do not fit; output untouched.
bool ConvertRotation(const NEWMAT::Matrix& input, NEWMAT::Matrix& output, const RunObserver& observer);

// parameters ← (rotation vector of the upper-left 3×3, T(1,4), T(2,4), T(3,4)); false when T is
// not 4×4 (parameters untouched).
bool SetParametersFromMatrix(MultiFileCalibration& context, const NEWMAT::Matrix& T);

// The parameter vector of a 4×4 matrix as SetParametersFromMatrix forms it, without a context.
bool ParametersFromMatrix(const NEWMAT::Matrix& T, std::vector<double>& parameters);

// Rotation vector r (axis × angle, rad) to the row-major 3×3 rotation matrix, by the same arithmetic
// as ConvertRotation; for callers that work in plain doubles.
void RotationMatrixFromVector(const double r[3], double R[9]);

// The 4×4 transformation of the context's parameters.
NEWMAT::Matrix BuildTransform(const MultiFileCalibration& context);

}  // namespace gyracal

#endif
