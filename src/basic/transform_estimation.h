#ifndef GYRACAL_ROTATION_TRANSFORM_ESTIMATION_H
#define GYRACAL_ROTATION_TRANSFORM_ESTIMATION_H

class GyraCalibration;

namespace gyracal {

// Completes the result transform after the Z-rotation search: measures the distances under the
// rotation, drops samples whose distance deviates too much, solves the translation, moves the
// samples by the whole transform and measures again. False when no sample is valid, the filter
// would drop all of them or the solve is singular. Writes no file: the calibrated-data file follows.
bool RunEstimation(GyraCalibration& calibration);

// Clears the flag of every valid sample whose start (or end) distance deviates from the expected
// smrRadius × radiusScale by more than `factor` times the deviation of the RMS `startRms` (`endRms`).
// False, with validCount untouched, when that would clear every remaining sample.
bool FilterByDistance(double startRms, double endRms, double factor, GyraCalibration& calibration);

// Least-squares translation that puts every moved point smrRadius from its plane on the normal's
// side (normal equations, solved by LU). False when the normal matrix is all zero or singular.
bool SolveTranslation(const GyraCalibration& calibration, double* translation);

}  // namespace gyracal

#endif
