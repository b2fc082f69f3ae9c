// The four exported functions. They are the library's boundary: nothing thrown inside a run
// (a matrix-library exception, an allocation failure) passes it.

#include <memory>
#include <new>

#include "basic/basic_driver.h"
#include "basic/calibration_constants.h"
#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "basic/GyraCalibration.h"

using gyracal::GetRunResult;
using gyracal::SetRunProgress;
using gyracal::SetRunResult;

bool fnGyraCalibration(char* inputPath, int currentMatrixNumber, double* result) {
    if (result == nullptr) return false;
    SetRunResult(TROVA_CALIB_NONE);
    try {
        auto calibration = std::make_unique<GyraCalibration>(
            currentMatrixNumber, gyracal::kSmrRadius, gyracal::kRadiusScale, inputPath);
        return gyracal::RunBasicCalibration(*calibration, result);
    } catch (...) {
        SetRunResult(TROVA_CALIB_NO_SOLUTION);
        return false;
    }
}

// fnGyraCalibrationPro lives in multifile_entry_point.cpp.

TROVA_CALIB_RESULT fnGyraCalibResult() {
    const TROVA_CALIB_RESULT result = GetRunResult();
    SetRunProgress(0.0f);
    return result;
}

int fnGyraCalibProgress() { return gyracal::ProgressPercent(gyracal::GetRunProgress()); }
