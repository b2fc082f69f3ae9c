#ifndef GYRACAL_UNCERTAINTY_ROTATION_DIFFERENCE_H
#define GYRACAL_UNCERTAINTY_ROTATION_DIFFERENCE_H

#include "gyracal/run_common.h"

namespace gyracal::uncertainty {

// The rotation vector (axis × angle, rad) of R_B·R_Aᵀ: the small rotation that, applied on the
// left, carries A's rotation onto B's — the parameters the refinement's covariances are stated in.
void LeftRotationDifference(const Matrix4& a, const Matrix4& b, double vector[3]);

}  // namespace gyracal::uncertainty

#endif
