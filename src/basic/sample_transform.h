#ifndef GYRACAL_ROTATION_SAMPLE_TRANSFORM_H
#define GYRACAL_ROTATION_SAMPLE_TRANSFORM_H

class GyraCalibration;
class JVector;

namespace gyracal {

// Moves `count` points (p -> R·p + t) and directions (d -> R·d, not renormalised) in place by the
// row-major 4×4 `matrix`; either array may be null. Only the upper three rows are read.
bool ApplyTransform(int count, JVector* directions, JVector* points, const double* matrix);

// Moves the line data of every sample read (directions and start points, end points when read).
// The plane data define the target frame and never move.
void ApplyTransformToSamples(GyraCalibration& calibration, const double* matrix);

// RMS of the plain start- and end-point-to-plane distances over the valid samples, counting at most
// validCount of them in index order (the first valid one even when validCount is 0). Without end
// points the end RMS is 0; with no valid sample both are NaN.
bool ComputeDistanceRms(const GyraCalibration& calibration, double& startRms, double& endRms);

}  // namespace gyracal

#endif
