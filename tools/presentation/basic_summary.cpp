#include "presentation/basic_summary.h"

#include <fmt/format.h>

#include "presentation/cli_constants.h"
#include "presentation/json_output.h"
#include "presentation/summary_sections.h"

namespace gyracal::cli {
namespace {

std::string Figure(double value, int precision) { return fmt::format("{:>14.{}g}", value, precision); }

std::string FiguresTable(const BasicReportFigures& f, bool hasEndPoints) {
    std::string out;
    out += fmt::format("  {:<26}{:>14}{:>14}{:>14}{:>14}\n", "", "as read", "rotated", "calibrated", "current");
    out += fmt::format("  {:<26}{}{}{}{}\n", "angle RMS (rad)", Figure(f.angleRmsRaw, 6), Figure(f.angleRmsRotated, 6),
                       Figure(f.angleRmsRotated, 6), Figure(f.currentAngleRms, 6));
    out += fmt::format("  {:<26}{}{}{}{}\n", "angle RMS (deg)", Figure(f.angleRmsRaw * kDegreesPerRadian, 6),
                       Figure(f.angleRmsRotated * kDegreesPerRadian, 6),
                       Figure(f.angleRmsRotated * kDegreesPerRadian, 6),
                       Figure(f.currentAngleRms * kDegreesPerRadian, 6));
    out += fmt::format("  {:<26}{}{}{}{}\n", "start distance RMS (mm)", Figure(f.startDistanceRmsRaw, 8),
                       Figure(f.startDistanceRmsRotated, 8), Figure(f.startDistanceRmsFinal, 8),
                       Figure(f.currentStartDistanceRms, 8));
    if (hasEndPoints)
        out += fmt::format("  {:<26}{}{}{}{}\n", "end distance RMS (mm)", Figure(f.endDistanceRmsRaw, 8),
                           Figure(f.endDistanceRmsRotated, 8), Figure(f.endDistanceRmsFinal, 8),
                           Figure(f.currentEndDistanceRms, 8));
    out += fmt::format("  (distances aim at the reflector radius {} mm; limits: angle RMS {} rad, distance within "
                       "{} mm)\n",
                       f.smrRadius, kAngleRmsLimitRad, kDistanceDeviationLimitMm);
    return out;
}

nlohmann::json DistanceJson(double raw, double rotated, double final, double current) {
    return {{"as_read", JsonNumber(raw)},
            {"rotated", JsonNumber(rotated)},
            {"calibrated", JsonNumber(final)},
            {"current", JsonNumber(current)}};
}

}  // namespace

std::string FormatBasicSummary(const BasicRunOutcome& run) {
    std::string out = fmt::format("basic calibration of {}\n", run.inputPath);
    out += ResultLine(run.resultCode);
    out += fmt::format("current matrix: {}\n", run.currentSource);
    for (const auto& note : run.notes) out += "  " + note + "\n";
    if (run.report) {
        const auto& f = *run.report;
        const auto& axis = f.rotation.axis;
        out += fmt::format("\nrotation     axis ({:.6f}, {:.6f}, {:.6f}), angle {:.6f}°\n", axis[0], axis[1], axis[2],
                           f.rotation.angleRad * kDegreesPerRadian);
        out += fmt::format("translation  ({:.6f}, {:.6f}, {:.6f}) mm{}\n", f.finalTransform[3], f.finalTransform[7],
                           f.finalTransform[11], run.translationLimited ? "  (the caller received 0, 0, 0)" : "");
        out += fmt::format("samples      {} read, {} used, {} removed by the distance filter\n\n", run.SamplesRead(),
                           run.SamplesUsed(), run.SamplesRemoved());
        out += FiguresTable(f, run.HasEndPoints());
    } else if (!run.reportError.empty()) {
        out += "  " + run.reportError + "\n";
    }
    if (run.callerMatrix) out += "\nmatrix returned to the caller:\n" + FormatMatrix(*run.callerMatrix, "  ");
    if (!run.grade.empty()) {
        out += "\ngrade:\n";
        for (const auto& check : run.grade)
            out += fmt::format("  [{}] {}: {}\n", check.passed ? "pass" : check.tested ? "FAIL" : "skip", check.test,
                               check.detail);
    }
    out += WarningsAndFilesText(run.warnings, run.filesWritten);
    return out;
}

nlohmann::json BasicSummaryJson(const BasicRunOutcome& run) {
    nlohmann::json j;
    j["command"] = "basic";
    j["input"] = run.inputPath;
    j["output_folder"] = run.outputFolder;
    j["current_matrix"] = run.currentSource;
    AddResultJson(run.resultCode, j);
    j["rotation_success"] = run.returned;
    j["exit_status"] = run.exitStatus;
    j["matrix"] = JsonMatrix(run.callerMatrix);
    j["samples"] = {{"read", run.SamplesRead()}, {"used", run.SamplesUsed()}, {"removed", run.SamplesRemoved()}};
    j["has_end_points"] = run.HasEndPoints();
    if (run.report) {
        const auto& f = *run.report;
        j["solved_matrix"] = JsonMatrix(f.finalTransform);
        j["rotation"] = RotationJson(f.rotation);
        j["translation_mm"] = TranslationJson(f.finalTransform);
        j["translation_limited"] = run.translationLimited;
        j["figures"] = {
            {"smr_radius_mm", JsonNumber(f.smrRadius)},
            {"angle_rms_rad",
             {{"as_read", JsonNumber(f.angleRmsRaw)},
              {"rotated", JsonNumber(f.angleRmsRotated)},
              {"current", JsonNumber(f.currentAngleRms)}}},
            {"start_distance_rms_mm", DistanceJson(f.startDistanceRmsRaw, f.startDistanceRmsRotated,
                                                   f.startDistanceRmsFinal, f.currentStartDistanceRms)},
            {"end_distance_rms_mm", run.HasEndPoints() ? DistanceJson(f.endDistanceRmsRaw, f.endDistanceRmsRotated,
                                                                      f.endDistanceRmsFinal, f.currentEndDistanceRms)
                                                       : nlohmann::json(nullptr)},
            {"rotation_success", f.rotationSuccess},
            {"translation_success", f.translationSuccess}};
    } else {
        j["solved_matrix"] = nullptr;
        j["figures"] = nullptr;
    }
    if (run.normalSpread) {
        j["normal_matrix"] = {{"condition_number", JsonNumber(run.normalSpread->conditionNumber)},
                              {"weakest_direction", JsonVector(run.normalSpread->weakestDirection)}};
    }
    nlohmann::json grade = nlohmann::json::array();
    for (const auto& check : run.grade)
        grade.push_back({{"test", check.test}, {"passed", check.passed}, {"detail", check.detail}});
    j["grade"] = grade;
    j["notes"] = run.notes;
    j["warnings"] = run.warnings;
    j["files_written"] = run.filesWritten;
    return j;
}

}  // namespace gyracal::cli
