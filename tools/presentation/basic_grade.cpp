/*
 * Repeats the basic calibration's pass or fail comparisons on a set of report figures and puts
 * each outcome into a sentence with the numbers compared. Four checks come back in a fixed order:
 * rotation, translation, current matrix, and new matrix against current. Later checks depend on
 * earlier ones: translation is tested only once rotation has passed, and the comparison with the
 * current matrix needs both. The current matrix is held to the limits on its own, whatever the new
 * one did. Distances are judged by how far their RMS lies from the reflector radius, not by their
 * size.
 */
#include "presentation/basic_grade.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "presentation/cli_constants.h"

namespace gyracal::cli {
namespace {

// The sign is dropped, so too short and too long count alike: with a radius of 19.05, distances of
// 19.03 and 19.07 both deviate by 0.02.
double Deviation(double distance, double radius) { return std::fabs(distance - radius); }

// Limits are compared in radians; the degrees are there for the reader and use the same truncated
// pi as the reports.
std::string Rad(double value) { return fmt::format("{:.6g} rad ({:.4g}°)", value, value * kDegreesPerRadian); }
std::string Mm(double value) { return fmt::format("{:.6g} mm", value); }

// The failed comparisons of one point kind (start or end) in the translation test.
void TranslationFailures(const char* kind, double finalRms, double rotatedRms, double rawRms, double radius,
                         std::vector<std::string>* failures) {
    // The three tests below are independent, so one point kind can add up to three sentences. Each
    // is written as !(a <= b) rather than a > b: a NaN figure makes every comparison false, and
    // this form then counts it as a failure instead of letting it through.
    const double final = Deviation(finalRms, radius);
    if (!(final <= Deviation(rotatedRms, radius)))
        failures->push_back(fmt::format("{} distance RMS {} lies {} from {} after calibration, farther than after "
                                        "the rotation alone ({})",
                                        kind, Mm(finalRms), Mm(final), radius, Mm(Deviation(rotatedRms, radius))));
    // Being closer than after the rotation alone is not enough: the result must also be no farther
    // from the radius than the data as read. Equality passes in both tests.
    if (!(final <= Deviation(rawRms, radius)))
        failures->push_back(fmt::format("{} distance RMS after calibration lies {} from {}, farther than the data "
                                        "as read ({})",
                                        kind, Mm(final), radius, Mm(Deviation(rawRms, radius))));
    // The absolute limit applies even when the calibration improved on both earlier stages.
    if (!(final <= kDistanceDeviationLimitMm))
        failures->push_back(fmt::format("{} distance RMS {} lies {} from {}, above the limit {}", kind, Mm(finalRms),
                                        Mm(final), radius, Mm(kDistanceDeviationLimitMm)));
}

// The separator goes in front of a part once text is non-empty, so one part stays bare, two give
// "a; b", and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

// Each check is filled in completely before it is pushed, because push_back stores a copy and
// later changes to the local variable would not reach the list.
std::vector<GradeCheck> ExplainBasicGrade(const BasicReportFigures& f, bool hasEndPoints) {
    std::vector<GradeCheck> checks;
    const double radius = f.smrRadius;

    GradeCheck rotation{"rotation", false, {}};
    // Both comparisons are false for a NaN angle RMS, so such a run fails the rotation and both
    // reasons are listed. An RMS equal to the raw value or to the limit still passes.
    const bool notWorse = f.angleRmsRotated <= f.angleRmsRaw;
    const bool withinLimit = f.angleRmsRotated <= kAngleRmsLimitRad;
    rotation.passed = notWorse && withinLimit;
    if (rotation.passed) {
        rotation.detail = fmt::format("angle RMS after rotation {} is within {} and not above the data as read ({})",
                                      Rad(f.angleRmsRotated), Rad(kAngleRmsLimitRad), Rad(f.angleRmsRaw));
    } else {
        // At least one of the two conditions is false here, so the joined detail cannot be empty.
        std::vector<std::string> why;
        if (!withinLimit)
            why.push_back(fmt::format("angle RMS after rotation {} is above the limit {}", Rad(f.angleRmsRotated),
                                      Rad(kAngleRmsLimitRad)));
        if (!notWorse)
            why.push_back(fmt::format("angle RMS after rotation {} is worse than the data as read ({})",
                                      Rad(f.angleRmsRotated), Rad(f.angleRmsRaw)));
        rotation.detail = Join(why);
    }
    checks.push_back(rotation);

    GradeCheck translation{"translation", false, {}};
    // A skipped check keeps passed at false and is told apart from a real failure by tested being
    // false. Code that reads the checks has to look at both flags.
    if (!rotation.passed) {
        translation.detail = "not tested: the rotation failed";
        translation.tested = false;
    } else {
        std::vector<std::string> failures;
        TranslationFailures("start", f.startDistanceRmsFinal, f.startDistanceRmsRotated, f.startDistanceRmsRaw, radius,
                            &failures);
        // Without end points the end figures are left out of both the test and the sentence, so
        // their values cannot affect the grade.
        if (hasEndPoints)
            TranslationFailures("end", f.endDistanceRmsFinal, f.endDistanceRmsRotated, f.endDistanceRmsRaw, radius,
                                &failures);
        // The verdict follows from the list of failures, so the passed flag and the reasons given
        // cannot disagree.
        translation.passed = failures.empty();
        translation.detail =
            translation.passed
                ? fmt::format("distance RMS after calibration lies {} (start){} from {}, within {} and closer than "
                              "before",
                              Mm(Deviation(f.startDistanceRmsFinal, radius)),
                              hasEndPoints ? fmt::format(" and {} (end)", Mm(Deviation(f.endDistanceRmsFinal, radius)))
                                           : std::string(),
                              radius, Mm(kDistanceDeviationLimitMm))
                : Join(failures);
    }
    checks.push_back(translation);

    GradeCheck current{"current matrix", false, {}};
    {
        // The current matrix is measured against the absolute limits alone; there is no earlier
        // stage to compare it with. The negated comparisons again turn a NaN into a failure.
        std::vector<std::string> failures;
        if (!(f.currentAngleRms <= kAngleRmsLimitRad))
            failures.push_back(fmt::format("its angle RMS {} is above {}", Rad(f.currentAngleRms), Rad(kAngleRmsLimitRad)));
        if (!(Deviation(f.currentStartDistanceRms, radius) <= kDistanceDeviationLimitMm))
            failures.push_back(fmt::format("its start distance RMS {} lies {} from {}", Mm(f.currentStartDistanceRms),
                                           Mm(Deviation(f.currentStartDistanceRms, radius)), radius));
        if (hasEndPoints && !(Deviation(f.currentEndDistanceRms, radius) <= kDistanceDeviationLimitMm))
            failures.push_back(fmt::format("its end distance RMS {} lies {} from {}", Mm(f.currentEndDistanceRms),
                                           Mm(Deviation(f.currentEndDistanceRms, radius)), radius));
        current.passed = failures.empty();
        current.detail = current.passed ? fmt::format("meets the limits (angle RMS {})", Rad(f.currentAngleRms))
                                        : "does not meet the limits: " + Join(failures);
    }
    checks.push_back(current);

    GradeCheck beats{"new matrix beats current", false, {}};
    // Past this test the new matrix's angle and tested distances are known to be numbers within
    // their limits, since a NaN would have failed above. The current matrix's figures may still be
    // NaN or out of limits.
    if (!rotation.passed || !translation.passed) {
        beats.detail = "not tested: the new matrix failed its own limits";
        beats.tested = false;
    } else {
        // Two ways to win: a lower angle RMS with distances no worse, or an angle RMS lower by
        // more than the margin, whatever the distances do. If the margin were 2 and the new RMS
        // 10, a current RMS of 11 would leave the decision to the distances, while 13 would win
        // outright.
        const bool clearlyBetterAngle = f.currentAngleRms > f.angleRmsRotated + kAngleMarginRad;
        const bool betterAngle = f.currentAngleRms > f.angleRmsRotated;
        // Distances are compared by their deviation from the radius, and equal deviations count as
        // no worse. With end points both kinds must hold; a start distance that improved does not
        // make up for an end distance that got worse.
        bool distancesNoWorse =
            Deviation(f.startDistanceRmsFinal, radius) <= Deviation(f.currentStartDistanceRms, radius);
        if (hasEndPoints)
            distancesNoWorse = distancesNoWorse &&
                               Deviation(f.endDistanceRmsFinal, radius) <= Deviation(f.currentEndDistanceRms, radius);
        beats.passed = (betterAngle && distancesNoWorse) || clearlyBetterAngle;
        // The order of the branches picks the reason. The clear win is named first because it
        // holds without the distances; the last branch is reached when the angle is better but not
        // by more than the margin and the distances are worse.
        if (clearlyBetterAngle)
            beats.detail = fmt::format("its angle RMS {} is more than {} below the current {}", Rad(f.angleRmsRotated),
                                       Rad(kAngleMarginRad), Rad(f.currentAngleRms));
        else if (beats.passed)
            beats.detail = fmt::format("its angle RMS {} is below the current {} and its distances are no worse",
                                       Rad(f.angleRmsRotated), Rad(f.currentAngleRms));
        else if (!betterAngle)
            beats.detail = fmt::format("its angle RMS {} is not below the current {}", Rad(f.angleRmsRotated),
                                       Rad(f.currentAngleRms));
        else
            beats.detail = fmt::format("its angle RMS {} is below the current {} by less than {}, and its distances "
                                       "are worse than the current matrix's",
                                       Rad(f.angleRmsRotated), Rad(f.currentAngleRms), Rad(kAngleMarginRad));
    }
    checks.push_back(beats);
    return checks;
}

}  // namespace gyracal::cli
