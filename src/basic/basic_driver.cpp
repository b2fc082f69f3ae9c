#include "basic/basic_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "basic/calibration_constants.h"
#include "core/run_status.h"
#include "basic/GyraCalibration.h"
#include "platform/platform.h"
#include "basic/basic_report.h"
#include "basic/sample_files.h"
#include "basic/transform_estimation.h"
#include "basic/z_rotation_search.h"

namespace gyracal {

namespace {

constexpr int kTranslationIndex[3] = {3, 7, 11};

// Every comparison below is written so that a NaN makes it fail.
bool WithinDeviation(double value, double radius, double limit) { return std::fabs(value - radius) <= limit; }

bool NoWorseThan(double value, double reference, double radius) {
    return std::fabs(value - radius) <= std::fabs(reference - radius);
}

bool RotationPassed(const GyraCalibration& c) {
    return c.angleRmsRotated <= c.angleRmsRaw && c.angleRmsRotated <= kAngleRmsLimit;
}

bool TranslationPassed(const GyraCalibration& c) {
    const double r = c.smrRadius;
    if (!(NoWorseThan(c.startDistanceRmsFinal, c.startDistanceRmsRotated, r) &&
          NoWorseThan(c.startDistanceRmsFinal, c.startDistanceRmsRaw, r) &&
          WithinDeviation(c.startDistanceRmsFinal, r, kDistanceDeviationLimit))) {
        return false;
    }
    if (!c.hasEndPoints) return true;
    return NoWorseThan(c.endDistanceRmsFinal, c.endDistanceRmsRotated, r) &&
           NoWorseThan(c.endDistanceRmsFinal, c.endDistanceRmsRaw, r) &&
           WithinDeviation(c.endDistanceRmsFinal, r, kDistanceDeviationLimit);
}

bool CurrentMatrixGood(const GyraCalibration& c) {
    return c.currentAngleRms <= kAngleRmsLimit &&
           WithinDeviation(c.currentStartDistanceRms, c.smrRadius, kDistanceDeviationLimit) &&
           (!c.hasEndPoints || WithinDeviation(c.currentEndDistanceRms, c.smrRadius, kDistanceDeviationLimit));
}

// The new matrix wins with a better angle and distances no worse than the current matrix's, or with
// an angle better by more than the margin whatever the distances.
bool NewMatrixBeatsCurrent(const GyraCalibration& c) {
    const double r = c.smrRadius;
    const bool betterEverywhere =
        c.currentAngleRms > c.angleRmsRotated &&
        NoWorseThan(c.startDistanceRmsFinal, c.currentStartDistanceRms, r) &&
        (!c.hasEndPoints || NoWorseThan(c.endDistanceRmsFinal, c.currentEndDistanceRms, r));
    const bool clearlyBetterAngle = c.currentAngleRms > c.angleRmsRotated + kAngleRmsMargin;
    return betterEverywhere || clearlyBetterAngle;
}

// The caller gets no translation at all when any component is beyond the limit; a NaN component
// does not trigger it.
void LimitCallerTranslation(double* result) {
    const bool beyond = std::any_of(std::begin(kTranslationIndex), std::end(kTranslationIndex),
                                    [result](int k) { return std::fabs(result[k]) > kCallerTranslationLimit; });
    if (!beyond) return;
    for (int k : kTranslationIndex) result[k] = 0.0;
}

bool StopEarly(TROVA_CALIB_RESULT code) {
    SetRunResult(code);
    SetBasicRunStage(kStageFinished);
    return false;
}

}  // namespace

bool RunBasicCalibration(GyraCalibration& calibration, double* result) {
    SetBasicRunStage(kStageStarted);
    calibration.restoreSamples();
    calibration.startTicks = platform::TickCountMs();
    SetBasicRunStage(kStageTimed);
    if (calibration.validCount < kMinValidSamples) return StopEarly(TROVA_CALIB_NO_DATA);
    if (!RunRotationSearch(calibration)) return StopEarly(TROVA_CALIB_NO_SOLUTION);
    SetBasicRunStage(kStageEstimating);
    if (!RunEstimation(calibration)) return StopEarly(TROVA_CALIB_NO_SOLUTION);
    return GradeCalibration(calibration, result);
}

bool GradeCalibration(GyraCalibration& calibration, double* result) {
    const bool rotationSuccess = RotationPassed(calibration);
    const bool translationSuccess = rotationSuccess && TranslationPassed(calibration);

    bool decided = false;
    if (CurrentMatrixGood(calibration)) {
        SetRunResult(TROVA_CALIB_CURRENT_MATRIX_OK);
        decided = true;
    }
    if (rotationSuccess && translationSuccess && NewMatrixBeatsCurrent(calibration)) {
        SetRunResult(TROVA_CALIB_NEW_MATRIX_OK);
        decided = true;
    }
    if (!decided) SetRunResult(TROVA_CALIB_FAILED);
    SetBasicRunStage(kStageEstimating);

    std::copy(calibration.resultTransform, calibration.resultTransform + 16, result);
    calibration.endTicks = platform::TickCountMs();
    calibration.rotationSuccess = rotationSuccess;
    calibration.translationSuccess = translationSuccess;
    SetBasicRunStage(kStageFinished);

    WriteErrorOutput(calibration);
    // Only the caller's copy is limited: the object, and so the report and summary, keep the full
    // translation.
    LimitCallerTranslation(result);
    WriteBasicReport(calibration, calibration.endTicks - calibration.startTicks);
    return calibration.rotationSuccess;
}

}  // namespace gyracal
