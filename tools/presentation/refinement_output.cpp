/*
 * Turns the least-squares refinement held in a finished run into files, summary text, JSON and a
 * warning. RefinementOf picks the limit for the residual plots and hands over to Take, which fills
 * a RefinementAddition and writes the log, then the report, then the plots. FewGroupsWarning,
 * FormatRefinement and RefinementJson only read that value, so they come after it. The flags ran
 * and refined steer them: without ran there is just an error, and without refined there are no
 * figures in the summary. A singular fit counts as refined, but its uncertainties are shown as
 * dashes.
 */
#include "presentation/refinement_output.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "gyracal/consistency.h"
#include "plots/refinement_plots.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/budget_output.h"
#include "presentation/json_output.h"
#include "presentation/matrix_text.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// Both names are fixed; Take joins them to the run's output folder.
constexpr const char* kReportName = "gyracal_refinement_report.txt";
constexpr const char* kRefinementLogName = "gyracal_refinement.log";
constexpr const char* kNotBuilt = "this build has no refinement (it needs Ceres Solver: install libceres-dev and rebuild)";

// Six significant digits and no unit. It formats millimetres as well as degrees, so the text
// around each call has to name the unit.
std::string Deg(double v) { return fmt::format("{:.6g}", v); }

std::string Matrix(const Matrix4& m) { return FormatMatrix(m, "    "); }

std::string AxesText(const std::array<double, 3>& v, int precision) {
    // Each value is followed by its own precision argument because the nested {} takes the next
    // argument in turn: 0.0123456 with precision 4 gives 0.01235.
    return fmt::format("({:.{}g}, {:.{}g}, {:.{}g})", v[0], precision, v[1], precision, v[2], precision);
}

// The text of the report file: the summary's own table first, then what the summary leaves out,
// such as both matrices, the standard uncertainties and the solver's last words. Called by Take
// only for a refined result.
std::string ReportText(const RefinementAddition& a) {
    const Refinement& r = a.result;
    std::string s = fmt::format("gyracal least-squares refinement ({} calibration)\n\n", a.kind);
    s += FitText(FormatRefinement(a), 0);
    s += "\nstart of the refinement (" + r.start_source + "):\n" + Matrix(r.start_matrix);
    s += "least-squares matrix (the optimum):\n" + Matrix(r.matrix);
    s += fmt::format("\nfull-precision least-squares matrix, row by row:\n");
    // Seventeen significant digits are enough to read a double back to exactly the same value.
    // Elements lie row by row, so row 2 prints indices 8 to 11.
    for (int row = 0; row < 4; ++row) {
        s += fmt::format("    {:.17g} {:.17g} {:.17g} {:.17g}\n", r.matrix[4 * row], r.matrix[4 * row + 1],
                         r.matrix[4 * row + 2], r.matrix[4 * row + 3]);
    }
    s += fmt::format("\nstandard uncertainties (k = 1), robust: rotation {} deg, per axis {} deg; translation {} mm, "
                     "per axis {} mm\n",
                     Deg(r.robust.rotation_deg), AxesText(r.robust.rotation_axes_deg, 4), Deg(r.robust.translation_mm),
                     AxesText(r.robust.translation_axes_mm, 4));
    s += fmt::format("formal (independent residuals only): rotation {} deg, translation {} mm\n",
                     Deg(r.formal.rotation_deg), Deg(r.formal.translation_mm));
    s += fmt::format("robust sigma {} mm, Huber threshold {} mm, {} residuals beyond it\n", Deg(r.robust_sigma_mm),
                     Deg(r.loss_threshold_mm), r.downweighted_count);
    if (a.kind == "basic") s += fmt::format("direction residual weight {} mm\n", Deg(r.direction_weight_mm));
    s += fmt::format("solver: {} iterations in {} passes, {}: {}\n", r.iterations, r.passes,
                     r.converged ? "converged" : "not converged", r.termination);
    return s;
}

// What the refinement said, for its log: one line, then the solver's own words.
std::string LogText(const Refinement& r) {
    std::string s = r.BriefReport() + "\n";
    if (!r.termination.empty()) s += "solver: " + r.termination + "\n";
    return s;
}

// Takes the run's refinement as the engine made it: whatever its status, the refinement's own
// outcome is shown (a run that was not graded can still have been refined from its samples).
RefinementAddition Take(const char* kind, const std::optional<Refinement>& refinement, const std::string& folder,
                        bool plot, double limit) {
    RefinementAddition a;
    a.kind = kind;
    if (!refinement) {
        a.error = "the run was not asked to refine";
        return a;
    }
    // Copied before the status is examined, so that the start source and the message are there for
    // FormatRefinement even when an error is returned below.
    a.result = *refinement;
    if (refinement->status == RefinementStatus::NotAvailable) {
        a.error = kNotBuilt;
        return a;
    }
    a.ran = true;
    // Singular is included because such a fit still has a matrix to show; only its uncertainty is
    // missing. Any other status leaves refined false and puts the status name, with the message if
    // there is one, into error.
    a.refined = refinement->status == RefinementStatus::Refined || refinement->status == RefinementStatus::Singular;
    if (!a.refined)
        a.error = std::string(RefinementStatusName(refinement->status)) +
                  (refinement->message.empty() ? "" : ": " + refinement->message);
    std::string error;
    // The log is written before the check on refined, so a failed fit leaves its log too, though
    // no report or plots.
    a.logPath = (fs::path(folder) / kRefinementLogName).string();
    if (WriteTextFile(a.logPath, LogText(a.result), &error)) {
        a.filesWritten.push_back(a.logPath);
    } else {
        // For a failed fit the reason is already in error, so the write error is appended to it.
        // The path is then cleared: a non-empty logPath means that the file was written.
        a.error = a.refined ? error : a.error + "; " + error;
        a.logPath.clear();
    }
    if (!a.refined) return a;
    // Set before ReportText runs, because that calls FormatRefinement, which prints the path: the
    // report therefore names itself. Plot messages are not in it, since the plots are made
    // afterwards.
    a.reportPath = (fs::path(folder) / kReportName).string();
    if (WriteTextFile(a.reportPath, ReportText(a), &error)) {
        a.filesWritten.push_back(a.reportPath);
    } else {
        a.error = error;
        a.reportPath.clear();
    }
    if (plot) {
        a.plots = WriteRefinementPlots(folder, a.kind, a.result.start_residuals, a.result.residuals, limit);
        // Plot sources and pictures join the log and the report, so filesWritten covers all that
        // this call produced.
        a.filesWritten.insert(a.filesWritten.end(), a.plots.sources.begin(), a.plots.sources.end());
        a.filesWritten.insert(a.filesWritten.end(), a.plots.pictures.begin(), a.plots.pictures.end());
    }
    return a;
}

// The status as the C interface numbers it, which scripts reading the JSON have always seen.
int StatusNumber(RefinementStatus status) {
    // The numbers are written out rather than cast, so reordering the enumerators cannot change
    // what scripts read. NotAvailable leaves the switch and gives -1, as would a value outside the
    // enumeration.
    switch (status) {
        case RefinementStatus::Refined: return 0;
        case RefinementStatus::NotEnoughData: return 1;
        case RefinementStatus::BadArguments: return 2;
        case RefinementStatus::Singular: return 3;
        case RefinementStatus::Failed: return 4;
        case RefinementStatus::NotAvailable: break;
    }
    return -1;
}

nlohmann::json Numbers(const std::vector<double>& values) {
    nlohmann::json list = nlohmann::json::array();
    for (double v : values) list.push_back(JsonNumber(v));
    return list;
}

// The parameter covariances in the order the names give, for `gyracal compare` and `history`.
nlohmann::json CovarianceJson(const Refinement& r) {
    // nlohmann/json makes an object of a braced list whose elements are all pairs starting with a
    // string; an element of another shape would turn the whole into an array.
    return {{"parameters", CovarianceParameterNames(r.parameter_count)},
            {"robust", Numbers(r.robust_covariance)},
            {"formal", Numbers(r.formal_covariance)},
            {"coverage_factor", JsonNumber(r.coverage_factor)},
            {"effective_dof", JsonNumber(r.effective_dof)}};
}

}  // namespace

// The limit is taken by position, as the second check of the grade, so it depends on the order of
// the checks. A shorter grade gives NaN in place of a limit.
RefinementAddition RefinementOf(const BasicRunOutcome& run, bool plot) {
    // The distance check's limit (within 0.05 mm of the radius) as the residuals' reference lines.
    const double limit = run.run.grade.size() > 1 ? run.run.grade[1].limit : std::nan("");
    return Take("basic", run.run.refinement, run.outputFolder, plot, limit);
}

// Here the distance check is looked up rather than indexed; a null pointer, meaning that there is
// none, gives NaN.
RefinementAddition RefinementOf(const MultiRunOutcome& run, bool plot) {
    const GradeCheck* distance = run.DistanceCheck();
    return Take("multi", run.run.refinement, run.outputFolder, plot, distance != nullptr ? distance->limit : std::nan(""));
}

// The singular case comes first, since the second warning speaks of a U that a singular fit does
// not have. Otherwise there is a warning only below kFewRefinementGroups; a count equal to it
// gives none. One group in a basic run reads "1 plane", two read "2 planes".
std::optional<std::string> FewGroupsWarning(const RefinementAddition& a) {
    if (a.refined && a.result.status == RefinementStatus::Singular)
        return std::string("--refine: the least-squares fit is singular: the data do not fix every parameter, so it "
                           "has no uncertainty (U); ") +
               (a.kind == "basic" ? "measure on planes tilted in more directions" : "calibrate with more files");
    if (!a.refined || a.result.group_count >= kFewRefinementGroups) return std::nullopt;
    const bool basic = a.kind == "basic";
    const int groups = a.result.group_count;
    return fmt::format("--refine: the least-squares uncertainty U rests on few groups ({} {}): an offset shared by "
                       "the samples of one {} is hardly seen with fewer than {}, so take U as a rough figure; {}",
                       groups, basic ? (groups == 1 ? "plane" : "planes") : (groups == 1 ? "file" : "files"),
                       basic ? "plane" : "file", kFewRefinementGroups,
                       basic ? "measure on more planes" : "calibrate with more files");
}

std::string FormatRefinement(const RefinementAddition& a) {
    std::string s = "\nleast-squares refinement (robust Huber loss, to convergence, from the " +
                    (a.result.start_source.empty() ? std::string("calibration") : a.result.start_source) + " matrix)\n";
    // Without figures the section ends after the reason. The result's message stands in when error
    // is empty.
    if (!a.ran || !a.refined) {
        s += "  not refined: " + (a.error.empty() ? a.result.message : a.error) + "\n";
        return s;
    }
    const Refinement& r = a.result;
    const double k = r.coverage_factor;
    const double degrees = 180.0 / 3.14159265358979323846;
    if (r.status == RefinementStatus::Singular)
        s += "  singular: the data do not fix every parameter, so the figures below have no uncertainty (U: —)\n";
    s += fmt::format("  {} samples, {} residuals in {} clusters ({} beyond the loss threshold)\n", r.sample_count,
                     r.residual_count, r.cluster_count, r.downweighted_count);
    // A figure the data do not fix is shown as a dash, never as "nan".
    const auto u = [](double v) { return std::isfinite(v) ? fmt::format("{:.3g}", v) : std::string("—"); };
    const bool singular = r.status == RefinementStatus::Singular;
    // The heading carries the coverage factor, so k = 2 reads "U (k=2)"; a singular fit shows a
    // bare "U", as its column holds only dashes. The widths here must match those of the rows
    // below, or the columns shift.
    s += fmt::format(GYRACAL_HEADER_ROW "  {:<24}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}" GYRACAL_CELL
                                        "{:>14}" GYRACAL_CELL "{:>14}\n",
                     "", "start", "least squares", singular ? std::string("U") : fmt::format("U (k={:g})", k),
                     "formal U");
    const bool basic = a.kind == "basic";
    const auto angle = [&](const Matrix4& m) {
        // With row-major elements, m[4] is the sine and m[0] the cosine of a turn about Z: for 90
        // degrees, atan2(1, 0) gives 90. This angle is signed. Multi-file runs use the angle of
        // the whole rotation instead.
        return basic ? std::atan2(m[4], m[0]) * degrees : RotationOf(m).angleRad * degrees;
    };
    // One uncertainty cell, 14 wide like its heading: 0.012345 becomes "0.0123" after eight
    // blanks. A singular fit gives a dash whatever the value, even a finite one.
    const auto cell = [&](double v) { return fmt::format("{:>{}}", singular ? std::string("—") : u(v), 14); };
    s += fmt::format("  {:<24}" GYRACAL_CELL "{:>16.8f}" GYRACAL_CELL "{:>16.8f}" GYRACAL_CELL "{}" GYRACAL_CELL "{}\n",
                     basic ? "angle about Z (deg)" : "rotation angle (deg)", angle(r.start_matrix), angle(r.matrix),
                     cell(r.expanded_rotation_deg), cell(k * r.formal.rotation_deg));
    const char* names[3] = {"translation x (mm)", "translation y (mm)", "translation z (mm)"};
    // The last column of the row-major matrix, 4 * row + 3 for the first three rows.
    const int index[3] = {3, 7, 11};
    for (int axis = 0; axis < 3; ++axis) {
        s += fmt::format("  {:<24}" GYRACAL_CELL "{:>16.8f}" GYRACAL_CELL "{:>16.8f}" GYRACAL_CELL "{}\n", names[axis],
                         r.start_matrix[index[axis]], r.matrix[index[axis]],
                         cell(k * r.robust.translation_axes_mm[static_cast<std::size_t>(axis)]));
    }
    // The matrix cells stay blank: this row is only for the uncertainty of the translation as a
    // whole.
    s += fmt::format("  {:<24}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{}" GYRACAL_CELL "{}\n",
                     "translation (length)", "", "", cell(r.expanded_translation_mm), cell(k * r.formal.translation_mm));
    s += fmt::format("  {:<24}" GYRACAL_CELL "{:>16.6g}" GYRACAL_CELL "{:>16.6g}\n", "residual RMS (mm)",
                     r.start_residual_rms_mm, r.residual_rms_mm);
    s += fmt::format("  difference: {:.4g} deg and {:.4g} mm; condition number {:.3g}; {} iterations, {}\n",
                     r.difference_angle_deg, r.difference_distance_mm, r.condition_number, r.iterations,
                     r.converged ? "converged" : "NOT converged");
    s += "  verdict: " + r.verdict + "\n";
    if (!r.uncertainty_warning.empty()) s += "  note: " + r.uncertainty_warning + "\n";
    s += FormatBudgetShort(r.budget, r.joint_region);
    if (!r.grade.empty()) {
        s += fmt::format("  least-squares grade by the calibration's limits: result {} ({})\n", static_cast<int>(r.result),
                         ResultName(r.result));
        // Tested is asked before passed, so a check that was not made reads "skip" whatever its
        // passed flag holds.
        for (const GradeCheck& check : r.grade)
            s += fmt::format("    [{}] {}: {}\n", !check.tested ? "skip" : check.passed ? "pass" : "FAIL", check.name,
                             check.reason);
    }
    if (!a.reportPath.empty()) s += "  report: " + a.reportPath + "\n";
    for (const auto& message : a.plots.messages) s += "  note: " + message + "\n";
    return s;
}

// Without ran the object holds only ran, refined and the error, so a reader must check ran before
// using other keys. A fit that ran but gave no figures still gets the full set, filled from the
// result as it stands; refined and status tell the two apart.
nlohmann::json RefinementJson(const RefinementAddition& a) {
    nlohmann::json j;
    j["ran"] = a.ran;
    j["refined"] = a.refined;
    if (!a.error.empty()) j["error"] = a.error;
    if (!a.ran) return j;
    const Refinement& r = a.result;
    j["status"] = StatusNumber(r.status);
    j["message"] = r.message;
    j["verdict"] = r.verdict;
    j["calibrated_matrix"] = JsonMatrix(r.start_matrix);
    j["refined_matrix"] = JsonMatrix(r.matrix);
    j["residual_rms_mm"] = {{"calibrated", JsonNumber(r.start_residual_rms_mm)}, {"refined", JsonNumber(r.residual_rms_mm)}};
    j["uncertainty"] = {
        {"rotation_standard_deg", JsonNumber(r.robust.rotation_deg)},
        {"rotation_expanded_deg", JsonNumber(r.expanded_rotation_deg)},
        {"rotation_axes_standard_deg", JsonVector(r.robust.rotation_axes_deg)},
        {"translation_standard_mm", JsonNumber(r.robust.translation_mm)},
        {"translation_expanded_mm", JsonNumber(r.expanded_translation_mm)},
        {"translation_axes_standard_mm", JsonVector(r.robust.translation_axes_mm)},
        {"formal_rotation_standard_deg", JsonNumber(r.formal.rotation_deg)},
        {"formal_translation_standard_mm", JsonNumber(r.formal.translation_mm)},
        {"coverage_factor", JsonNumber(r.coverage_factor)}};
    j["difference"] = {{"angle_deg", JsonNumber(r.difference_angle_deg)},
                       {"distance_mm", JsonNumber(r.difference_distance_mm)},
                       {"within_uncertainty", r.start_within_uncertainty}};
    j["condition_number"] = JsonNumber(r.condition_number);
    j["covariance"] = CovarianceJson(r);
    j["budget"] = BudgetJson(r.budget);
    j["joint_region"] = JointRegionJson(r.joint_region);
    j["solver"] = {{"iterations", r.iterations}, {"passes", r.passes}, {"converged", r.converged},
                   {"termination", r.termination}};
    j["samples"] = r.sample_count;
    j["residuals"] = r.residual_count;
    j["clusters"] = r.cluster_count;
    j["downweighted"] = r.downweighted_count;
    j["robust_sigma_mm"] = JsonNumber(r.robust_sigma_mm);
    j["loss_threshold_mm"] = JsonNumber(r.loss_threshold_mm);
    // Present for basic runs only, as in the report text.
    if (a.kind == "basic") j["direction_weight_mm"] = JsonNumber(r.direction_weight_mm);
    // An empty string here means that no report was written.
    j["report"] = a.reportPath;
    j["plots"] = {{"pictures", a.plots.pictures}, {"messages", a.plots.messages}};
    return j;
}

}  // namespace gyracal::cli
