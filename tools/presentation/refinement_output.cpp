#include "presentation/refinement_output.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "commands/output_capture.h"
#include "gyracal/gyracal_c.h"
#include "plots/refinement_plots.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/json_output.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportName = "gyracal_refinement_report.txt";
constexpr const char* kRefinementLogName = "gyracal_refinement.log";
// A basic sample gives at most three residuals: start point, end point, direction.
constexpr int kResidualsPerBasicSample = 3;

std::string Deg(double v) { return fmt::format("{:.6g}", v); }

#ifdef GYRACAL_WITH_REFINEMENT

void TakeFigures(const gyracal_refinement& r, RefinementAddition* out) {
    out->refined = r.status == GYRACAL_REFINE_OK || r.status == GYRACAL_REFINE_SINGULAR;
    out->status = r.status;
    out->message = r.message;
    out->verdict = r.verdict;
    out->termination = r.termination;
    std::copy(r.matrix, r.matrix + 16, out->refinedMatrix.begin());
    out->samples = r.sample_count;
    out->residualCount = r.residual_count;
    out->clusters = r.cluster_count;
    out->downweighted = r.downweighted_count;
    out->iterations = r.iterations;
    out->passes = r.passes;
    out->converged = r.converged != 0;
    out->calibratedRmsMm = r.start_residual_rms_mm;
    out->refinedRmsMm = r.residual_rms_mm;
    out->robustSigmaMm = r.robust_sigma_mm;
    out->lossThresholdMm = r.loss_threshold_mm;
    out->directionWeightMm = r.direction_weight_mm;
    out->rotationStdDeg = r.rotation_standard_deg;
    out->rotationExpandedDeg = r.rotation_expanded_deg;
    out->formalRotationStdDeg = r.formal_rotation_standard_deg;
    out->translationStdMm = r.translation_standard_mm;
    out->translationExpandedMm = r.translation_expanded_mm;
    out->formalTranslationStdMm = r.formal_translation_standard_mm;
    for (int k = 0; k < 3; ++k) {
        out->rotationAxesStdDeg[k] = r.rotation_axes_standard_deg[k];
        out->translationAxesStdMm[k] = r.translation_axes_standard_mm[k];
    }
    out->conditionNumber = r.condition_number;
    out->differenceAngleDeg = r.difference_angle_deg;
    out->differenceDistanceMm = r.difference_distance_mm;
    out->withinUncertainty = r.start_within_uncertainty != 0;
    const auto n = static_cast<std::size_t>(std::max(0, std::min(r.residual_count, r.residual_capacity)));
    out->calibratedResiduals.resize(n);
    out->refinedResiduals.resize(n);
    out->residualGroups.resize(n);
}

// Calls `refine` in the output folder with the library's lines going to the refinement's log.
template <typename Refine>
void RunInFolder(const std::string& folder, RefinementAddition* out, std::size_t capacity, Refine refine) {
    out->calibratedResiduals.assign(capacity, 0.0);
    out->refinedResiduals.assign(capacity, 0.0);
    out->residualGroups.assign(capacity, 0);
    gyracal_refinement result{};
    result.start_residuals = out->calibratedResiduals.data();
    result.residuals = out->refinedResiduals.data();
    result.residual_groups = out->residualGroups.data();
    result.residual_capacity = static_cast<int>(capacity);
    out->logPath = (fs::path(folder) / kRefinementLogName).string();
    {
        WorkingDirectoryScope inFolder(folder);
        if (!inFolder.entered()) {
            out->error = inFolder.error();
            return;
        }
        StandardOutputCapture capture(out->logPath, false);
        refine(&result);
        if (!capture.Finish()) out->error = capture.error();
    }
    out->ran = true;
    out->filesWritten.push_back(out->logPath);
    TakeFigures(result, out);
}

#endif

std::string Matrix(const Matrix4& m) { return FormatMatrix(m, "    "); }

std::string AxesText(const double* v, int precision) {
    return fmt::format("({:.{}g}, {:.{}g}, {:.{}g})", v[0], precision, v[1], precision, v[2], precision);
}

std::string ReportText(const RefinementAddition& r) {
    std::string s = fmt::format("gyracal least-squares refinement ({} calibration)\n\n", r.kind);
    s += FormatRefinement(r);
    s += "\ncalibrated matrix (the refinement's start):\n" + Matrix(r.calibrated);
    s += "refined matrix (least-squares optimum):\n" + Matrix(r.refinedMatrix);
    s += fmt::format("\nfull-precision refined matrix, row by row:\n");
    for (int row = 0; row < 4; ++row) {
        s += fmt::format("    {:.17g} {:.17g} {:.17g} {:.17g}\n", r.refinedMatrix[4 * row], r.refinedMatrix[4 * row + 1],
                         r.refinedMatrix[4 * row + 2], r.refinedMatrix[4 * row + 3]);
    }
    s += fmt::format("\nstandard uncertainties (k = 1), robust: rotation {} deg, per axis {} deg; translation {} mm, "
                     "per axis {} mm\n",
                     Deg(r.rotationStdDeg), AxesText(r.rotationAxesStdDeg, 4), Deg(r.translationStdMm),
                     AxesText(r.translationAxesStdMm, 4));
    s += fmt::format("formal (independent residuals only): rotation {} deg, translation {} mm\n",
                     Deg(r.formalRotationStdDeg), Deg(r.formalTranslationStdMm));
    s += fmt::format("robust sigma {} mm, Huber threshold {} mm, {} residuals beyond it\n", Deg(r.robustSigmaMm),
                     Deg(r.lossThresholdMm), r.downweighted);
    if (r.kind == "basic") s += fmt::format("direction residual weight {} mm\n", Deg(r.directionWeightMm));
    s += fmt::format("solver: {} iterations in {} passes, {}: {}\n", r.iterations, r.passes,
                     r.converged ? "converged" : "not converged", r.termination);
    return s;
}

[[maybe_unused]] void Finish(const std::string& folder, bool plot, RefinementAddition* r) {
    if (!r->refined) return;
    r->reportPath = (fs::path(folder) / kReportName).string();
    std::string error;
    if (WriteTextFile(r->reportPath, ReportText(*r), &error)) {
        r->filesWritten.push_back(r->reportPath);
    } else {
        r->error = error;
        r->reportPath.clear();
    }
    if (plot) {
        r->plots = WriteRefinementPlots(folder, r->kind, r->calibratedResiduals, r->refinedResiduals,
                                        r->residualGroups);
        r->filesWritten.insert(r->filesWritten.end(), r->plots.sources.begin(), r->plots.sources.end());
        r->filesWritten.insert(r->filesWritten.end(), r->plots.pictures.begin(), r->plots.pictures.end());
    }
}

[[maybe_unused]] constexpr const char* kNotBuilt =
    "this build has no refinement (it needs Ceres Solver: install libceres-dev and rebuild)";

// The addition for a `kind` run that gave `calibrated` to refine; its error says why it cannot run
// (`noMatrix` without a matrix, or a build without the refinement).
RefinementAddition Prepare(const char* kind, const std::optional<Matrix4>& calibrated, const char* noMatrix) {
    RefinementAddition r;
    r.kind = kind;
    if (!calibrated) {
        r.error = noMatrix;
        return r;
    }
    r.calibrated = *calibrated;
#ifndef GYRACAL_WITH_REFINEMENT
    r.error = kNotBuilt;
#endif
    return r;
}

}  // namespace

RefinementAddition RefineBasicRun(const BasicRunOutcome& run, [[maybe_unused]] bool plot) {
    // The caller's copy has the exact rotation but may have lost its translation; the report keeps it.
    std::optional<Matrix4> calibrated = run.callerMatrix;
    if (calibrated && run.report) {
        for (int k : {3, 7, 11}) (*calibrated)[k] = run.report->finalTransform[k];
    }
    RefinementAddition r = Prepare("basic", calibrated, "the basic run gave no matrix to refine");
    if (!r.error.empty()) return r;
#ifdef GYRACAL_WITH_REFINEMENT
    const std::size_t capacity = static_cast<std::size_t>(kResidualsPerBasicSample * kMaximumSamples);
    RunInFolder(run.outputFolder, &r, capacity, [&](gyracal_refinement* result) {
        gyracal_refine_basic(run.inputPath.c_str(), run.currentNumber, r.calibrated.data(), result);
    });
    // The refinement reads the input as a basic run does, and so writes the next plane-data file.
    const std::string planeData = (fs::path(run.outputFolder) / fmt::format(kPlaneDataPattern, 1)).string();
    if (r.ran && fs::exists(planeData)) r.filesWritten.push_back(planeData);
    Finish(run.outputFolder, plot, &r);
#endif
    return r;
}

RefinementAddition RefineMultiRun(const MultiRunOutcome& run, [[maybe_unused]] bool plot) {
    RefinementAddition r = Prepare("multi", run.refined, "the multi-file run gave no matrix to refine");
    if (!r.error.empty()) return r;
#ifdef GYRACAL_WITH_REFINEMENT
    std::vector<gyracal_data_file_description> files(run.files.size());
    std::size_t capacity = 0;
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        gyracal_data_file_description& d = files[i];
        std::memset(&d, 0, sizeof d);
        std::snprintf(d.scan_file_name, sizeof d.scan_file_name, "%s", run.files[i].files.scan.c_str());
        std::snprintf(d.plane_file_name, sizeof d.plane_file_name, "%s", run.files[i].files.plane.c_str());
        capacity += static_cast<std::size_t>(std::max(0LL, run.files[i].gridSamples));
    }
    RunInFolder(run.outputFolder, &r, capacity, [&](gyracal_refinement* result) {
        gyracal_refine_multi(files.data(), static_cast<int>(files.size()), run.start.data(), r.calibrated.data(), result);
    });
    Finish(run.outputFolder, plot, &r);
#endif
    return r;
}

std::string FormatRefinement(const RefinementAddition& r) {
    std::string s = "\nleast-squares refinement (robust Huber loss, to convergence, from the calibrated matrix)\n";
    if (!r.ran || !r.refined) {
        s += "  not refined: " + (r.error.empty() ? r.message : r.error) + "\n";
        return s;
    }
    const AxisAngle a = RotationOf(r.calibrated);
    const AxisAngle b = RotationOf(r.refinedMatrix);
    const double degrees = 180.0 / 3.14159265358979323846;
    s += fmt::format("  {} samples, {} residuals in {} clusters ({} beyond the loss threshold)\n", r.samples,
                     r.residualCount, r.clusters, r.downweighted);
    s += fmt::format("  {:<24}{:>16}{:>16}{:>14}{:>14}\n", "", "calibrated", "refined", "U (k=2)", "formal U");
    const bool basic = r.kind == "basic";
    const double calibratedAngle = basic ? std::atan2(r.calibrated[4], r.calibrated[0]) * degrees : a.angleRad * degrees;
    const double refinedAngle = basic ? std::atan2(r.refinedMatrix[4], r.refinedMatrix[0]) * degrees : b.angleRad * degrees;
    s += fmt::format("  {:<24}{:>16.8f}{:>16.8f}{:>14.3g}{:>14.3g}\n", basic ? "angle about Z (deg)" : "rotation angle (deg)",
                     calibratedAngle, refinedAngle, r.rotationExpandedDeg, 2.0 * r.formalRotationStdDeg);
    const char* names[3] = {"translation x (mm)", "translation y (mm)", "translation z (mm)"};
    const int index[3] = {3, 7, 11};
    for (int k = 0; k < 3; ++k) {
        s += fmt::format("  {:<24}{:>16.8f}{:>16.8f}{:>14.3g}\n", names[k], r.calibrated[index[k]],
                         r.refinedMatrix[index[k]], 2.0 * r.translationAxesStdMm[k]);
    }
    s += fmt::format("  {:<24}{:>16}{:>16}{:>14.3g}{:>14.3g}\n", "translation (length)", "", "", r.translationExpandedMm,
                     2.0 * r.formalTranslationStdMm);
    s += fmt::format("  {:<24}{:>16.6g}{:>16.6g}\n", "residual RMS (mm)", r.calibratedRmsMm, r.refinedRmsMm);
    s += fmt::format("  difference: {:.4g} deg and {:.4g} mm; condition number {:.3g}; {} iterations, {}\n",
                     r.differenceAngleDeg, r.differenceDistanceMm, r.conditionNumber, r.iterations,
                     r.converged ? "converged" : "NOT converged");
    s += "  verdict: " + r.verdict + "\n";
    if (!r.reportPath.empty()) s += "  report: " + r.reportPath + "\n";
    for (const auto& message : r.plots.messages) s += "  note: " + message + "\n";
    return s;
}

nlohmann::json RefinementJson(const RefinementAddition& r) {
    nlohmann::json j;
    j["ran"] = r.ran;
    j["refined"] = r.refined;
    if (!r.error.empty()) j["error"] = r.error;
    if (!r.ran) return j;
    j["status"] = r.status;
    j["message"] = r.message;
    j["verdict"] = r.verdict;
    j["calibrated_matrix"] = JsonMatrix(r.calibrated);
    j["refined_matrix"] = JsonMatrix(r.refinedMatrix);
    j["residual_rms_mm"] = {{"calibrated", JsonNumber(r.calibratedRmsMm)}, {"refined", JsonNumber(r.refinedRmsMm)}};
    j["uncertainty"] = {
        {"rotation_standard_deg", JsonNumber(r.rotationStdDeg)},
        {"rotation_expanded_deg", JsonNumber(r.rotationExpandedDeg)},
        {"rotation_axes_standard_deg", JsonVector({r.rotationAxesStdDeg[0], r.rotationAxesStdDeg[1], r.rotationAxesStdDeg[2]})},
        {"translation_standard_mm", JsonNumber(r.translationStdMm)},
        {"translation_expanded_mm", JsonNumber(r.translationExpandedMm)},
        {"translation_axes_standard_mm",
         JsonVector({r.translationAxesStdMm[0], r.translationAxesStdMm[1], r.translationAxesStdMm[2]})},
        {"formal_rotation_standard_deg", JsonNumber(r.formalRotationStdDeg)},
        {"formal_translation_standard_mm", JsonNumber(r.formalTranslationStdMm)},
        {"coverage_factor", 2}};
    j["difference"] = {{"angle_deg", JsonNumber(r.differenceAngleDeg)},
                       {"distance_mm", JsonNumber(r.differenceDistanceMm)},
                       {"within_uncertainty", r.withinUncertainty}};
    j["condition_number"] = JsonNumber(r.conditionNumber);
    j["solver"] = {{"iterations", r.iterations}, {"passes", r.passes}, {"converged", r.converged},
                   {"termination", r.termination}};
    j["samples"] = r.samples;
    j["residuals"] = r.residualCount;
    j["clusters"] = r.clusters;
    j["downweighted"] = r.downweighted;
    j["robust_sigma_mm"] = JsonNumber(r.robustSigmaMm);
    j["loss_threshold_mm"] = JsonNumber(r.lossThresholdMm);
    if (r.kind == "basic") j["direction_weight_mm"] = JsonNumber(r.directionWeightMm);
    j["report"] = r.reportPath;
    j["plots"] = {{"pictures", r.plots.pictures}, {"messages", r.plots.messages}};
    return j;
}

}  // namespace gyracal::cli
