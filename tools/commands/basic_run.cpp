#include "commands/basic_run.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "commands/interrupt.h"
#include "commands/run_log.h"
#include "gyracal/readers.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/input_hints.h"
#include "presentation/recommendation_output.h"
#include "presentation/result_codes.h"
#include "presentation/run_folder.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// The tool's own hints: where to look next. The run's warnings say what went wrong.
void AddHints(BasicRunOutcome* outcome) {
    const BasicRun& run = outcome->run;
    if (run.input_reading && run.input_reading->ProblemCount() > 0 && run.samples_read >= kBasicMinSamples)
        outcome->warnings.push_back(fmt::format("the input file has {} problem(s); `gyracal check {}` lists them",
                                                run.input_reading->ProblemCount(), outcome->inputPath));
    if (const auto hint = MeasurementFileHint(outcome->inputPath)) outcome->warnings.push_back(*hint);
    if (run.input_reading && run.input_reading->stopped_early)
        if (const auto hint = DecimalCommaHint(outcome->inputPath, run.input_reading->stop_line,
                                               run.input_reading->stop_column))
            outcome->warnings.push_back(*hint);
    if (const auto& matrix = run.current_matrix_reading; matrix && matrix->stopped_early)
        if (const auto hint = DecimalCommaHint(matrix->path, matrix->stop_line, matrix->stop_column))
            outcome->warnings.push_back(*hint);
    // An incomplete calibrated-data file stops the run, and the run's warnings say so.
    for (const WrittenFile& file : run.files_written)
        if (!file.complete && file.kind != kCalibratedDataFile)
            outcome->warnings.push_back(file.path + " was not written in full");
}

// `--current N` names a file that must be there: grading against the identity instead would pass off
// a wrong comparison as the run's. Empty when it is there; else the error, with where to look next.
std::string MissingCurrentMatrix(const BasicRunRequest& request, const std::string& inputPath, std::string* path) {
    const std::string name = fmt::format(kCurrentMatrixPattern, *request.currentNumber);
    *path = (fs::path(CurrentMatrixFolder(request.outputFolder)) / name).string();
    std::string error;
    if (ReadableFile(*path, &error)) return {};
    std::string message = "current-matrix file " + error;
    // A matrix file beside the input, or in the working directory when --out named another folder,
    // is easy to mean instead.
    const std::pair<fs::path, const char*> elsewhere[] = {
        {fs::path(inputPath).parent_path() / name, "beside the input file"},
        {fs::path(CurrentMatrixFolder("")) / name, "in the working directory"}};
    for (const auto& [candidate, where] : elsewhere) {
        std::error_code ignored;
        if (candidate == fs::path(*path) || !fs::exists(candidate, ignored)) continue;
        message += fmt::format("; there is a {} {}: --current-file {} uses it", name, where, candidate.string());
        break;
    }
    return message + "; --no-current calibrates without a current matrix (against the identity)";
}

void ExplainEarlyStop(BasicRunOutcome* outcome) {
    if (outcome->run.result == gyracal::ResultCode::NoData)
        outcome->notes.push_back(fmt::format("{} sample(s) read; a run needs at least {}", outcome->run.samples_read,
                                             kBasicMinSamples));
}

}  // namespace

std::optional<Matrix4> BasicRunOutcome::CallerMatrix() const {
    if (!run.graded) return std::nullopt;
    return run.caller_matrix;
}

BasicRunOutcome CalibrateBasic(const BasicRunRequest& request) {
    BasicRunOutcome outcome;
    outcome.exitStatus = kExitInputError;
    outcome.inputPath = AbsolutePath(request.inputPath.empty() ? kDefaultInputName : request.inputPath);
    std::string error;
    if (!ReadableFile(outcome.inputPath, &error)) {
        outcome.setupError = "measurement input file " + error;
        return outcome;
    }
    std::string currentFile = request.currentFile.empty() ? std::string() : AbsolutePath(request.currentFile);
    if (!currentFile.empty() && !ReadableFile(currentFile, &error)) {
        outcome.setupError = "current-matrix file " + error;
        return outcome;
    }
    if (request.currentNumber) {
        outcome.setupError = MissingCurrentMatrix(request, outcome.inputPath, &currentFile);
        if (!outcome.setupError.empty()) return outcome;
    }
    gyracal::BasicOptions options;
    options.smr_radius = request.settings.radiusMm.value_or(kDefaultRadiusMm);
    if (!ApplyLimits(request.settings.limits, &options.limits, &outcome.setupError)) return outcome;
    if (!request.settings.excludes.empty()) {
        // Left out before the run: it gets the rest of the file's samples, as they were read.
        const MeasurementFile file = ReadMeasurementFile(outcome.inputPath);
        std::vector<BasicSample> kept;
        if (!ApplyBasicExclusions(request.settings.excludes, file.samples, &kept, &outcome.excluded,
                                  &outcome.setupError))
            return outcome;
        options.samples = std::move(kept);
        options.samples_have_end_points = file.has_end_points;
        outcome.excludes = request.settings.excludes;
    }
    outcome.limits = options.limits;
    outcome.nonDefault = NonDefaultLines(options.smr_radius, options.limits);
    // Only once the inputs are known to be there, so a mistyped name leaves no empty folder behind.
    if (!PrepareRunFolder(request.outputFolder, "basic", &outcome.outputFolder, &outcome.setupError)) return outcome;

    options.input_path = outcome.inputPath;
    options.output_folder = outcome.outputFolder;
    options.replace_files_safely = true;
    options.refine = request.refine;
    if (request.currentNumber) {
        // "<N>-Trova.txt" is read as a host's current-matrix file is, wherever it lies.
        options.current_matrix_number = *request.currentNumber;
        options.current_matrix_folder = fs::path(currentFile).parent_path().string();
        if (options.current_matrix_folder.empty()) options.current_matrix_folder = ".";
        options.require_current_matrix = true;
    } else if (!currentFile.empty()) {
        options.current_matrix_file = currentFile;
        options.require_current_matrix = true;
    } else {
        options.current_matrix = IdentityMatrix();
    }
    RunLog log(request.verbose);
    options.messages = log.Sink();
    outcome.smrRadius = options.smr_radius;

    // Ctrl-C or SIGTERM ends the run at its next step, with nothing half-written.
    options.stop_requested = [] { return Interrupted(); };
    outcome.run = gyracal::RunBasic(options);
    if (!outcome.run.ok()) {
        outcome.setupError = outcome.run.error;
        return outcome;
    }
    outcome.currentSource = !options.current_matrix ? outcome.run.current_matrix_source
                            : request.noCurrent  ? "none (--no-current: graded against the identity)"
                                                 : "the identity";
    // What a script reads: whether the recommended matrix may be used (an accepted run whose caller
    // got no translation is not one it may take as it is).
    outcome.exitStatus =
        ExitStatusForRun(outcome.run.recommendation, outcome.Code(), outcome.run.translation_limited);
    outcome.logPath = (fs::path(outcome.outputFolder) / kLogName).string();
    // An interrupted run leaves the earlier log as it was.
    if (!Interrupted() && log.Save(outcome.logPath, &outcome.warnings)) outcome.filesWritten.push_back(outcome.logPath);
    for (const WrittenFile& file : outcome.run.files_written)
        if (file.complete) outcome.filesWritten.push_back(file.path);
    outcome.warnings.insert(outcome.warnings.begin(), outcome.run.warnings.begin(), outcome.run.warnings.end());
    AddHints(&outcome);
    ExplainEarlyStop(&outcome);
    return outcome;
}

}  // namespace gyracal::cli
