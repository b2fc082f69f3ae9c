#ifndef GYRACAL_UNCERTAINTY_JOINT_REGION_H
#define GYRACAL_UNCERTAINTY_JOINT_REGION_H

#include <vector>

#include "gyracal/budget.h"

namespace gyracal::uncertainty {

// The coverage factor of the joint region of `dimension` parameters with `dof` effective degrees
// of freedom: √χ²_p(P) when the dof is infinite (or beyond any table), else √(p·F_p,ν(P)).
double JointCoverageFactor(int dimension, double dof, double probability);

// The joint region of the parameter vector whose covariance is `covariance` (p × p, row-major,
// rad then mm; p = 4 basic with the angle about Z first, p = 6 multi-file with three small
// rotations first), with the largest displacement of a point of the box [volumeMin, volumeMax]
// at its level: a point w moves by d = δ×w + δt, whose largest length on the region is
// k·√λmax(G·C·Gᵀ); that is convex in w, so it is reached at a corner of the box.
JointRegion ComputeJointRegion(const std::vector<double>& covariance, int dimension, double dof,
                               const double volumeMin[3], const double volumeMax[3], double probability = 0.95);

}  // namespace gyracal::uncertainty

#endif
