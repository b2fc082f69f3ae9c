#ifndef GYRACAL_ROTATION_ROTATION_CONSTANTS_H
#define GYRACAL_ROTATION_ROTATION_CONSTANTS_H

// Fixed values of the Z-rotation search and the transform estimation. The digits are part of the
// results: reports and host integrations compare them digit by digit.

namespace gyracal {

// The iteration stops once the cost Σg² falls below this absolute value (dimensionless, a sum of
// squared sines).
constexpr double kCostTolerance = 0.001;
// ... or once a Newton step is shorter than this (rad).
constexpr double kStepTolerance = 1e-8;
// ... or after this many steps: evaluations are numbered 0 to kMaxIterations.
constexpr int kMaxIterations = 100;
// Stand-in for a curvature of exactly zero, so the step stays finite (it is then zero too).
constexpr double kZeroCurvatureDivisor = 1e-6;
// Angle the iteration starts from (rad).
constexpr double kSearchStartAngle = 0.0;

// A sample stays while its distance deviates from the expected one by at most this multiple of the
// deviation of the RMS distance.
constexpr double kDistanceFilterFactor = 2.0;

}  // namespace gyracal

#endif
