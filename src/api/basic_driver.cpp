// Placeholder until the basic run driver lands.
#include "api/basic_driver.h"

#include "api/run_status.h"
#include "measurement/GyraCalibration.h"

namespace gyracal {

bool RunBasicCalibration(GyraCalibration& calibration, double*) {
    calibration.restoreSamples();
    SetRunResult(TROVA_CALIB_NO_DATA);
    return false;
}

bool GradeCalibration(GyraCalibration&, double*) { return false; }

}  // namespace gyracal
