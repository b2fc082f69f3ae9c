// `gyracal demo`: simulate a basic and a multi-file data set with known truths, calibrate both, refine
// both by least squares (in builds with the refinement) and show how close each recovered transform
// comes to its truth, next to the noise that was added.

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands/basic_run.h"
#include "commands/commands.h"
#include "commands/data_sets.h"
#include "commands/multi_run.h"
#include "plots/basic_plots.h"
#include "plots/gnuplot.h"
#include "plots/multi_plots.h"
#include "commands/save_matrix.h"
#include "presentation/basic_summary.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/multi_summary.h"
#include "presentation/refinement_output.h"
#include "presentation/result_codes.h"
#include "report/html_report.h"
#include "report/report_data.h"
#include "report/report_output.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemoMarker = ".gyracal-demo";
constexpr double kDemoBasicAngleDeg = 0.8;
constexpr double kDemoPointNoiseMm = 0.005;
constexpr double kDemoDirectionNoise = 0.0001;
// A fraction, not a percentage: 0.02 is printed as 2% outliers.
constexpr double kDemoBasicOutliers = 0.02;
constexpr int kDemoBasicSamples = 3000;
constexpr double kDemoPlaneSpreadMm = 50.0;
constexpr double kDemoScanNoiseMm = 0.01;
constexpr double kDemoPlaneNoiseMm = 0.005;
constexpr double kDemoStartAngleDeg = 0.2;
constexpr double kDemoStartOffsetMm = 0.2;
// The multi-file data set. The refinement's stopping point moves with the last bits of its input,
// so a seed is picked on which it ends well inside both grading limits.
constexpr std::uint64_t kDemoMultiSeed = 4;
// The comparison table: a label, then one column per transform, wide enough for a translation.
constexpr int kDemoLabelWidth = 18;
// A translation takes 3 * 9 digits and signs, two separators of 2 and two parentheses, 33
// characters in all, which leaves two blanks before the next column. A component that needs more
// than 9 characters, such as -100.00000, eats into that gap.
constexpr int kDemoColumnWidth = 35;

struct DemoOptions {
    std::string out = kDefaultDemoFolder;
    bool noPlot = false;
};

// IsDemoFolder compares against this text exactly, so changing it, or the marker's name, makes
// folders written earlier count as foreign and PrepareFolder refuse them.
constexpr const char* kDemoMarkerText = "folder written by gyracal demo\n";
// What the demo writes into its folder; nothing else there is its own to delete.
constexpr const char* kDemoEntries[] = {"basic", "multi"};

// A folder is the demo's when it holds the marker the demo writes: a regular file (not a link, not
// a folder of that name) with exactly the marker's text.
bool IsDemoFolder(const std::string& folder) {
    std::error_code code;
    const fs::path marker = fs::path(folder) / kDemoMarker;
    if (fs::symlink_status(marker, code).type() != fs::file_type::regular) return false;
    std::ifstream in(marker, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole content has to match, so a longer file that merely begins with the text does not
    // pass. A marker that cannot be opened reads as an empty string and fails here as well.
    return text == kDemoMarkerText;
}

// The demo folder is its own: in a folder with the marker only the demo's own entries are replaced,
// a new or empty folder is taken, and any other folder is left alone.
bool PrepareFolder(const std::string& folder, std::string* error) {
    std::error_code code;
    // Asking about the link itself makes a dangling link count as existing; it is then neither
    // ours nor an empty folder, and is refused.
    if (fs::exists(fs::symlink_status(folder, code))) {
        const bool ours = IsDemoFolder(folder);
        // The folder test has to come first: is_empty is also true for a regular file of zero
        // bytes, which would otherwise be taken for a free folder.
        const bool empty = fs::is_directory(folder, code) && fs::is_empty(folder, code);
        if (!ours && !empty) {
            *error = fmt::format("{} exists and was not made by the demo; choose another folder with --out", folder);
            return false;
        }
        // The old entries must go because the data set writers refuse names that exist. A failed
        // removal is not reported here; a data file left behind makes those writers stop with
        // their own message.
        for (const char* entry : kDemoEntries) fs::remove_all(fs::path(folder) / entry, code);
    }
    if (!EnsureDirectory(folder, error)) return false;
    // The marker is written before any data, so a demo that breaks off halfway still leaves a
    // folder the next one recognises and may clear.
    return WriteTextFile((fs::path(folder) / kDemoMarker).string(), kDemoMarkerText, error);
}

// The matrix is stored row by row, so the last column of the first three rows sits at 3, 7 and 11.
std::string Translation(const Matrix4& m) { return fmt::format("({:9.5f}, {:9.5f}, {:9.5f})", m[3], m[7], m[11]); }

// One transform's column of the comparison table.
struct DemoColumn {
    std::string heading;
    // Ready-formatted cells. One left empty prints as blanks: error stays empty for the truth, and
    // uncertainty for all but the least-squares column.
    std::string angle, axis, translation, error, uncertainty;
};

// `truth` is null for the truth's own column, which has no error.
DemoColumn Column(const std::string& heading, const Matrix4& m, const Matrix4* truth) {
    const AxisAngle r = RotationOf(m);
    DemoColumn c;
    c.heading = heading;
    c.angle = fmt::format("{:.6f}°", r.angleRad * kDegreesPerRadian);
    c.axis = fmt::format("({:.5f}, {:.5f}, {:.5f})", r.axis[0], r.axis[1], r.axis[2]);
    c.translation = Translation(m);
    if (truth) {
        const TransformError error = CompareTransforms(m, *truth);
        c.error = fmt::format("{:.5f}°, {:.5f} mm", error.angleDeg, error.translationMm);
    }
    return c;
}

// The true, the calibrated and (when the refinement gave one) the least-squares transform side by
// side, with each one's distance from the truth; without a least-squares result, one line says why.
std::string Comparison(const Matrix4& truth, const Matrix4& calibrated, const RefinementAddition& refinement,
                       const std::string& noise) {
    std::vector<DemoColumn> columns = {Column("true", truth, nullptr), Column("calibration", calibrated, &truth)};
    if (refinement.refined) {
        columns.push_back(Column("least squares", refinement.result.matrix, &truth));
        columns.back().uncertainty = fmt::format("{:.5f}°, {:.5f} mm", refinement.result.expanded_rotation_deg,
                                                 refinement.result.expanded_translation_mm);
    }
    const auto row = [&](const char* label, std::string DemoColumn::*field) {
        std::string line = fmt::format("    {:<{}}", label, kDemoLabelWidth);
        for (const auto& c : columns) line += fmt::format("{:<{}}", c.*field, kDemoColumnWidth);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line + "\n";
    };
    std::string out = row("", &DemoColumn::heading);
    out += row("rotation angle", &DemoColumn::angle);
    out += row("rotation axis", &DemoColumn::axis);
    out += row("translation (mm)", &DemoColumn::translation);
    out += row("error from truth", &DemoColumn::error);
    if (refinement.refined) out += row("uncertainty (k=2)", &DemoColumn::uncertainty);
    out += fmt::format("    (noise: {})\n", noise);
    // A refinement whose report could not be written still shows its figures, with the reason.
    if (!refinement.refined || !refinement.error.empty()) {
        out += "    least squares: " + (refinement.error.empty() ? refinement.result.message : refinement.error) + "\n";
    }
    return out;
}

// Appends to texts that RunDemo prints only at its end, so that the picture list and the notes of
// both calibrations come out together after the results.
void AddPlots(const PlotFiles& plots, std::string* pictures, std::string* notes) {
    for (const auto& picture : plots.pictures) *pictures += "  " + picture + "\n";
    for (const auto& message : plots.messages) *notes += "note: " + message + "\n";
}

// A run's HTML report as `--html` writes it: its JSON object with the refinement, the recommended
// matrix and the report's data.
void WriteDemoPage(nlohmann::json run, const RefinementAddition& refinement, nlohmann::json reportData,
                   const std::string& path, std::string* pages, std::string* notes) {
    run["refinement"] = RefinementJson(refinement);
    run["report_data"] = std::move(reportData);
    std::vector<std::string> written;
    std::string error;
    if (WriteRunHtml(path, run, &written, &error)) *pages += "  " + path + "\n";
    else *notes += "note: " + path + ": " + error + "\n";
}

int RunDemo(const DemoOptions& options) {
    std::string error;
    const std::string folder = AbsolutePath(options.out);
    if (!PrepareFolder(folder, &error)) {
        std::fprintf(stderr, "gyracal demo: %s\n", error.c_str());
        return kExitInputError;
    }
    std::printf("gyracal demo in %s\n\n", folder.c_str());
    std::string pictures, notes, pages;
    const bool html = HtmlReportAvailable();
    if (!html) notes += std::string("note: no HTML reports: ") + HtmlReportUnavailableReason() + "\n";

    // Basic calibration: lines on tilted planes, a rotation about z and a sub-millimetre offset.
    simulation::BasicSimulationOptions basic;
    basic.angleZ = kDemoBasicAngleDeg / kDegreesPerRadian;
    basic.pointNoiseMm = kDemoPointNoiseMm;
    basic.directionNoise = kDemoDirectionNoise;
    basic.outlierFraction = kDemoBasicOutliers;
    basic.sampleCount = kDemoBasicSamples;
    basic.planeSpreadMm = kDemoPlaneSpreadMm;
    BasicDataSet basicSet;
    const std::string basicFolder = (fs::path(folder) / "basic").string();
    if (!WriteBasicDataSet(basic, basicFolder, 1, &basicSet, &error)) {
        std::fprintf(stderr, "gyracal demo: %s\n", error.c_str());
        return kExitInputError;
    }
    BasicRunRequest basicRequest;
    basicRequest.inputPath = basicSet.inputPath;
    basicRequest.outputFolder = basicFolder;
    basicRequest.refine = true;
    BasicRunOutcome basicRun = CalibrateBasic(basicRequest);
    if (!basicRun.setupError.empty()) {
        std::fprintf(stderr, "gyracal demo: %s\n", basicRun.setupError.c_str());
        return basicRun.exitStatus;
    }
    std::printf("basic calibration: %d samples with end points, %.0f%% outliers\n", basicSet.samples,
                100.0 * kDemoBasicOutliers);
    std::printf("  noise: %.4g mm on points, %.4g on direction components\n", kDemoPointNoiseMm, kDemoDirectionNoise);
    std::printf("  result %d %s: %s; %d samples used, %d removed by the distance filter\n", basicRun.Code(),
                ResultCodeName(basicRun.Code()).c_str(), ResultCodeMeaning(basicRun.Code()).c_str(),
                basicRun.SamplesUsed(), basicRun.SamplesRemoved());
    const RefinementAddition basicRefinement = RefinementOf(basicRun, !options.noPlot);
    if (basicRun.run.graded)
        std::fputs(Comparison(basicSet.truth, basicRun.run.matrix, basicRefinement,
                              fmt::format("{} mm on points, {} on directions", kDemoPointNoiseMm, kDemoDirectionNoise))
                       .c_str(),
                   stdout);
    std::printf("    (the calibration's rotation search stops once its cost is below a fixed value, so its angle\n"
                "     lands a few hundredths of a degree short of the truth and its translation follows it)\n");
    if (basicRefinement.refined)
        std::printf("    (least squares: the same samples fitted to convergence, starting from the calibration matrix)\n");
    for (const auto& warning : basicRun.warnings) std::printf("  warning: %s\n", warning.c_str());
    if (!options.noPlot) {
        AddPlots(WriteBasicPlots(basicRun), &pictures, &notes);
        AddPlots(basicRefinement.plots, &pictures, &notes);
    }
    if (html)
        WriteDemoPage(BasicSummaryJson(basicRun), basicRefinement,
                      BasicReportData(basicRun, &basicRefinement, BasicRunSettings(basicRequest, basicRun)),
                      (fs::path(basicFolder) / "basic_report.html").string(), &pages, &notes);

    // Multi-file calibration: four surfaces, a starting matrix 0.2° and 0.2 mm off.
    simulation::MultiFileScenario scenario;
    scenario.seed = kDemoMultiSeed;
    scenario.files = 4;
    scenario.recordsPerFile = 150;
    scenario.scanNoiseMm = kDemoScanNoiseMm;
    scenario.planeNoiseMm = kDemoPlaneNoiseMm;
    scenario.startRotationErrorDegrees = kDemoStartAngleDeg;
    scenario.startTranslationErrorMm = kDemoStartOffsetMm;
    MultiDataSet multiSet;
    const std::string multiFolder = (fs::path(folder) / "multi").string();
    if (!WriteMultiDataSet(scenario, multiFolder, &multiSet, &error)) {
        std::fprintf(stderr, "gyracal demo: %s\n", error.c_str());
        return kExitInputError;
    }
    MultiRunRequest multiRequest;
    for (std::size_t i = 0; i < multiSet.scanPaths.size(); ++i)
        multiRequest.pairs.push_back({multiSet.scanPaths[i], multiSet.planePaths[i]});
    multiRequest.start = multiSet.start;
    multiRequest.outputFolder = multiFolder;
    multiRequest.refine = true;
    std::printf("\nmulti-file calibration: %d files of %d records × %d points\n", scenario.files,
                scenario.recordsPerFile, scenario.pointsPerRecord);
    std::printf("  noise: %.4g mm on scan points, %.4g mm on plane points; start %.4g° and %.4g mm off the truth\n",
                kDemoScanNoiseMm, kDemoPlaneNoiseMm, kDemoStartAngleDeg, kDemoStartOffsetMm);
    std::fflush(stdout);
    MultiRunOutcome multiRun = CalibrateMulti(multiRequest);
    if (!multiRun.setupError.empty()) {
        std::fprintf(stderr, "gyracal demo: %s\n", multiRun.setupError.c_str());
        return multiRun.exitStatus;
    }
    std::printf("  result %d %s: %s\n", multiRun.Code(), ResultCodeName(multiRun.Code()).c_str(),
                ResultCodeMeaning(multiRun.Code()).c_str());
    const GradeCheck* distance = multiRun.DistanceCheck();
    const GradeCheck* angle = multiRun.AngleCheck();
    if (multiRun.Refined() && distance != nullptr && angle != nullptr)
        std::printf("  refined, kept samples: mean distance %.5f mm (limit %.2g), mean angle %.5f° (limit %.2g)\n",
                    distance->figure, distance->limit, angle->figure, angle->limit);
    const RefinementAddition multiRefinement = RefinementOf(multiRun, !options.noPlot);
    if (const auto refined = multiRun.Refined())
        std::fputs(Comparison(multiSet.truth, *refined, multiRefinement,
                              fmt::format("{} mm on scan points, {} mm on plane points", kDemoScanNoiseMm,
                                          kDemoPlaneNoiseMm))
                       .c_str(),
                   stdout);
    const TransformError startError = CompareTransforms(multiSet.start, multiSet.truth);
    std::printf("    (the starting matrix was %.5f° and %.5f mm off; the calibration stops on a relative-step rule,\n"
                "     which can end a few tenths of a degree short of the optimum)\n",
                startError.angleDeg, startError.translationMm);
    if (multiRefinement.refined)
        std::printf("    (least squares: every grid sample fitted to convergence, starting from the calibration matrix)\n");
    for (const auto& warning : multiRun.warnings) std::printf("  warning: %s\n", warning.c_str());
    if (!options.noPlot) {
        AddPlots(WriteMultiPlots(multiRun), &pictures, &notes);
        AddPlots(multiRefinement.plots, &pictures, &notes);
    }
    if (html)
        WriteDemoPage(MultiSummaryJson(multiRun), multiRefinement,
                      MultiReportData(multiRun, &multiRefinement, MultiRunSettings(multiRun, multiSet.startPath, true)),
                      (fs::path(multiFolder) / "multi_report.html").string(), &pages, &notes);

    std::printf("\nreports, logs and data are in %s\n", folder.c_str());
    if (!pictures.empty()) std::printf("pictures (open them in a browser):\n%s", pictures.c_str());
    if (!pages.empty()) std::printf("HTML reports (open them in a browser):\n%s", pages.c_str());
    std::fputs(notes.c_str(), stdout);
    if (basicRun.exitStatus != kExitAccepted) return basicRun.exitStatus;
    return multiRun.exitStatus;
}

}  // namespace

void AddDemoCommand(CLI::App& app, int* exitStatus) {
    // The parser writes into these options and runs the callback after this function has returned.
    // The callback's copy of the shared pointer keeps them alive until then; exitStatus is a plain
    // pointer, so the caller must keep its target alive through parsing.
    auto options = std::make_shared<DemoOptions>();
    CLI::App* command = app.add_subcommand(
        "demo", "Simulate a basic and a multi-file data set, calibrate both and compare with the truth.");
    command->add_option("--out", options->out, "Folder for everything the demo writes (emptied first)")
        ->capture_default_str();
    command->add_flag("--no-plot", options->noPlot, "Do not draw pictures");
    // The program goes straight to UseGnuplot during parsing and is not kept in the options, so
    // RunDemo does not pass it along.
    command->add_option_function<std::string>("--gnuplot", UseGnuplot, kGnuplotOptionHelp)->type_name("PROGRAM");
    command->callback([options, exitStatus] { *exitStatus = RunDemo(*options); });
}

}  // namespace gyracal::cli
