#ifndef GYRACAL_API_BASIC_DRIVER_H
#define GYRACAL_API_BASIC_DRIVER_H

class GyraCalibration;

namespace gyracal {

// Runs and grades one basic calibration on a freshly constructed object; `result` (16 doubles,
// non-null) receives the matrix when the run is graded. Returns the rotation-success flag.
bool RunBasicCalibration(GyraCalibration& calibration, double* result);

// Decides the success flags and the result code, hands the matrix to the caller and writes the
// error output, the basic report and the summary row. Returns the rotation-success flag.
bool GradeCalibration(GyraCalibration& calibration, double* result);

}  // namespace gyracal

#endif
