#include "commands/basic_run.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "commands/library_call.h"
#include "gyracal/gyracal.h"
#include "presentation/basic_grade.h"
#include "presentation/check_report.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/result_codes.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilterBeforeMessage = "Total Valid before filter by distance,";
constexpr const char* kFilterAfterMessage = "Total Valid after  filter by distance,";

// The sample counts the distance filter printed, when it did.
void ReadFilterCounts(const std::string& logPath, int* before, int* after) {
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kFilterBeforeMessage, 0) == 0)
            *before = std::atoi(line.c_str() + std::char_traits<char>::length(kFilterBeforeMessage));
        if (line.rfind(kFilterAfterMessage, 0) == 0)
            *after = std::atoi(line.c_str() + std::char_traits<char>::length(kFilterAfterMessage));
    }
}

std::string DirectoryOf(const std::string& absolutePath) {
    return fs::path(absolutePath).parent_path().string();
}

void AddWarnings(BasicRunOutcome* run) {
    // A typo part-way through the file silently shortens the run, so that one is spelled out here.
    if (run->input.stopped_early && run->SamplesRead() >= kMinimumValidSamples)
        run->warnings.push_back(fmt::format("reading stopped at {}: {}; only the {} sample(s) before it were used",
                                            DescribeWhere(run->input.stop_line, run->input.stop_column),
                                            run->input.stop_reason, run->SamplesRead()));
    if (run->input.ProblemCount() > 0 && run->SamplesRead() >= kMinimumValidSamples)
        run->warnings.push_back(fmt::format("the input file has {} problem(s); `gyracal check {}` lists them",
                                            run->input.ProblemCount(), run->inputPath));
    const int read = run->validBeforeFilter >= 0 ? run->validBeforeFilter : run->SamplesRead();
    const int removed = run->SamplesRemoved();
    if (read > 0 && removed > kRemovedShareWarning * read)
        run->warnings.push_back(fmt::format("the distance filter removed {} of {} samples (more than half): the "
                                            "distance deviations probably have mixed signs, so the filter band is "
                                            "narrow; the translation rests on the few samples left",
                                            removed, read));
    if (run->normalSpread && run->retained && !run->retained->empty() &&
        !(run->normalSpread->conditionNumber <= kConditionNumberWarning)) {
        run->warnings.push_back(fmt::format("the retained planes' normals do not pin the translation down in all "
                                            "three directions: condition number of the normal matrix {:.4g} (above "
                                            "{}); weakest direction {}",
                                            run->normalSpread->conditionNumber, kConditionNumberWarning,
                                            DescribeDirection(run->normalSpread->weakestDirection)));
    }
    if (run->translationLimited)
        run->warnings.push_back(fmt::format("a translation component exceeds {} mm: the caller's matrix got the "
                                            "translation (0, 0, 0), the reports show the solved one",
                                            kCallerTranslationLimitMm));
}

void ExplainEarlyStop(BasicRunOutcome* run) {
    if (run->resultCode == TROVA_CALIB_NO_DATA) {
        run->notes.push_back(fmt::format("{} sample(s) read; a run needs at least {}", run->SamplesRead(),
                                         kMinimumValidSamples));
        if (run->input.stopped_early)
            run->notes.push_back(fmt::format("reading stopped at {}: {}",
                                             DescribeWhere(run->input.stop_line, run->input.stop_column),
                                             run->input.stop_reason));
    } else if (run->resultCode == TROVA_CALIB_NO_SOLUTION) {
        if (run->validBeforeFilter < 0)
            run->notes.push_back("the distance filter would have removed every sample (the rotation search may also "
                                 "have failed); see the log");
        else
            run->notes.push_back(fmt::format("the filter kept {} of {} samples, then the translation could not be "
                                             "solved or \"{}\" could not be written",
                                             run->validAfterFilter, run->validBeforeFilter, kCalibratedDataName));
    }
}

}  // namespace

int BasicRunOutcome::SamplesUsed() const {
    if (report) return report->samplesUsed;
    if (validAfterFilter >= 0) return validAfterFilter;
    return retained ? static_cast<int>(retained->size()) : 0;
}

int BasicRunOutcome::SamplesRemoved() const {
    if (validBeforeFilter >= 0 && validAfterFilter >= 0) return validBeforeFilter - validAfterFilter;
    if (!report && !retained) return 0;
    return SamplesRead() - SamplesUsed();
}

BasicRunOutcome RunBasic(const BasicRunRequest& request) {
    BasicRunOutcome run;
    run.exitStatus = kExitInputError;
    run.outputFolder = AbsolutePath(request.outputFolder.empty() ? "." : request.outputFolder);
    run.inputPath = AbsolutePath(request.inputPath.empty() ? kDefaultInputName : request.inputPath);
    std::string error;
    if (!ReadableFile(run.inputPath, &error)) {
        run.setupError = "measurement input file " + error;
        return run;
    }
    if (!request.currentFile.empty() && !ReadableFile(AbsolutePath(request.currentFile), &error)) {
        run.setupError = "current-matrix file " + error;
        return run;
    }
    // Only once the inputs are known to be there, so a mistyped name leaves no empty folder behind.
    if (!EnsureDirectory(run.outputFolder, &run.setupError)) return run;
    run.input = ReadMeasurementFile(run.inputPath);

    std::optional<TemporaryCurrentMatrix> copy;
    if (!request.currentFile.empty()) {
        const std::string source = AbsolutePath(request.currentFile);
        // Read as the run reads it, so that the warning counts what the run takes.
        const MatrixFile matrix = ReadMatrixFile(source, MatrixPrecision::Single);
        if (matrix.count < 16)
            run.warnings.push_back(fmt::format("{} holds {} number(s), not 16: the rest of the current matrix is "
                                               "taken from the identity",
                                               source, matrix.count));
        for (const ReadFinding& finding : matrix.findings)
            if (finding.kind == "non-finite") run.warnings.push_back(fmt::format("{}: {}", source, finding.text));
        copy.emplace(source, run.outputFolder);
        if (!copy->ok()) {
            run.setupError = copy->error();
            return run;
        }
        run.currentNumber = copy->number();
        run.currentSource = source;
    } else if (request.currentNumber) {
        run.currentNumber = *request.currentNumber;
        const std::string path =
            (fs::path(run.outputFolder) / fmt::format(kCurrentMatrixPattern, run.currentNumber)).string();
        run.currentSource = path;
        if (!fs::exists(path)) {
            // The library looks only in its working directory, which is --out, not the input's folder.
            const std::string name = fmt::format(kCurrentMatrixPattern, run.currentNumber);
            const std::string besideInput = (fs::path(run.inputPath).parent_path() / name).string();
            const bool elsewhere = besideInput != path && fs::exists(besideInput);
            run.warnings.push_back(fmt::format("{} does not exist: the current matrix is the identity{}", path,
                                               elsewhere ? fmt::format(" (there is a {} beside the input file: "
                                                                       "--current-file {} uses it)",
                                                                       name, besideInput)
                                                         : std::string()));
        }
    } else {
        run.currentNumber = UnusedCurrentMatrixNumber(run.outputFolder);
        run.currentSource = "identity (no current matrix given)";
    }

    const std::string reportDirectory = DirectoryOf(run.inputPath);
    const std::string reportPath = (fs::path(reportDirectory) / kBasicReportName).string();
    const std::string summaryPath = (fs::path(reportDirectory) / kSummaryName).string();
    const std::string dataPath = (fs::path(run.outputFolder) / kCalibratedDataName).string();
    const std::string errorOutputPath = (fs::path(run.outputFolder) / kErrorOutputName).string();
    const std::string planeDataPath = (fs::path(run.outputFolder) / fmt::format(kPlaneDataPattern, 0)).string();
    const FileSnapshot reportBefore = TakeSnapshot(reportPath);
    const FileSnapshot summaryBefore = TakeSnapshot(summaryPath);
    const FileSnapshot dataBefore = TakeSnapshot(dataPath);
    const FileSnapshot errorOutputBefore = TakeSnapshot(errorOutputPath);
    const FileSnapshot planeDataBefore = TakeSnapshot(planeDataPath);

    run.logPath = (fs::path(run.outputFolder) / kLogName).string();
    Matrix4 result;
    result.fill(std::numeric_limits<double>::quiet_NaN());
    const auto call = [&] {
        std::string input = run.inputPath;
        run.returned = fnGyraCalibration(input.data(), run.currentNumber, result.data());
    };
    if (!CallInFolder(run.outputFolder, run.logPath, request.verbose, &run.setupError, &run.warnings, call)) return run;
    run.resultCode = static_cast<int>(fnGyraCalibResult());
    run.exitStatus = ExitStatusForResult(run.resultCode);
    run.filesWritten.push_back(run.logPath);
    ReadFilterCounts(run.logPath, &run.validBeforeFilter, &run.validAfterFilter);

    const bool graded = run.resultCode == TROVA_CALIB_NEW_MATRIX_OK ||
                        run.resultCode == TROVA_CALIB_CURRENT_MATRIX_OK || run.resultCode == TROVA_CALIB_FAILED;
    if (graded && std::isfinite(result[15])) run.callerMatrix = result;
    if (WrittenSince(planeDataPath, planeDataBefore)) run.filesWritten.push_back(planeDataPath);
    if (WrittenSince(dataPath, dataBefore)) {
        run.filesWritten.push_back(dataPath);
        run.retained = ReadCalibratedData(dataPath);
        if (run.retained && !run.retained->empty()) run.normalSpread = AnalyseNormals(*run.retained);
    }
    if (WrittenSince(errorOutputPath, errorOutputBefore)) run.filesWritten.push_back(errorOutputPath);
    if (graded && WrittenSince(reportPath, reportBefore)) {
        run.filesWritten.push_back(reportPath);
        run.report = ReadBasicReport(reportPath, &run.reportError);
    } else if (graded) {
        run.reportError = reportPath + " was not written (is its folder writable?)";
    }
    if (WrittenSince(summaryPath, summaryBefore)) run.filesWritten.push_back(summaryPath);

    if (run.report) {
        run.grade = ExplainBasicGrade(*run.report, run.HasEndPoints());
        const Matrix4& solved = run.report->finalTransform;
        run.translationLimited = std::fabs(solved[3]) > kCallerTranslationLimitMm ||
                                 std::fabs(solved[7]) > kCallerTranslationLimitMm ||
                                 std::fabs(solved[11]) > kCallerTranslationLimitMm;
    }
    ExplainEarlyStop(&run);
    AddWarnings(&run);
    return run;
}

}  // namespace gyracal::cli
