#ifndef GYRACAL_UNCERTAINTY_QUANTILES_H
#define GYRACAL_UNCERTAINTY_QUANTILES_H

// Distribution functions and quantiles of χ² and Fisher's F, for coverage regions and the
// probabilities of a decision rule.

namespace gyracal::uncertainty {

// P(X ≤ x) for χ² with `dof` degrees of freedom (real, > 0).
double ChiSquaredCdf(double x, double dof);
// x with P(X ≤ x) = probability (0 < probability < 1).
double ChiSquaredQuantile(double probability, double dof);

// P(X ≤ x) for F with d1, d2 degrees of freedom; an infinite d2 gives χ²_d1 / d1.
double FisherCdf(double x, double d1, double d2);
double FisherQuantile(double probability, double d1, double d2);

// P(Z ≤ z) for the standard normal distribution.
double NormalCdf(double z);

}  // namespace gyracal::uncertainty

#endif
