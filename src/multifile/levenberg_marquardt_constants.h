#ifndef GYRACAL_FITTING_LEVENBERG_MARQUARDT_CONSTANTS_H
#define GYRACAL_FITTING_LEVENBERG_MARQUARDT_CONSTANTS_H

// Fixed settings of the Levenberg–Marquardt refinement of the multi-file calibration. The
// parameters are radians (rotation vector) and millimetres (translation); the model values are
// millimetres and degrees; every threshold below is compared in those units.

namespace gyracal::lm {

// Number of parameters: rotation vector (rx, ry, rz), then translation (tx, ty, tz).
constexpr int kParameterCount = 6;
// Of those, the rotation comes first; objective 2 frees only these.
constexpr int kRotationParameterCount = 3;

// The two objectives the driver runs, and the length of their model vectors.
constexpr int kObjectiveAngleAndSpread = 2;               // (mean angle, distance spread)
constexpr int kObjectiveDistanceAngleAndSpread = 3;       // (mean distance, mean angle, spread)
constexpr int kModelLengthAngleAndSpread = 2;
constexpr int kModelLengthDistanceAngleAndSpread = 3;

// Relative perturbation of a free parameter for the central-difference Jacobian; the step is this
// times (1 + |p|), so it stays meaningful for parameters near zero.
constexpr double kRelativePerturbation = 0.00001;

constexpr double kStartingDamping = 0.01;
constexpr double kGainRatioAcceptance = 0.01;     // a step is taken only when ρ is strictly above
constexpr double kDampingDivisorOnAccept = 9.0;
constexpr double kSmallestDamping = 0.0000001;
constexpr double kDampingFactorOnReject = 11.0;
constexpr double kLargestDamping = 10000000.0;

constexpr double kGradientThreshold = 0.001;        // largest |JᵀWΔy|: initial test and r.h.s. rule
constexpr double kRelativeStepThreshold = 0.001;    // largest |hⱼ / pⱼ|
constexpr double kAbsoluteStepThreshold = 0.00001;  // largest |hⱼ|
constexpr double kRelativeStepOfZeroParameter = 100.0;
constexpr double kChiSquarePerValueThreshold = 0.01;  // χ² / m

// No stopping rule may fire before this iteration; the run ends at the last one regardless.
constexpr int kFirstIterationAllowedToStop = 3;
constexpr int kMaxIterations = 200;

// Added to the run progress once per iteration (two passes of 200 iterations make 1.0).
constexpr double kProgressPerIteration = 0.0025;

}  // namespace gyracal::lm

#endif
