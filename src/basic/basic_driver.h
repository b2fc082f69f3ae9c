#ifndef GYRACAL_BASIC_BASIC_DRIVER_H
#define GYRACAL_BASIC_BASIC_DRIVER_H

class GyraCalibration;

namespace gyracal {

// Runs and grades one basic calibration on a freshly constructed object; `result` (16 doubles,
// non-null) receives the matrix when the run is graded. Returns the rotation-success flag. The
// result code and stage go to the object's observer.
bool RunBasicCalibration(GyraCalibration& calibration, double* result);

// Decides the success flags and the result code, hands the matrix to the caller and writes the
// error output, the basic report and the summary row. Returns the rotation-success flag.
bool GradeCalibration(GyraCalibration& calibration, double* result);

// The caller gets no translation at all when any component is beyond 1 mm; a NaN component does
// not trigger it. True when it was set to zero.
bool LimitCallerTranslation(double* matrix);

}  // namespace gyracal

#endif
