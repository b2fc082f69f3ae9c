// The multi-file entry point and the two status queries. The entry points are the library's
// boundary: nothing thrown inside a run (a matrix-library exception, an allocation failure) passes
// it. The basic one lives in basic_entry_point.cpp.

#include <memory>
#include <new>

#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "multifile/multifile_driver.h"

using gyracal::GetRunResult;
using gyracal::SetRunProgress;
using gyracal::SetRunResult;

bool fnGyraCalibrationPro(data_file_description* const files, int count, int /*reserved*/,
                          double* matrix, double* tolerances) {
    if (files == nullptr || matrix == nullptr) return false;
    try {
        return gyracal::RunMultiFileCalibration(files, count, matrix, tolerances);
    } catch (...) {
        SetRunResult(TROVA_CALIB_FAILED);
        return false;
    }
}

TROVA_CALIB_RESULT fnGyraCalibResult() {
    const TROVA_CALIB_RESULT result = GetRunResult();
    SetRunProgress(0.0f);
    return result;
}

int fnGyraCalibProgress() { return gyracal::ProgressPercent(gyracal::GetRunProgress()); }
