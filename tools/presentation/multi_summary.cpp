#include "presentation/multi_summary.h"

#include <fmt/format.h>

#include <filesystem>

#include "presentation/cli_constants.h"
#include "presentation/json_output.h"
#include "presentation/summary_sections.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

std::string EvaluationRow(const char* label, const EvaluationFigures& e) {
    return fmt::format("  {:<30}{:>16.8g}{:>16.8g}{:>16.8g}\n", label, e.meanDistanceMm, e.meanAngleDeg,
                       e.distanceStdMm);
}

nlohmann::json EvaluationJson(const EvaluationFigures& e) {
    return {{"mean_distance_mm", JsonNumber(e.meanDistanceMm)},
            {"mean_angle_deg", JsonNumber(e.meanAngleDeg)},
            {"distance_std_mm", JsonNumber(e.distanceStdMm)}};
}

std::string SpreadText(double spread) {
    return spread < 0.0 ? std::string("none (fewer than 5 kept samples)") : fmt::format("{:.6g} mm", spread);
}

}  // namespace

std::string FormatMultiSummary(const MultiRunOutcome& run) {
    std::string out = fmt::format("multi-file calibration of {} file pair(s)\n", run.files.size());
    out += ResultLine(run.resultCode);
    if (run.rejectedByTolerance)
        out += fmt::format("  rejected before refining: a file's spread under the starting matrix exceeds the "
                           "tolerance {} mm; the matrix is unchanged\n",
                           *run.toleranceMm);
    else if (!run.returned && run.resultCode == 3)
        out += "  the run stopped before it completed: the refinement had nothing to fit (for example no file gave "
               "an angle residual); the matrix is unchanged, see the log\n";
    else if (!run.returned)
        out += "  the run stopped early: no file pair could be read\n";

    out += "\nper-file spread under the starting matrix";
    out += run.toleranceMm ? fmt::format(" (tolerance {} mm):\n", *run.toleranceMm) : std::string(":\n");
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        const FileFigures& f = run.files[i];
        const bool over = run.toleranceMm && f.spreadMm > *run.toleranceMm;
        out += fmt::format("  {:>2}  {:<24} {:<16} grid samples {:>6}{}\n", i + 1,
                           fs::path(f.files.scan).filename().string(), SpreadText(f.spreadMm), f.gridSamples,
                           over ? "  ABOVE TOLERANCE" : "");
    }
    if (run.refined) {
        out += "\nrefined matrix:\n" + FormatMatrix(*run.refined, "  ");
        const AxisAngle rotation = RotationOf(*run.refined);
        out += fmt::format("  rotation axis ({:.6f}, {:.6f}, {:.6f}), angle {:.6f}°; translation ({:.6f}, {:.6f}, "
                           "{:.6f}) mm\n",
                           rotation.axis[0], rotation.axis[1], rotation.axis[2],
                           rotation.angleRad * kDegreesPerRadian, (*run.refined)[3], (*run.refined)[7],
                           (*run.refined)[11]);
    }
    if (run.report) {
        const auto& r = *run.report;
        out += fmt::format("\n  {:<30}{:>16}{:>16}{:>16}\n", "evaluation", "mean dist (mm)", "mean angle (°)",
                           "dist std (mm)");
        out += EvaluationRow("start matrix, all samples", r.startAll);
        out += EvaluationRow("start matrix, kept samples", r.startKept);
        out += EvaluationRow("refined matrix, all samples", r.refinedAll);
        out += EvaluationRow("refined matrix, kept samples", r.refinedKept);
        out += "\ngrade (refined matrix, kept samples):\n";
        out += fmt::format("  [{}] mean distance residual {:.6g} mm {} {} mm\n", run.DistancePassed() ? "pass" : "FAIL",
                           r.refinedKept.meanDistanceMm, run.DistancePassed() ? "<" : "is not below",
                           kMeanDistanceLimitMm);
        out += fmt::format("  [{}] mean angle residual {:.6g}° {} {}°\n", run.AnglePassed() ? "pass" : "FAIL",
                           r.refinedKept.meanAngleDeg, run.AnglePassed() ? "<" : "is not below", kMeanAngleLimitDeg);
    } else if (!run.reportError.empty()) {
        out += "  " + run.reportError + "\n";
    }
    out += WarningsAndFilesText(run.warnings, run.filesWritten);
    return out;
}

nlohmann::json MultiSummaryJson(const MultiRunOutcome& run) {
    nlohmann::json j;
    j["command"] = "multi";
    j["output_folder"] = run.outputFolder;
    AddResultJson(run.resultCode, j);
    j["completed"] = run.returned;
    j["rejected_by_tolerance"] = run.rejectedByTolerance;
    j["exit_status"] = run.exitStatus;
    j["progress_percent"] = run.finalProgress;
    j["start_matrix"] = JsonMatrix(run.start);
    j["matrix"] = JsonMatrix(run.refined);
    j["tolerance_mm"] = run.toleranceMm ? JsonNumber(*run.toleranceMm) : nlohmann::json(nullptr);
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : run.files)
        files.push_back({{"scan", f.files.scan},
                         {"plane", f.files.plane},
                         {"spread_mm", f.spreadMm < 0.0 ? nlohmann::json(nullptr) : JsonNumber(f.spreadMm)},
                         {"grid_samples", f.gridSamples}});
    j["files"] = files;
    if (run.refined) {
        j["rotation"] = RotationJson(RotationOf(*run.refined));
        j["translation_mm"] = TranslationJson(*run.refined);
    }
    if (run.report) {
        const auto& r = *run.report;
        j["evaluations"] = {{"start_all", EvaluationJson(r.startAll)},
                            {"start_kept", EvaluationJson(r.startKept)},
                            {"refined_all", EvaluationJson(r.refinedAll)},
                            {"refined_kept", EvaluationJson(r.refinedKept)}};
        j["grade"] = {{"mean_distance_mm", JsonNumber(r.refinedKept.meanDistanceMm)},
                      {"mean_distance_limit_mm", kMeanDistanceLimitMm},
                      {"mean_distance_passed", run.DistancePassed()},
                      {"mean_angle_deg", JsonNumber(r.refinedKept.meanAngleDeg)},
                      {"mean_angle_limit_deg", kMeanAngleLimitDeg},
                      {"mean_angle_passed", run.AnglePassed()}};
    } else {
        j["evaluations"] = nullptr;
        j["grade"] = nullptr;
    }
    j["warnings"] = run.warnings;
    j["files_written"] = run.filesWritten;
    return j;
}

}  // namespace gyracal::cli
