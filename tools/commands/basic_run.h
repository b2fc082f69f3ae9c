#ifndef GYRACAL_TOOLS_COMMANDS_BASIC_RUN_H
#define GYRACAL_TOOLS_COMMANDS_BASIC_RUN_H

#include <optional>
#include <string>
#include <vector>

#include "commands/basic_report_reader.h"
#include "commands/calibrated_data_reader.h"
#include "gyracal/readers.h"
#include "presentation/matrix_text.h"

namespace gyracal::cli {

struct BasicRunRequest {
    std::string inputPath;           // as the user gave it; made absolute before the run
    std::optional<int> currentNumber;
    std::string currentFile;         // a matrix file to use as current without naming it "%d-Trova.txt"
    std::string outputFolder = ".";
    bool verbose = false;
};

// One test of the grading, recomputed from the report so that a person sees which limit decided.
struct GradeCheck {
    std::string test;   // "rotation", "translation", "current matrix", "new matrix beats current"
    bool passed = false;
    std::string detail;
    bool tested = true;  // false when an earlier failure made the comparison moot
};

struct BasicRunOutcome {
    // Set when the run could not be started (missing file, unusable folder); the run did not happen.
    std::string setupError;
    int exitStatus = 0;

    std::string inputPath;           // absolute
    std::string outputFolder;        // absolute
    std::string logPath;
    int currentNumber = 0;
    std::string currentSource;       // what the current matrix came from, for the summary
    bool returned = false;           // the exported function's boolean (rotation success)
    int resultCode = 0;
    std::optional<Matrix4> callerMatrix;   // what the caller received (translation limited)
    std::optional<BasicReportFigures> report;
    std::string reportError;
    std::optional<std::vector<RetainedSample>> retained;
    std::optional<NormalSpread> normalSpread;
    MeasurementFile input;           // what the library's reader takes from the input file
    int validBeforeFilter = -1;      // from the library's filter messages, -1 when not printed
    int validAfterFilter = -1;
    bool translationLimited = false; // the caller's translation was set to zero
    std::vector<GradeCheck> grade;
    std::vector<std::string> warnings;
    std::vector<std::string> filesWritten;
    std::vector<std::string> notes;  // explanations of an early stop

    bool HasEndPoints() const { return input.has_end_points; }
    int SamplesRead() const { return static_cast<int>(input.samples.size()); }
    int SamplesUsed() const;
    int SamplesRemoved() const;
};

// Runs one basic calibration through fnGyraCalibration in the output folder and reads back what it
// wrote. Never throws for bad input: a problem before the run is in `setupError`.
BasicRunOutcome RunBasic(const BasicRunRequest& request);

}  // namespace gyracal::cli

#endif
