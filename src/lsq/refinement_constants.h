#ifndef GYRACAL_REFINEMENT_REFINEMENT_CONSTANTS_H
#define GYRACAL_REFINEMENT_REFINEMENT_CONSTANTS_H

// Fixed values of the least-squares refinement. None of them touches the calibrations themselves.

#include "core/math_constants.h"

namespace gyracal::refinement {

// Robust scale: 1.4826 × the median absolute deviation estimates a Gaussian σ.
constexpr double kMadToSigma = 1.4826;
// Huber's threshold in units of that σ: 95 % efficiency on Gaussian residuals.
constexpr double kHuberTuning = 1.345;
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

// Coverage factor of the expanded uncertainty.
constexpr double kCoverageFactor = 2.0;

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

}  // namespace gyracal::refinement

#endif
