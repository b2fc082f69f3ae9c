/*
 * Grades one basic calibration from its RMS figures and words the verdicts. The overloads taking a
 * GyraCalibration copy its statistics into a BasicGradeFigures and hand over to the overloads
 * taking figures, so grading works on plain numbers and alters nothing in the object.
 * DecideBasicGrade runs the tests as a chain: rotation first, translation after a passed rotation,
 * the comparison with the current matrix after both; the current matrix's own limits are checked
 * independently. ExplainBasicGrade starts from that decision and builds a GradeCheck per test,
 * whose text repeats the comparisons one at a time, so predicates and wording have to change
 * together.
 */
#include "basic/basic_grading.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/text_format.h"
#include "basic/GyraCalibration.h"
#include "basic/calibration_constants.h"
#include "core/math_constants.h"

namespace gyracal {

namespace {

// Distances are judged by how far they lie from the radius on either side: with radius 19.05, both
// 19.02 and 19.08 deviate by 0.03.
double Deviation(double value, double radius) { return std::fabs(value - radius); }

bool WithinDeviation(double value, double radius, double limit) { return Deviation(value, radius) <= limit; }

// Equality passes, so a step that leaves a distance unchanged does not fail. A NaN in either value
// makes the comparison false.
bool NoWorseThan(double value, double reference, double radius) {
    return Deviation(value, radius) <= Deviation(reference, radius);
}

// The angle RMS must be within the limit and also no higher than that of the samples as read; a
// small value that got worse still fails.
bool RotationPassed(const BasicGradeFigures& c) {
    return c.angleRmsRotated <= c.angleRmsRaw && c.angleRmsRotated <= c.limits.angle_rms_rad;
}

// The final distance must hold against both earlier stages, not just the limit. With r 19.05 and
// limit 0.05, raw 19.15, rotated 19.06 and final 19.08 fail: 0.03 is within the limit and better
// than 0.10, but farther than the rotated 0.01.
bool PointsPassed(double finalRms, double rotatedRms, double rawRms, double r, double limit) {
    return NoWorseThan(finalRms, rotatedRms, r) && NoWorseThan(finalRms, rawRms, r) && WithinDeviation(finalRms, r, limit);
}

bool TranslationPassed(const BasicGradeFigures& c) {
    const double r = c.smrRadius;
    const double limit = c.limits.distance_deviation_mm;
    if (!PointsPassed(c.startDistanceRmsFinal, c.startDistanceRmsRotated, c.startDistanceRmsRaw, r, limit)) return false;
    // Without end points the end figures are skipped; left at their default 0.0 they would deviate
    // by the whole radius and fail the run.
    return !c.hasEndPoints || PointsPassed(c.endDistanceRmsFinal, c.endDistanceRmsRotated, c.endDistanceRmsRaw, r, limit);
}

// Checks the current matrix against the limits alone; unlike the new matrix, it may be worse than
// the samples as read and still be good.
bool CurrentMatrixGood(const BasicGradeFigures& c) {
    return c.currentAngleRms <= c.limits.angle_rms_rad &&
           WithinDeviation(c.currentStartDistanceRms, c.smrRadius, c.limits.distance_deviation_mm) &&
           (!c.hasEndPoints || WithinDeviation(c.currentEndDistanceRms, c.smrRadius, c.limits.distance_deviation_mm));
}

// Strictly greater: equal angles do not count as better, and a NaN gives false.
bool BetterAngle(const BasicGradeFigures& c) { return c.currentAngleRms > c.angleRmsRotated; }
// With margin 0.00015 and current 0.0010, a new 0.0008 is clearly better (0.00095 lies below
// 0.0010), while 0.0009 gives 0.00105 and must rely on the distances.
bool ClearlyBetterAngle(const BasicGradeFigures& c) { return c.currentAngleRms > c.angleRmsRotated + c.limits.angle_margin_rad; }
bool DistancesNoWorseThanCurrent(const BasicGradeFigures& c) {
    const double r = c.smrRadius;
    return NoWorseThan(c.startDistanceRmsFinal, c.currentStartDistanceRms, r) &&
           (!c.hasEndPoints || NoWorseThan(c.endDistanceRmsFinal, c.currentEndDistanceRms, r));
}

// The new matrix wins with a better angle and distances no worse than the current matrix's, or with
// an angle better by more than the margin whatever the distances.
bool NewMatrixBeatsCurrent(const BasicGradeFigures& c) {
    return (BetterAngle(c) && DistancesNoWorseThanCurrent(c)) || ClearlyBetterAngle(c);
}

// --- the words ------------------------------------------------------------------------------------

std::string Rad(double value) { return FormatText("%.6g rad (%.4g°)", value, value * kDegreesPerRadian); }
std::string Mm(double value) { return FormatText("%.6g mm", value); }
std::string Number(double value) { return FormatText("%g", value); }

// Puts no separator before the first clause, so callers can add reasons without knowing whether
// others came before.
void Append(std::string& text, const std::string& part) { text += (text.empty() ? "" : "; ") + part; }

// Mirrors PointsPassed term by term: each comparison that fails there adds its clause here, up to
// three for one kind of point. A change to one without the other could leave a failed check with
// no reason.
void TranslationFailures(const char* kind, double finalRms, double rotatedRms, double rawRms, double radius,
                         double limit, std::string& failures) {
    const double final = Deviation(finalRms, radius);
    // A negated <= rather than >, so that a NaN, which fails the test, also gets its clause.
    if (!(final <= Deviation(rotatedRms, radius)))
        Append(failures, FormatText("%s distance RMS %s lies %s from %s after calibration, farther than after the "
                                "rotation alone (%s)",
                                kind, Mm(finalRms).c_str(), Mm(final).c_str(), Number(radius).c_str(),
                                Mm(Deviation(rotatedRms, radius)).c_str()));
    if (!(final <= Deviation(rawRms, radius)))
        Append(failures, FormatText("%s distance RMS after calibration lies %s from %s, farther than the data as read (%s)",
                                kind, Mm(final).c_str(), Number(radius).c_str(), Mm(Deviation(rawRms, radius)).c_str()));
    if (!(final <= limit))
        Append(failures, FormatText("%s distance RMS %s lies %s from %s, above the limit %s", kind, Mm(finalRms).c_str(),
                                Mm(final).c_str(), Number(radius).c_str(), Mm(limit).c_str()));
}

GradeCheck RotationCheck(const BasicGradeFigures& c) {
    GradeCheck check{"rotation", c.angleRmsRotated, c.limits.angle_rms_rad, RotationPassed(c), true, {}, "rotation", "rad"};
    const bool notWorse = c.angleRmsRotated <= c.angleRmsRaw;
    const bool withinLimit = c.angleRmsRotated <= c.limits.angle_rms_rad;
    if (check.passed) {
        check.reason = FormatText("angle RMS after rotation %s is within %s and not above the data as read (%s)",
                              Rad(c.angleRmsRotated).c_str(), Rad(c.limits.angle_rms_rad).c_str(), Rad(c.angleRmsRaw).c_str());
        return check;
    }
    // Two independent tests, not an else chain: an RMS can break both rules, and a NaN in the
    // rotated figure yields both clauses.
    if (!withinLimit)
        Append(check.reason, FormatText("angle RMS after rotation %s is above the limit %s", Rad(c.angleRmsRotated).c_str(),
                                    Rad(c.limits.angle_rms_rad).c_str()));
    if (!notWorse)
        Append(check.reason, FormatText("angle RMS after rotation %s is worse than the data as read (%s)",
                                    Rad(c.angleRmsRotated).c_str(), Rad(c.angleRmsRaw).c_str()));
    return check;
}

GradeCheck TranslationCheck(const BasicGradeFigures& c, bool rotationPassed) {
    const double r = c.smrRadius;
    // The figure is the deviation from the radius, not the RMS itself, so that it can be read
    // against the limit.
    GradeCheck check{"translation", Deviation(c.startDistanceRmsFinal, r), c.limits.distance_deviation_mm, false, true, {},
                     "translation", "mm"};
    if (!rotationPassed) {
        // An untested check keeps passed false, so a reader has to look at tested to tell a
        // skipped test from a failed one.
        check.tested = false;
        check.reason = "not tested: the rotation failed";
        return check;
    }
    check.passed = TranslationPassed(c);
    // The larger deviation is shown: start 0.02 and end 0.04 give 0.04. It can be within the limit
    // while the check fails, because the comparisons with the earlier stages count too.
    if (c.hasEndPoints) check.figure = std::fmax(check.figure, Deviation(c.endDistanceRmsFinal, r));
    if (check.passed) {
        const std::string end =
            c.hasEndPoints ? FormatText(" and %s (end)", Mm(Deviation(c.endDistanceRmsFinal, r)).c_str()) : std::string();
        check.reason = FormatText("distance RMS after calibration lies %s (start)%s from %s, within %s and closer than before",
                              Mm(Deviation(c.startDistanceRmsFinal, r)).c_str(), end.c_str(), Number(r).c_str(),
                              Mm(c.limits.distance_deviation_mm).c_str());
        return check;
    }
    TranslationFailures("start", c.startDistanceRmsFinal, c.startDistanceRmsRotated, c.startDistanceRmsRaw, r,
                        c.limits.distance_deviation_mm, check.reason);
    if (c.hasEndPoints)
        TranslationFailures("end", c.endDistanceRmsFinal, c.endDistanceRmsRotated, c.endDistanceRmsRaw, r,
                            c.limits.distance_deviation_mm, check.reason);
    return check;
}

// Figure and limit show the angle only, while passed covers the distances as well, so the check
// can fail with its figure below its limit; the reason then names the distance at fault.
GradeCheck CurrentCheck(const BasicGradeFigures& c) {
    const double r = c.smrRadius;
    GradeCheck check{"current matrix", c.currentAngleRms, c.limits.angle_rms_rad, CurrentMatrixGood(c), true, {}, "current_matrix",
                     "rad"};
    if (check.passed) {
        check.reason = FormatText("meets the limits (angle RMS %s)", Rad(c.currentAngleRms).c_str());
        return check;
    }
    std::string failures;
    if (!(c.currentAngleRms <= c.limits.angle_rms_rad))
        Append(failures, FormatText("its angle RMS %s is above %s", Rad(c.currentAngleRms).c_str(), Rad(c.limits.angle_rms_rad).c_str()));
    if (!(Deviation(c.currentStartDistanceRms, r) <= c.limits.distance_deviation_mm))
        Append(failures, FormatText("its start distance RMS %s lies %s from %s", Mm(c.currentStartDistanceRms).c_str(),
                                Mm(Deviation(c.currentStartDistanceRms, r)).c_str(), Number(r).c_str()));
    // The end distance is named only when end points exist, matching the condition in
    // CurrentMatrixGood.
    if (c.hasEndPoints && !(Deviation(c.currentEndDistanceRms, r) <= c.limits.distance_deviation_mm))
        Append(failures, FormatText("its end distance RMS %s lies %s from %s", Mm(c.currentEndDistanceRms).c_str(),
                                Mm(Deviation(c.currentEndDistanceRms, r)).c_str(), Number(r).c_str()));
    check.reason = "does not meet the limits: " + failures;
    return check;
}

GradeCheck BeatsCheck(const BasicGradeFigures& c, bool newMatrixPassed) {
    // The limit slot holds the current matrix's angle RMS, a moving reference rather than a fixed
    // limit. A figure below it does not by itself mean a pass.
    GradeCheck check{"new matrix beats current", c.angleRmsRotated, c.currentAngleRms, false, true, {}, "beats_current",
                     "rad"};
    if (!newMatrixPassed) {
        check.tested = false;
        check.reason = "not tested: the new matrix failed its own limits";
        return check;
    }
    check.passed = NewMatrixBeatsCurrent(c);
    const std::string mine = Rad(c.angleRmsRotated);
    const std::string current = Rad(c.currentAngleRms);
    // The order of the branches carries the meaning. A clearly better angle passes whatever the
    // distances, so it is taken first; a pass after that must have come from the distances. Once a
    // pass and a missing angle gain are ruled out, the distances are the remaining cause.
    if (ClearlyBetterAngle(c))
        check.reason = FormatText("its angle RMS %s is more than %s below the current %s", mine.c_str(),
                              Rad(c.limits.angle_margin_rad).c_str(), current.c_str());
    else if (check.passed)
        check.reason = FormatText("its angle RMS %s is below the current %s and its distances are no worse", mine.c_str(),
                              current.c_str());
    else if (!BetterAngle(c))
        check.reason = FormatText("its angle RMS %s is not below the current %s", mine.c_str(), current.c_str());
    else
        check.reason = FormatText("its angle RMS %s is below the current %s by less than %s, and its distances are worse "
                              "than the current matrix's",
                              mine.c_str(), current.c_str(), Rad(c.limits.angle_margin_rad).c_str());
    return check;
}

}  // namespace

// Each figure has to be copied here: one left out would stay at its default 0.0 and be compared as
// if it had been measured.
BasicGradeFigures GradeFiguresOf(const GyraCalibration& c) {
    BasicGradeFigures f;
    f.angleRmsRotated = c.angleRmsRotated;
    f.angleRmsRaw = c.angleRmsRaw;
    f.startDistanceRmsFinal = c.startDistanceRmsFinal;
    f.startDistanceRmsRotated = c.startDistanceRmsRotated;
    f.startDistanceRmsRaw = c.startDistanceRmsRaw;
    f.endDistanceRmsFinal = c.endDistanceRmsFinal;
    f.endDistanceRmsRotated = c.endDistanceRmsRotated;
    f.endDistanceRmsRaw = c.endDistanceRmsRaw;
    f.currentAngleRms = c.currentAngleRms;
    f.currentStartDistanceRms = c.currentStartDistanceRms;
    f.currentEndDistanceRms = c.currentEndDistanceRms;
    f.smrRadius = c.smrRadius;
    f.hasEndPoints = c.hasEndPoints;
    f.limits = c.limits;
    return f;
}

BasicGradeDecision DecideBasicGrade(const GyraCalibration& calibration) {
    return DecideBasicGrade(GradeFiguresOf(calibration));
}

std::vector<GradeCheck> ExplainBasicGrade(const GyraCalibration& calibration) {
    return ExplainBasicGrade(GradeFiguresOf(calibration));
}

BasicGradeDecision DecideBasicGrade(const BasicGradeFigures& calibration) {
    BasicGradeDecision decision;
    decision.rotationSuccess = RotationPassed(calibration);
    // The short circuit leaves translationSuccess false after a failed rotation, even when the
    // distances alone would pass.
    decision.translationSuccess = decision.rotationSuccess && TranslationPassed(calibration);
    // Decided whatever became of the new matrix, so a failed calibration still tells whether the
    // current matrix meets the limits.
    decision.currentMatrixGood = CurrentMatrixGood(calibration);
    decision.newMatrixBeatsCurrent =
        decision.rotationSuccess && decision.translationSuccess && NewMatrixBeatsCurrent(calibration);
    return decision;
}

std::vector<GradeCheck> ExplainBasicGrade(const BasicGradeFigures& calibration) {
    // The gates come from the decision itself, so a test that DecideBasicGrade did not reach is
    // reported as not tested.
    const BasicGradeDecision decision = DecideBasicGrade(calibration);
    return {RotationCheck(calibration), TranslationCheck(calibration, decision.rotationSuccess),
            CurrentCheck(calibration),
            BeatsCheck(calibration, decision.rotationSuccess && decision.translationSuccess)};
}

}  // namespace gyracal
