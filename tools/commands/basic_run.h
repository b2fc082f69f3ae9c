#ifndef GYRACAL_TOOLS_COMMANDS_BASIC_RUN_H
#define GYRACAL_TOOLS_COMMANDS_BASIC_RUN_H

#include <optional>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "presentation/matrix_text.h"
#include "presentation/run_settings.h"

namespace gyracal::cli {

struct BasicRunRequest {
    std::string inputPath;           // as the user gave it; made absolute before the run
    std::optional<int> currentNumber; // N-Trova.txt in CurrentMatrixFolder(outputFolder); it must exist
    std::string currentFile;         // a matrix file to use as current without naming it "%d-Trova.txt"
    std::string outputFolder;        // empty: a new folder of the run's own (run_folder.h)
    bool noCurrent = false;          // said outright: no current matrix, the identity stands in
    bool verbose = false;
    bool refine = false;
    RunSettingsRequest settings;     // --radius, --limit, --exclude
};

struct BasicRunOutcome {
    // Set when the run could not be started (missing file, unusable folder); the run did not happen.
    std::string setupError;
    int exitStatus = 0;

    std::string inputPath;           // absolute
    std::string outputFolder;        // absolute
    std::string logPath;
    std::string currentSource;       // what the current matrix came from, for the summary
    double smrRadius = 0.0;          // the reflector radius the run aimed at
    BasicLimits limits;              // what it was graded by
    std::vector<std::string> excludes;     // --exclude as given
    std::vector<std::string> excluded;     // what they left out, one line each
    std::vector<std::string> nonDefault;   // the radius and limits that are not the defaults
    BasicRun run;
    std::vector<std::string> warnings;     // the run's, then the tool's hints
    std::vector<std::string> filesWritten;
    std::vector<std::string> notes;  // explanations of an early stop

    int Code() const { return static_cast<int>(run.result); }
    // What the caller received (translation limited), for a graded run.
    std::optional<Matrix4> CallerMatrix() const;
    int SamplesRead() const { return run.samples_read; }
    int SamplesUsed() const { return run.distance_filter.ran ? run.samples_valid : 0; }
    int SamplesRemoved() const { return run.samples_removed_by_filter; }
};

// Runs one basic calibration through the engine with every file of the run in the output folder.
// Never throws for bad input: a problem before the run is in `setupError`.
BasicRunOutcome CalibrateBasic(const BasicRunRequest& request);

}  // namespace gyracal::cli

#endif
