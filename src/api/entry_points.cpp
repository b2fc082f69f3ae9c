// The two status queries. The calibrations' entry points live beside them, one file each
// (basic_entry_point.cpp, multifile_entry_point.cpp); they are the library's boundary: nothing
// thrown inside a run (a matrix-library exception, an allocation failure) passes it.

#include "core/run_status.h"
#include "gyracal/gyracal.h"

using gyracal::GetRunResult;
using gyracal::SetRunProgress;

TROVA_CALIB_RESULT fnGyraCalibResult() {
    const TROVA_CALIB_RESULT result = GetRunResult();
    SetRunProgress(0.0f);
    return result;
}

int fnGyraCalibProgress() { return gyracal::ProgressPercent(gyracal::GetRunProgress()); }
