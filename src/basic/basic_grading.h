#ifndef GYRACAL_BASIC_BASIC_GRADING_H
#define GYRACAL_BASIC_BASIC_GRADING_H

#include <vector>

#include "gyracal/basic.h"
#include "gyracal/run_common.h"

class GyraCalibration;

namespace gyracal {

// The statistics a basic grading compares, named as the calibration object names them: those of
// its matrix (rotated, final), of the samples as read (raw) and of the current matrix.
struct BasicGradeFigures {
    double angleRmsRotated = 0.0;
    double angleRmsRaw = 0.0;
    double startDistanceRmsFinal = 0.0;
    double startDistanceRmsRotated = 0.0;
    double startDistanceRmsRaw = 0.0;
    double endDistanceRmsFinal = 0.0;
    double endDistanceRmsRotated = 0.0;
    double endDistanceRmsRaw = 0.0;
    double currentAngleRms = 0.0;
    double currentStartDistanceRms = 0.0;
    double currentEndDistanceRms = 0.0;
    double smrRadius = 0.0;
    bool hasEndPoints = false;
    BasicLimits limits;
};

// The figures of the calibration object's own matrix.
BasicGradeFigures GradeFiguresOf(const GyraCalibration& calibration);

// The four tests of a basic grading on a calibration object's statistics. Every comparison is
// written so that a NaN makes it fail.
struct BasicGradeDecision {
    bool rotationSuccess = false;
    bool translationSuccess = false;   // decided only after a successful rotation
    bool currentMatrixGood = false;
    bool newMatrixBeatsCurrent = false;  // decided only when both flags are set
};

BasicGradeDecision DecideBasicGrade(const GyraCalibration& calibration);
BasicGradeDecision DecideBasicGrade(const BasicGradeFigures& figures);

// The same tests as a person reads them: "rotation", "translation", "current matrix", "new matrix
// beats current", each with its figure, limit and one line saying what was compared with what.
std::vector<GradeCheck> ExplainBasicGrade(const GyraCalibration& calibration);
std::vector<GradeCheck> ExplainBasicGrade(const BasicGradeFigures& figures);

}  // namespace gyracal

#endif
