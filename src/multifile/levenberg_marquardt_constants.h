#ifndef GYRACAL_FITTING_LEVENBERG_MARQUARDT_CONSTANTS_H
#define GYRACAL_FITTING_LEVENBERG_MARQUARDT_CONSTANTS_H

// The shape of the problem the Levenberg–Marquardt solver works on. Its tunable settings are the
// defaults of lm::Options.

namespace gyracal::lm {

// Number of parameters: rotation vector (rx, ry, rz, rad), then translation (tx, ty, tz, mm).
constexpr int kParameterCount = 6;
// Of those, the rotation comes first; the angle-and-spread objective frees only these.
constexpr int kRotationParameterCount = 3;

// Length of the model vectors of the two objectives.
constexpr int kModelLengthAngleAndSpread = 2;               // (mean angle, distance spread)
constexpr int kModelLengthDistanceAngleAndSpread = 3;       // (mean distance, mean angle, spread)

}  // namespace gyracal::lm

#endif
