#include "commands/basic_run.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "commands/interrupt.h"
#include "commands/run_log.h"
#include "gyracal/readers.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/result_codes.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// The tool's own hints: where to look next. The run's warnings say what went wrong.
void AddHints(const BasicRunRequest& request, BasicRunOutcome* outcome) {
    const BasicRun& run = outcome->run;
    if (run.input_reading && run.input_reading->ProblemCount() > 0 && run.samples_read >= kBasicMinSamples)
        outcome->warnings.push_back(fmt::format("the input file has {} problem(s); `gyracal check {}` lists them",
                                                run.input_reading->ProblemCount(), outcome->inputPath));
    if (request.currentNumber && !run.current_matrix_read) {
        // The run looks in the output folder only; a matrix file beside the input is easy to mean instead.
        const std::string name = fmt::format(kCurrentMatrixPattern, *request.currentNumber);
        const fs::path besideInput = fs::path(outcome->inputPath).parent_path() / name;
        std::error_code ignored;
        if (besideInput != fs::path(outcome->outputFolder) / name && fs::exists(besideInput, ignored))
            outcome->warnings.push_back(fmt::format("there is a {} beside the input file: --current-file {} uses it",
                                                    name, besideInput.string()));
    }
    // An incomplete calibrated-data file stops the run, and the run's warnings say so.
    for (const WrittenFile& file : run.files_written)
        if (!file.complete && file.kind != kCalibratedDataFile)
            outcome->warnings.push_back(file.path + " was not written in full");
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
    outcome.outputFolder = AbsolutePath(request.outputFolder.empty() ? "." : request.outputFolder);
    outcome.inputPath = AbsolutePath(request.inputPath.empty() ? kDefaultInputName : request.inputPath);
    std::string error;
    if (!ReadableFile(outcome.inputPath, &error)) {
        outcome.setupError = "measurement input file " + error;
        return outcome;
    }
    const std::string currentFile = request.currentFile.empty() ? std::string() : AbsolutePath(request.currentFile);
    if (!currentFile.empty() && !ReadableFile(currentFile, &error)) {
        outcome.setupError = "current-matrix file " + error;
        return outcome;
    }
    // Only once the inputs are known to be there, so a mistyped name leaves no empty folder behind.
    if (!EnsureDirectory(outcome.outputFolder, &outcome.setupError)) return outcome;

    gyracal::BasicOptions options;
    options.input_path = outcome.inputPath;
    options.output_folder = outcome.outputFolder;
    options.replace_files_safely = true;
    options.refine = request.refine;
    if (!currentFile.empty()) {
        options.current_matrix_file = currentFile;
        options.require_current_matrix = true;
    } else if (request.currentNumber) {
        options.current_matrix_number = *request.currentNumber;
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
    outcome.currentSource = options.current_matrix ? "the identity" : outcome.run.current_matrix_source;
    outcome.exitStatus = ExitStatusForResult(outcome.Code());
    outcome.logPath = (fs::path(outcome.outputFolder) / kLogName).string();
    // An interrupted run leaves the earlier log as it was.
    if (!Interrupted() && log.Save(outcome.logPath, &outcome.warnings)) outcome.filesWritten.push_back(outcome.logPath);
    for (const WrittenFile& file : outcome.run.files_written)
        if (file.complete) outcome.filesWritten.push_back(file.path);
    outcome.warnings.insert(outcome.warnings.begin(), outcome.run.warnings.begin(), outcome.run.warnings.end());
    AddHints(request, &outcome);
    ExplainEarlyStop(&outcome);
    return outcome;
}

}  // namespace gyracal::cli
