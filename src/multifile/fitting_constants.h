#ifndef GYRACAL_FITTING_FITTING_CONSTANTS_H
#define GYRACAL_FITTING_FITTING_CONSTANTS_H

#include "core/math_constants.h"

namespace gyracal {

// Distance at which a scanned surface point lies from its file's plane: the reflector radius (mm).
constexpr double kExpectedPlaneDistance = 19.05;

// Degrees from radians as the reports have always shown them: × 180 / kPiSevenDecimals.
constexpr double kHalfTurnDegrees = 180.0;

// A file's scanned points give an angle residual only when more than this many were collected.
constexpr int kMinAngleFitPoints = 30;

// Modified Thompson tau: τ(n) for n = 3 … 40 residuals, and the factor above 40.
constexpr int kTauTableFirstCount = 3;
constexpr int kTauTableLastCount = 40;
constexpr double kTauTable[kTauTableLastCount - kTauTableFirstCount + 1] = {
    1.15,  1.393, 1.572, 1.656, 1.711, 1.749, 1.777, 1.798, 1.815, 1.829,   // 3 … 12
    1.84,  1.849, 1.858, 1.865, 1.871, 1.876, 1.881, 1.885, 1.889, 1.893,   // 13 … 22
    1.896, 1.899, 1.902, 1.904, 1.906, 1.908, 1.91,  1.911, 1.913, 1.914,   // 23 … 32
    1.916, 1.917, 1.919, 1.92,  1.921, 1.922, 1.923, 1.924};                // 33 … 40
constexpr double kTauAboveTable = 1.96;
// The outlier test refuses a larger share of rejections than this.
constexpr double kLargestOutlierFraction = 1.0;
// Fewest residuals the outlier test works on.
constexpr int kMinOutlierResiduals = 3;

}  // namespace gyracal

#endif
