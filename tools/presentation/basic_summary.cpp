/*
 * Turns the outcome of a finished basic calibration run into a text summary and into one JSON
 * object. Both builders read the same BasicRunOutcome and change nothing in it. The solved
 * rotation, translation and error figures appear only when the run was graded, while the grade,
 * the recommendation and the file lists are handled either way. The private helpers lay out the
 * figures table, name the four stages in JSON and state the rotation as axis and angle, so text
 * and JSON agree on them.
 */
#include "presentation/basic_summary.h"

#include <fmt/format.h>

#include "presentation/cli_constants.h"
#include "presentation/json_output.h"
#include "presentation/recommendation_output.h"
#include "presentation/summary_sections.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {
namespace {

// The grade's first two checks carry the limits of the angle RMS and of the distance deviation.
constexpr std::size_t kRotationCheck = 0;
constexpr std::size_t kTranslationCheck = 1;

// Right-aligned in 14 columns to sit under the table's headings. `precision` fills the nested
// braces and counts significant digits, not decimals: 0.000123456789 with 6 gives 0.000123457.
std::string Figure(double value, int precision) { return fmt::format("{:>14.{}g}", value, precision); }

// Builds the table row by row, with the stages in the fixed order raw, rotated, final_, current,
// which must match the heading. The GYRACAL_ macros are joined to the neighbouring literals at
// compile time, so they have to remain string literals, and a brace inside one would be read as
// part of the format.
std::string FiguresTable(const BasicRunOutcome& outcome) {
    const BasicRun& r = outcome.run;
    std::string out;
    // The widths 26 and 14 are repeated in each row below; change them together with Figure, or
    // the columns drift apart.
    out += fmt::format(GYRACAL_HEADER_ROW "  {:<26}" GYRACAL_CELL "{:>14}" GYRACAL_CELL "{:>14}" GYRACAL_CELL "{:>14}" GYRACAL_CELL "{:>14}\n", "", "as read", "rotated", "calibrated", "current");
    out += fmt::format("  {:<26}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}\n", "angle RMS (rad)", Figure(r.raw.angle_rms, 6),
                       Figure(r.rotated.angle_rms, 6), Figure(r.final_.angle_rms, 6), Figure(r.current.angle_rms, 6));
    // The same four values as the row above, converted for display: 0.001 rad is shown as
    // 0.0572958.
    out += fmt::format("  {:<26}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}\n", "angle RMS (deg)", Figure(r.raw.angle_rms * kDegreesPerRadian, 6),
                       Figure(r.rotated.angle_rms * kDegreesPerRadian, 6),
                       Figure(r.final_.angle_rms * kDegreesPerRadian, 6),
                       Figure(r.current.angle_rms * kDegreesPerRadian, 6));
    // Distances get eight significant digits, not six, because they lie near the reflector radius
    // and the deviation from it sits in the last digits: 19.051234 keeps all its decimals.
    out += fmt::format("  {:<26}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}\n", "start distance RMS (mm)", Figure(r.raw.start_distance_rms, 8),
                       Figure(r.rotated.start_distance_rms, 8), Figure(r.final_.start_distance_rms, 8),
                       Figure(r.current.start_distance_rms, 8));
    // Without end points there is no end distance to report, so the row is left out.
    if (r.has_end_points)
        out += fmt::format("  {:<26}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}" GYRACAL_CELL "{}\n", "end distance RMS (mm)", Figure(r.raw.end_distance_rms, 8),
                           Figure(r.rotated.end_distance_rms, 8), Figure(r.final_.end_distance_rms, 8),
                           Figure(r.current.end_distance_rms, 8));
    // Testing the larger of the two indexes covers both reads below; a grade with fewer than two
    // checks drops the line.
    if (r.grade.size() > kTranslationCheck)
        out += fmt::format("  (distances aim at the reflector radius {} mm; limits: angle RMS {} rad, distance within "
                           "{} mm)\n",
                           outcome.smrRadius, r.grade[kRotationCheck].limit, r.grade[kTranslationCheck].limit);
    return out;
}

// Keys one distance figure by stage, in the order of the text table's columns. The arguments are
// four plain doubles, so a swapped pair would compile and mislabel the values.
nlohmann::json StatisticsJson(double raw, double rotated, double final, double current) {
    return {{"as_read", JsonNumber(raw)},
            {"rotated", JsonNumber(rotated)},
            {"calibrated", JsonNumber(final)},
            {"current", JsonNumber(current)}};
}

// The rotation the run's search found: an angle about +Z, as the report states it.
AxisAngle BasicRotation(const BasicRun& run) {
    // The axis is constant, so the direction of the turn is carried by the sign of the angle
    // alone.
    AxisAngle rotation;
    rotation.axis = {0.0, 0.0, 1.0};
    rotation.angleRad = run.rotation_angle;
    return rotation;
}

// `passed` is looked at first, so "skip" means neither passed nor tested, and "FAIL" means tested
// without passing.
const char* Mark(const GradeCheck& check) { return check.passed ? "pass" : check.tested ? "FAIL" : "skip"; }

}  // namespace

// Appends the sections from top to bottom, the most important first: headline, translation
// warning, run settings, figures, matrix, grade, recommendation, then warnings and files.
// `matrixForms` affects the recommendation section alone.
std::string FormatBasicSummary(const BasicRunOutcome& outcome, bool matrixForms) {
    // run.matrix is a flat array stored row by row with four values to a row, so the indexes 3, 7
    // and 11 used below are the last column of the first three rows, which is the translation.
    const BasicRun& run = outcome.run;
    std::string out = RecommendationHeadline(run.recommendation, outcome.Code());
    // Next, because the matrix a host would take from this run is not the one the figures describe.
    if (run.graded && run.translation_limited)
        out += fmt::format("TRANSLATION LIMITED: the solved translation ({:.6f}, {:.6f}, {:.6f}) mm exceeds 1 mm in a "
                           "component, so the matrix returned to the caller has the translation (0, 0, 0)\n",
                           run.matrix[3], run.matrix[7], run.matrix[11]);
    out += fmt::format("basic calibration of {}\n", outcome.inputPath);
    out += ResultLine(outcome.Code());
    out += fmt::format("current matrix: {}\n", outcome.currentSource);
    out += RunSettingsText(outcome.nonDefault, outcome.excluded);
    for (const auto& note : outcome.notes) out += "  " + note + "\n";
    // A run that was not graded has no solved figures to show; the sections after this block have
    // their own conditions and may still appear.
    if (run.graded) {
        const AxisAngle rotation = BasicRotation(run);
        const auto& axis = rotation.axis;
        out += fmt::format("\nrotation     axis ({:.6f}, {:.6f}, {:.6f}), angle {:.6f}°\n", axis[0], axis[1], axis[2],
                           rotation.angleRad * kDegreesPerRadian);
        // Prints the translation as solved even when the limit took effect; the suffix then tells
        // the reader that these are not the numbers the caller got.
        out += fmt::format("translation  ({:.6f}, {:.6f}, {:.6f}) mm{}\n", run.matrix[3], run.matrix[7],
                           run.matrix[11], run.translation_limited ? "  (the caller received 0, 0, 0)" : "");
        out += fmt::format("samples      {} read, {} used, {} removed by the distance filter\n\n",
                           outcome.SamplesRead(), outcome.SamplesUsed(), outcome.SamplesRemoved());
        out += FiguresTable(outcome);
    }
    // The outcome may hold no matrix for the caller, in which case the heading is left out as
    // well.
    if (const auto caller = outcome.CallerMatrix()) out += "\nmatrix returned to the caller:\n" + FormatMatrixTable(*caller, "  ");
    // Depends on the list of checks and not on run.graded, so the heading does not appear above an
    // empty list.
    if (!run.grade.empty()) {
        out += "\ngrade:\n";
        for (const GradeCheck& check : run.grade)
            out += fmt::format("  [{}] {}: {}\n", Mark(check), check.name, check.reason);
    }
    out += "\n" + FormatRecommendation(run.recommendation, matrixForms);
    out += WarningsAndFilesText(outcome.warnings, outcome.filesWritten);
    return out;
}

// Fills the object in the order of the text summary where the two overlap. For a run without a
// grade, "solved_matrix" and "figures" are present as null, but "rotation", "translation_mm",
// "translation_limited" and "normal_matrix" are absent, so a script has to test for those keys.
nlohmann::json BasicSummaryJson(const BasicRunOutcome& outcome) {
    const BasicRun& run = outcome.run;
    nlohmann::json j;
    j["command"] = "basic";
    j["input"] = outcome.inputPath;
    j["output_folder"] = outcome.outputFolder;
    j["current_matrix"] = outcome.currentSource;
    j["settings"] = SettingsJson(outcome.smrRadius, outcome.limits, outcome.excludes, outcome.excluded);
    AddResultJson(outcome.Code(), j);
    // Repeated inside "figures" for graded runs; this copy is there for ungraded ones too.
    j["rotation_success"] = run.rotation_success;
    j["exit_status"] = outcome.exitStatus;
    // What the caller received, as opposed to "solved_matrix" below, which is what the run
    // computed. The two differ when the translation limit set the caller's translation to zero.
    j["matrix"] = JsonMatrix(outcome.CallerMatrix());
    j["samples"] = {
        {"read", outcome.SamplesRead()}, {"used", outcome.SamplesUsed()}, {"removed", outcome.SamplesRemoved()}};
    j["has_end_points"] = run.has_end_points;
    if (run.graded) {
        j["solved_matrix"] = JsonMatrix(run.matrix);
        j["rotation"] = RotationJson(BasicRotation(run));
        j["translation_mm"] = TranslationJson(run.matrix);
        j["translation_limited"] = run.translation_limited;
        // Nested braces become JSON objects because each inner pair starts with a string. The end
        // distance keeps its key and turns null without end points; the explicit
        // nlohmann::json(nullptr) gives both branches of the conditional the same type.
        j["figures"] = {
            {"smr_radius_mm", JsonNumber(outcome.smrRadius)},
            {"angle_rms_rad",
             {{"as_read", JsonNumber(run.raw.angle_rms)},
              {"rotated", JsonNumber(run.rotated.angle_rms)},
              {"current", JsonNumber(run.current.angle_rms)}}},
            {"start_distance_rms_mm", StatisticsJson(run.raw.start_distance_rms, run.rotated.start_distance_rms,
                                                     run.final_.start_distance_rms, run.current.start_distance_rms)},
            {"end_distance_rms_mm", run.has_end_points
                                        ? StatisticsJson(run.raw.end_distance_rms, run.rotated.end_distance_rms,
                                                         run.final_.end_distance_rms, run.current.end_distance_rms)
                                        : nlohmann::json(nullptr)},
            {"rotation_success", run.rotation_success},
            {"translation_success", run.translation_success}};
        j["normal_matrix"] = {{"condition_number", JsonNumber(run.normal_condition_number)},
                              {"weakest_direction", JsonVector(run.weakest_direction)}};
    } else {
        // Explicit nulls keep these two keys in place for scripts that read them without checking
        // run.graded.
        j["solved_matrix"] = nullptr;
        j["figures"] = nullptr;
    }
    j["grade"] = GradeJson(run.grade);
    j["recommendation"] = RecommendationJson(run.recommendation);
    j["notes"] = outcome.notes;
    j["warnings"] = outcome.warnings;
    j["files_written"] = outcome.filesWritten;
    return j;
}

}  // namespace gyracal::cli
