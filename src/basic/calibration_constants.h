#ifndef GYRACAL_API_CALIBRATION_CONSTANTS_H
#define GYRACAL_API_CALIBRATION_CONSTANTS_H

namespace gyracal {

// Radius of the spherically mounted reflector: a calibrated line or point lies this far from its
// plane (mm).
constexpr double kSmrRadius = 19.05;
// Factor on the radius in the basic distance filter, as the entry point passes it.
constexpr double kRadiusScale = 1.0;

// Grading of a basic run.
// Fewest valid samples a basic run works with.
constexpr int kMinValidSamples = 10;
// Limit of a line-to-plane angle RMS (rad).
constexpr double kAngleRmsLimit = 0.0015;
// Limit of the deviation of a distance RMS from the reflector radius (mm).
constexpr double kDistanceDeviationLimit = 0.05;
// Margin by which a new angle RMS must beat the current one when the distances do not improve too
// (rad).
constexpr double kAngleRmsMargin = 0.00015;
// Largest translation component handed to the caller; beyond it the caller gets none (mm).
constexpr double kCallerTranslationLimit = 1.0;

// Stages of a basic run (percent), recorded for diagnostics only.
constexpr int kStageStarted = 0;
constexpr int kStageTimed = 1;
constexpr int kStageSearchDone = 95;
constexpr int kStageEstimating = 99;
constexpr int kStageFinished = 100;

}  // namespace gyracal

#endif
