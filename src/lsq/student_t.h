#ifndef GYRACAL_REFINEMENT_STUDENT_T_H
#define GYRACAL_REFINEMENT_STUDENT_T_H

namespace gyracal::refinement {

// P(T ≤ t) for Student's t with `dof` degrees of freedom (any real dof > 0); the normal
// distribution for an infinite dof.
double StudentCdf(double t, double dof);

// The two-sided coverage factor k with P(|T| ≤ k) = `coverage` for Student's t with `dof`
// degrees of freedom (real, at least 1e-3; infinity gives the normal quantile).
double StudentCoverageFactor(double coverage, double dof);

}  // namespace gyracal::refinement

#endif
