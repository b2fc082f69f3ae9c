#ifndef GYRACAL_BASIC_BASIC_GRADING_H
#define GYRACAL_BASIC_BASIC_GRADING_H

#include <vector>

#include "gyracal/run_common.h"

class GyraCalibration;

namespace gyracal {

// The four tests of a basic grading on a calibration object's statistics. Every comparison is
// written so that a NaN makes it fail.
struct BasicGradeDecision {
    bool rotationSuccess = false;
    bool translationSuccess = false;   // decided only after a successful rotation
    bool currentMatrixGood = false;
    bool newMatrixBeatsCurrent = false;  // decided only when both flags are set
};

BasicGradeDecision DecideBasicGrade(const GyraCalibration& calibration);

// The same tests as a person reads them: "rotation", "translation", "current matrix", "new matrix
// beats current", each with its figure, limit and one line saying what was compared with what.
std::vector<GradeCheck> ExplainBasicGrade(const GyraCalibration& calibration);

}  // namespace gyracal

#endif
