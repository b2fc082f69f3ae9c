// The exported multi-file calibration: the engine's multi-file driver behind the historical
// signature. It speaks to standard output and the error box, keeps the process-wide run status
// in step with the run, and hands the matrix and the spreads back in the caller's buffers.

#include <algorithm>

#include "core/engine_lock.h"
#include "core/process_observer.h"
#include "core/run_observer.h"
#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "multifile/data_files.h"
#include "multifile/multifile_driver.h"

namespace {

// What the caller's buffers receive: the spreads as soon as they were known, the matrix once the
// refinement had produced it, whatever happened after.
void HandBack(const gyracal::MultiFileRun& run, int count, double* matrix, double* tolerances) {
    if (tolerances != nullptr) {
        for (std::size_t i = 0; static_cast<long long>(i) < count && i < run.files.size(); ++i) {
            if (!run.files[i].spread_computed) break;
            tolerances[i] = run.files[i].spread_mm;
        }
    }
    if (run.refined) std::copy(run.matrix.begin(), run.matrix.end(), matrix);
}

}  // namespace

bool fnGyraCalibrationPro(data_file_description* const files, int count, int /*reserved*/,
                          double* matrix, double* tolerances) {
    if (files == nullptr || matrix == nullptr) return false;
    // Held for the whole call, so that concurrent callers run one after the other; the two status
    // queries never take it.
    const auto lock = gyracal::LockEngine();
    gyracal::MultiFileRun run;
    try {
        gyracal::MultiFileJob job;
        job.files = gyracal::PairsToRead(files, count);
        std::copy(matrix, matrix + job.start.size(), job.start.begin());
        if (tolerances != nullptr) {
            job.toleranceMm = tolerances[0];
            job.fileSpreads = true;
        }
        gyracal::RunObserver observer = gyracal::ProcessWideObserver();
        gyracal::RunMultiFileCalibration(job, observer, run);
    } catch (...) {
        HandBack(run, count, matrix, tolerances);
        gyracal::SetRunResult(TROVA_CALIB_FAILED);
        return false;
    }
    HandBack(run, count, matrix, tolerances);
    return run.completed;
}
