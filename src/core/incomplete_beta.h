#ifndef GYRACAL_CORE_INCOMPLETE_BETA_H
#define GYRACAL_CORE_INCOMPLETE_BETA_H

namespace gyracal {

// The regularised incomplete beta function I_x(a, b) (a, b > 0; 0 for x ≤ 0, 1 for x ≥ 1): the
// distribution function behind Student's t and Fisher's F.
double RegularizedBeta(double a, double b, double x);

}  // namespace gyracal

#endif
