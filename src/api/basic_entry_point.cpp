// fnGyraCalibration over the engine's basic run: the exported function's own places for every file, standard output
// for the progress text, the process-wide run status for the outcome.

#include "basic/basic_engine.h"
#include "basic/calibration_constants.h"
#include "core/engine_lock.h"
#include "core/process_observer.h"
#include "gyracal/gyracal.h"

bool fnGyraCalibration(char* inputPath, int currentMatrixNumber, double* result) {
    if (result == nullptr) return false;
    const auto lock = gyracal::LockEngine();
    gyracal::RunObserver observer = gyracal::ProcessWideObserver();
    observer.SetResult(TROVA_CALIB_NONE);
    try {
        gyracal::BasicIntake intake;
        intake.currentMatrixNumber = currentMatrixNumber;
        intake.smrRadius = gyracal::kSmrRadius;
        intake.radiusScale = gyracal::kRadiusScale;
        intake.inputPath = inputPath;
        const gyracal::BasicRun run = gyracal::RunBasicCalibrationValue(intake, observer);
        if (run.graded) std::copy(run.caller_matrix.begin(), run.caller_matrix.end(), result);
        return run.rotation_success;
    } catch (...) {
        observer.SetResult(TROVA_CALIB_NO_SOLUTION);
        return false;
    }
}
