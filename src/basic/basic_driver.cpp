#include "basic/basic_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "basic/GyraCalibration.h"
#include "basic/basic_grading.h"
#include "basic/basic_report.h"
#include "basic/calibration_constants.h"
#include "basic/sample_files.h"
#include "basic/transform_estimation.h"
#include "basic/z_rotation_search.h"
#include "gyracal/gyracal.h"
#include "platform/platform.h"

namespace gyracal {

namespace {

constexpr int kTranslationIndex[3] = {3, 7, 11};

bool StopEarly(GyraCalibration& calibration, TROVA_CALIB_RESULT code) {
    calibration.observer->SetResult(code);
    calibration.observer->SetStage(kStageFinished);
    return false;
}

// The run needs this file: a selected one that cannot be written fails the estimation.
bool WriteCalibratedDataWhenWanted(GyraCalibration& calibration) {
    return !calibration.outputs.Wants(kCalibratedDataFile) || WriteCalibratedData(calibration);
}

}  // namespace

bool LimitCallerTranslation(double* result) {
    const bool beyond = std::any_of(std::begin(kTranslationIndex), std::end(kTranslationIndex),
                                    [result](int k) { return std::fabs(result[k]) > kCallerTranslationLimit; });
    if (!beyond) return false;
    for (int k : kTranslationIndex) result[k] = 0.0;
    return true;
}

bool RunBasicCalibration(GyraCalibration& calibration, double* result) {
    RunObserver& observer = *calibration.observer;
    observer.SetStage(kStageStarted);
    calibration.restoreSamples();
    calibration.startTicks = platform::TickCountMs();
    observer.SetStage(kStageTimed);
    // A stopped run sets no result and writes nothing more; the caller reads the observer.
    if (observer.StopRequested()) return false;
    if (calibration.validCount < kMinValidSamples) return StopEarly(calibration, TROVA_CALIB_NO_DATA);
    if (!RunRotationSearch(calibration)) return StopEarly(calibration, TROVA_CALIB_NO_SOLUTION);
    observer.SetStage(kStageEstimating);
    if (observer.StopRequested()) return false;
    if (!RunEstimation(calibration)) return StopEarly(calibration, TROVA_CALIB_NO_SOLUTION);
    if (observer.StopRequested()) return false;
    if (!WriteCalibratedDataWhenWanted(calibration)) return StopEarly(calibration, TROVA_CALIB_NO_SOLUTION);
    return GradeCalibration(calibration, result);
}

bool GradeCalibration(GyraCalibration& calibration, double* result) {
    RunObserver& observer = *calibration.observer;
    const BasicGradeDecision decision = DecideBasicGrade(calibration);

    bool decided = false;
    if (decision.currentMatrixGood) {
        observer.SetResult(TROVA_CALIB_CURRENT_MATRIX_OK);
        decided = true;
    }
    if (decision.newMatrixBeatsCurrent) {
        observer.SetResult(TROVA_CALIB_NEW_MATRIX_OK);
        decided = true;
    }
    if (!decided) observer.SetResult(TROVA_CALIB_FAILED);
    observer.SetStage(kStageEstimating);

    std::copy(calibration.resultTransform, calibration.resultTransform + 16, result);
    calibration.endTicks = platform::TickCountMs();
    calibration.rotationSuccess = decision.rotationSuccess;
    calibration.translationSuccess = decision.translationSuccess;
    observer.SetStage(kStageFinished);
    // Graded, but a run stopped here leaves its result to the caller and writes none of its files.
    if (observer.StopRequested()) return false;

    if (calibration.outputs.Wants(kErrorOutputFile)) WriteErrorOutput(calibration);
    // Only the caller's copy is limited: the object, and so the report and summary, keep the full
    // translation.
    (void)LimitCallerTranslation(result);
    WriteBasicReport(calibration, calibration.endTicks - calibration.startTicks);
    return calibration.rotationSuccess;
}

}  // namespace gyracal
