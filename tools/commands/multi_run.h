#ifndef GYRACAL_TOOLS_COMMANDS_MULTI_RUN_H
#define GYRACAL_TOOLS_COMMANDS_MULTI_RUN_H

#include <optional>
#include <string>
#include <vector>

#include "commands/final_report_reader.h"
#include "presentation/matrix_text.h"

namespace gyracal::cli {

struct FilePair {
    std::string scan;
    std::string plane;
};

struct MultiRunRequest {
    std::vector<FilePair> pairs;        // paths as given; made absolute before the run
    std::optional<Matrix4> start;       // nullopt: the identity
    std::optional<double> toleranceMm;  // largest accepted per-file spread; none: no limit
    std::string outputFolder = ".";
    bool verbose = false;
    bool progress = true;               // show the progress on standard error
};

struct FileFigures {
    FilePair files;                     // absolute
    double spreadMm = 0.0;              // under the starting matrix; -1 with fewer than 5 kept samples
    long long gridSamples = 0;          // samples the sample grid visits in the scan file
};

struct MultiRunOutcome {
    std::string setupError;
    int exitStatus = 0;

    std::string outputFolder;
    std::string logPath;
    std::string reportPath;
    Matrix4 start{};
    std::optional<double> toleranceMm;
    bool returned = false;
    int resultCode = 0;
    int finalProgress = 0;
    std::optional<Matrix4> refined;     // what the library wrote back (only after a completed run)
    std::optional<FinalReportFigures> report;
    std::string reportError;
    std::vector<FileFigures> files;
    bool rejectedByTolerance = false;
    std::vector<std::string> warnings;
    std::vector<std::string> filesWritten;

    bool DistancePassed() const;
    bool AnglePassed() const;
};

// Runs one multi-file calibration through fnGyraCalibrationPro, with a second thread polling
// fnGyraCalibProgress, and reads back the final report.
MultiRunOutcome RunMulti(const MultiRunRequest& request);

// The pairs of a list file: one "SCAN PLANE" pair per line, '#' starts a comment, relative paths
// are taken from the list file's folder. False with `error` set when it cannot be read or a line
// does not hold two names.
bool ReadPairList(const std::string& path, std::vector<FilePair>* pairs, std::string* error);

}  // namespace gyracal::cli

#endif
