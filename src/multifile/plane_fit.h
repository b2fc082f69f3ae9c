#ifndef GYRACAL_MULTIFILE_PLANE_FIT_H
#define GYRACAL_MULTIFILE_PLANE_FIT_H

#include <vector>

#include <newmat/newmat.h>

#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Fits a plane to the points: writes `centroid` always and `normal` (unit, positive along the axis
// of the chosen fit, fourth component 1.0) unless every fit is singular, in which case it prints
// the singular-matrix message and leaves `normal` as the caller set it.
void FitPlane(const std::vector<Point4>& points, double centroid[4], double normal[4]);

// Isotropic normalisation of the n×3 point matrix A: P (4×n) = N·[Aᵀ; 1 … 1], centroid at the
// origin and mean distance √3.
void NormalizePoints(const NEWMAT::Matrix& A, NEWMAT::Matrix& P, NEWMAT::Matrix& N);

}  // namespace gyracal

#endif
