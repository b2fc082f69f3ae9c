#ifndef GYRACAL_REFINEMENT_REFINEMENT_CONSTANTS_H
#define GYRACAL_REFINEMENT_REFINEMENT_CONSTANTS_H

// Fixed values of the least-squares refinement. None of them touches the calibrations themselves.

#include "core/math_constants.h"

namespace gyracal::refinement {

// Robust scale: 1.4826 × the median absolute deviation estimates a Gaussian σ.
constexpr double kMadToSigma = 1.4826;
// Huber's threshold in units of that σ: 95 % efficiency on Gaussian residuals.
constexpr double kHuberTuning = 1.345;
// Residuals beyond this many robust σ once the scale has settled are gross errors that no noise
// reaches (a Gaussian one once in 10¹⁵; a Student t one of 3 degrees of freedom about once in 300):
// Huber's loss would still let each pull with its capped weight, so they are rejected and the fit
// repeated without them.
constexpr double kRejectionSigmas = 8.0;
// Smallest robust σ (mm) the loss is given. Noise-free data have a σ of rounding size; the loss
// then still lets consistent residuals pass as squares and caps gross ones.
constexpr double kSmallestScaleMm = 1e-9;

// The loss scale (and the direction weight) are estimated from the residuals of the previous
// solution, so the solve is repeated until the scale settles: at most this many solves, stopping
// once the scale changes by less than this share.
constexpr int kMaxScalePasses = 4;
constexpr double kScaleSettledShare = 0.05;

// Levenberg–Marquardt as Ceres runs it, driven to the limits of double precision: the
// refinement's point is the optimum itself, not a step towards it.
constexpr int kMaxSolverIterations = 200;
constexpr double kFunctionTolerance = 1e-13;
constexpr double kGradientTolerance = 1e-20;
constexpr double kParameterTolerance = 1e-12;

// The expanded uncertainty covers the truth with the probability that ±2σ covers a normal
// variable, Φ(2) − Φ(−2): its coverage factor is the Student t quantile of that probability at the
// effective degrees of freedom, which is 2 when they are many.
constexpr double kCoverageProbability = 0.9544997361036416;

// Fewest degrees of freedom any component of the uncertainty is taken to rest on.
constexpr double kSmallestDof = 1.0;
// Below this many effective degrees of freedom the uncertainty carries a warning: its coverage
// factor is then more than 10 % above 2.
constexpr double kFewDof = 10.0;
// A group offset estimated from fewer groups than this is named in the warning.
constexpr int kFewGroups = 5;

// The bias-reduced cluster sandwich divides by (1 − leverage); a cluster that alone fixes a
// direction has leverage 1 there, and is taken as this close to it instead.
constexpr double kLeverageCeiling = 1.0 - 1e-6;
// Up to this many groups the degrees of freedom of the group offset are computed exactly (G × G
// matrices, G³ operations); beyond, groups − parameters, which is what they come to when groups
// are many.
constexpr int kDenseGroupLimit = 200;
// A group offset counts as estimable when the fit leaves at least this share of it visible in the
// products of residuals of different clusters of one group.
constexpr double kEstimableShare = 1e-3;

// Direction residuals (dimensionless) are put on the scale of the distance residuals (mm) by a
// weight; with a robust σ of either kind below this the weight cannot be estimated and the
// default weight is used instead (mm per unit of direction component).
constexpr double kSmallestDirectionSigma = 1e-12;
constexpr double kDefaultDirectionWeightMm = 100.0;

// A normal matrix whose smallest singular value is below this share of its largest counts as
// singular: the covariance is then not a number.
constexpr double kSingularShare = 1e-14;

// The refinement's degrees are its own figures, so they use the full π (kDegreesPerRadian), not
// the reports' seven-decimal one.

// Fewest residuals the refinement works with.
constexpr int kMinResiduals = 10;
// Fewest samples the basic refinement fits (the calibration itself needs kMinValidSamples, 10):
// one more than its four parameters, so that the fit has something left to judge itself by.
constexpr int kMinBasicSamples = 5;

}  // namespace gyracal::refinement

#endif
