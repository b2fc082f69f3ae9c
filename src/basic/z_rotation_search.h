#ifndef GYRACAL_ROTATION_Z_ROTATION_SEARCH_H
#define GYRACAL_ROTATION_Z_ROTATION_SEARCH_H

class GyraCalibration;
class JVector;

namespace gyracal {

// Where the angle iteration stopped: the last angle evaluated (rad) and the cost there.
struct RotationSearchResult {
    double angle;
    double cost;
};

// Newton-type iteration of the angle about Z from `startAngle`, on the model the calibration object
// refers to. Prints one line per evaluation; at most 101 evaluations. The step computed last is not
// applied.
RotationSearchResult IterateRotationAngle(GyraCalibration& calibration, double startAngle);

// Finds the rotation about Z that lays the lines into their planes: writes the axis (0, 0, 1), the
// row-major 3×3 rotation and its angle, and returns the line-to-plane angle RMS there (rad).
double SearchZRotation(GyraCalibration& calibration, JVector& axis, double* matrix, double& angle);

// The search step of a basic run: searches, records the rotation in the object, rotates the samples
// when the rotation changed the angle RMS, and marks every sample valid. Always true.
bool RunRotationSearch(GyraCalibration& calibration);

}  // namespace gyracal

#endif
