/*
 * Reports the outcome of a multi-file calibration, once as text for the reader and once as a JSON
 * object. Both take the same MultiRunOutcome and ask it for the refined matrix and the grade
 * checks, so they agree on what was reached. Without a refined matrix, the text leaves out the
 * matrix, evaluation and grade sections, while the JSON sets most of these to null. The small
 * helpers above the two functions turn single evaluations, findings and limits into rows or
 * objects.
 */
#include "presentation/multi_summary.h"

#include <fmt/format.h>

#include <filesystem>

#include "presentation/cli_constants.h"
#include "presentation/json_output.h"
#include "presentation/recommendation_output.h"
#include "presentation/summary_sections.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// The widths 30 and 16 match the header row in FormatMultiSummary; change them together or the
// columns no longer line up. An evaluation that was not computed gets one cell of text instead of
// three figures.
std::string EvaluationRow(const char* label, const Evaluation& e) {
    if (!e.computed) return fmt::format("  {:<30}" GYRACAL_CELL "{:>16}\n", label, "not evaluated");
    return fmt::format("  {:<30}" GYRACAL_CELL "{:>16.8g}" GYRACAL_CELL "{:>16.8g}" GYRACAL_CELL "{:>16.8g}\n", label, e.mean_distance_mm, e.mean_angle_deg,
                       e.spread_mm);
}

// Null marks an evaluation that was not computed, so it cannot be mistaken for residuals of zero.
nlohmann::json EvaluationJson(const Evaluation& e) {
    if (!e.computed) return nullptr;
    return {{"mean_distance_mm", JsonNumber(e.mean_distance_mm)},
            {"mean_angle_deg", JsonNumber(e.mean_angle_deg)},
            {"distance_std_mm", JsonNumber(e.spread_mm)}};
}

// The order of the tests matters: the spread means something only for a file that was read and
// whose spread was computed. A negative spread then is a marker for too few kept samples, not a
// length.
std::string SpreadText(const FileOutcome& f) {
    if (!f.read) return "not read";
    if (!f.spread_computed) return "none";
    return f.spread_mm < 0.0 ? std::string("none (fewer than 5 kept samples)") : fmt::format("{:.6g} mm", f.spread_mm);
}

nlohmann::json FindingsJson(const std::vector<ReadFinding>& findings) {
    nlohmann::json list = nlohmann::json::array();
    for (const ReadFinding& f : findings)
        list.push_back({{"problem", f.problem}, {"line", f.line}, {"column", f.column}, {"kind", f.kind},
                        {"text", f.text}});
    return list;
}

// "[pass] mean distance residual 0.0163 mm < 0.1 mm"
std::string LimitLine(const char* what, const GradeCheck& check, const char* unit) {
    // The wording follows `passed`, which is not worked out again here. A failed check reads, for
    // example, "[FAIL] mean angle residual 0.2° is not below 0.1°".
    return fmt::format("  [{}] {} {:.6g}{} {} {}{}\n", check.passed ? "pass" : "FAIL", what, check.figure, unit,
                       check.passed ? "<" : "is not below", check.limit, unit);
}

}  // namespace

std::string FormatMultiSummary(const MultiRunOutcome& outcome, bool matrixForms) {
    const MultiFileRun& run = outcome.run;
    std::string out = RecommendationHeadline(run.recommendation, outcome.Code());
    out += fmt::format("multi-file calibration of {} file pair(s)\n", run.files.size());
    out += ResultLine(outcome.Code());
    out += RunSettingsText(outcome.nonDefault, outcome.excluded);
    // Tested first so that a rejected run is explained by its tolerance and not by the more
    // general messages below. A rejected run must have toleranceMm set, as it is dereferenced
    // here.
    if (run.rejected_by_tolerance)
        out += fmt::format("  rejected before refining: a file's spread under the starting matrix exceeds the "
                           "tolerance {} mm; the matrix is unchanged\n",
                           *outcome.toleranceMm);
    else if (!run.completed && run.result_set)
        out += "  the run stopped before it completed: the refinement had nothing to fit (for example no file gave "
               "an angle residual); the matrix is unchanged, see the log\n";
    else if (!run.completed)
        out += "  the run stopped early: no file pair could be read\n";

    out += "\nper-file spread under the starting matrix";
    out += outcome.toleranceMm ? fmt::format(" (tolerance {} mm):\n", *outcome.toleranceMm) : std::string(":\n");
    // Indexed by file position in the loop below, so it must hold an entry for each file. A null
    // entry means there is no check for that file, which then is not marked.
    const std::vector<const GradeCheck*> tolerance = outcome.ToleranceChecks();
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        const FileOutcome& f = run.files[i];
        const bool over = tolerance[i] != nullptr && !tolerance[i]->passed;
        out += fmt::format("  {:>2}  {:<24} {:<16} grid samples {:>6}{}\n", i + 1,
                           fs::path(f.files.scan).filename().string(), SpreadText(f), f.grid_samples,
                           over ? "  ABOVE TOLERANCE" : "");
    }
    // Empty when the run gave no refined matrix; the matrix, the evaluations and the grade are
    // then left out together.
    if (const auto refined = outcome.Refined()) {
        out += "\ncalibration matrix:\n" + FormatMatrixTable(*refined, "  ");
        const AxisAngle rotation = RotationOf(*refined);
        // Elements 3, 7 and 11 are the last column of the row-major matrix, the translation. The
        // angle is kept in radians and converted only for printing.
        out += fmt::format("  rotation axis ({:.6f}, {:.6f}, {:.6f}), angle {:.6f}°; translation ({:.6f}, {:.6f}, "
                           "{:.6f}) mm\n",
                           rotation.axis[0], rotation.axis[1], rotation.axis[2],
                           rotation.angleRad * kDegreesPerRadian, (*refined)[3], (*refined)[7], (*refined)[11]);
        out += "\n";
        out += fmt::format(GYRACAL_HEADER_ROW "  {:<30}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}\n", "evaluation", "mean dist (mm)", "mean angle (°)",
                           "dist std (mm)");
        out += EvaluationRow("start matrix, all samples", run.initial_all);
        out += EvaluationRow("start matrix, kept samples", run.initial_kept);
        out += EvaluationRow("calibration matrix, all samples", run.final_all);
        out += EvaluationRow("calibration matrix, kept samples", run.final_kept);
        const GradeCheck* distance = outcome.DistanceCheck();
        const GradeCheck* angle = outcome.AngleCheck();
        // The grade needs both checks; with only one of them nothing is printed, and
        // MultiSummaryJson writes a null grade by the same rule.
        if (distance != nullptr && angle != nullptr) {
            out += "\ngrade (calibration matrix, kept samples):\n";
            out += LimitLine("mean distance residual", *distance, " mm");
            out += LimitLine("mean angle residual", *angle, "°");
        }
    }
    // Stands outside the block above, so the recommendation and the warnings are printed for
    // rejected and stopped runs too.
    out += "\n" + FormatRecommendation(run.recommendation, matrixForms);
    out += WarningsAndFilesText(outcome.warnings, outcome.filesWritten);
    return out;
}

nlohmann::json MultiSummaryJson(const MultiRunOutcome& outcome) {
    const MultiFileRun& run = outcome.run;
    nlohmann::json j;
    j["command"] = "multi";
    j["output_folder"] = outcome.outputFolder;
    AddResultJson(outcome.Code(), j);
    j["completed"] = run.completed;
    j["rejected_by_tolerance"] = run.rejected_by_tolerance;
    j["exit_status"] = outcome.exitStatus;
    j["progress_percent"] = outcome.finalProgress;
    j["start_matrix"] = JsonMatrix(run.start);
    // Null when there is no refined matrix, while start_matrix is written in either case.
    j["matrix"] = JsonMatrix(outcome.Refined());
    j["settings"] = SettingsJson(outcome.smrRadius, outcome.limits, outcome.excludes, outcome.excluded);
    j["tolerance_mm"] = outcome.toleranceMm ? JsonNumber(*outcome.toleranceMm) : nlohmann::json(nullptr);
    nlohmann::json files = nlohmann::json::array();
    // spread_mm is null both when no spread was computed and when it is the negative marker for
    // too few samples; "read" tells an unread file apart.
    for (const FileOutcome& f : run.files)
        files.push_back({{"scan", f.files.scan},
                         {"plane", f.files.plane},
                         {"read", f.read},
                         {"spread_mm", f.spread_computed && f.spread_mm >= 0.0 ? JsonNumber(f.spread_mm)
                                                                              : nlohmann::json(nullptr)},
                         {"grid_samples", f.grid_samples},
                         {"scan_findings", FindingsJson(f.scan_findings)},
                         {"plane_findings", FindingsJson(f.plane_findings)}});
    j["files"] = files;
    if (const auto refined = outcome.Refined()) {
        // The keys rotation and translation_mm exist only with a refined matrix, unlike
        // evaluations and grade, which are null without one.
        j["rotation"] = RotationJson(RotationOf(*refined));
        j["translation_mm"] = TranslationJson(*refined);
        // The refined_ keys hold the same figures as the text's "calibration matrix" rows.
        j["evaluations"] = {{"start_all", EvaluationJson(run.initial_all)},
                            {"start_kept", EvaluationJson(run.initial_kept)},
                            {"refined_all", EvaluationJson(run.final_all)},
                            {"refined_kept", EvaluationJson(run.final_kept)}};
    } else {
        j["evaluations"] = nullptr;
    }
    const GradeCheck* distance = outcome.DistanceCheck();
    const GradeCheck* angle = outcome.AngleCheck();
    // Refined() is asked again because the text prints its grade only inside the refined block,
    // and both reports must show a grade in the same cases.
    if (outcome.Refined() && distance != nullptr && angle != nullptr) {
        j["grade"] = {{"mean_distance_mm", JsonNumber(distance->figure)},
                      {"mean_distance_limit_mm", distance->limit},
                      {"mean_distance_passed", distance->passed},
                      {"mean_angle_deg", JsonNumber(angle->figure)},
                      {"mean_angle_limit_deg", angle->limit},
                      {"mean_angle_passed", angle->passed}};
    } else {
        j["grade"] = nullptr;
    }
    // From here on the keys are written whatever the outcome, so a reader can rely on them for a
    // failed run as well.
    j["recommendation"] = RecommendationJson(run.recommendation);
    j["grade_checks"] = GradeJson(run.grade);
    j["warnings"] = outcome.warnings;
    j["files_written"] = outcome.filesWritten;
    return j;
}

}  // namespace gyracal::cli
