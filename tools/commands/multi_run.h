#ifndef GYRACAL_TOOLS_COMMANDS_MULTI_RUN_H
#define GYRACAL_TOOLS_COMMANDS_MULTI_RUN_H

#include <optional>
#include <string>
#include <vector>

#include "gyracal/multifile.h"
#include "presentation/matrix_text.h"
#include "presentation/progress_bar.h"
#include "presentation/run_settings.h"

namespace gyracal::cli {

struct MultiRunRequest {
    std::vector<FilePair> pairs;        // paths as given; made absolute before the run
    std::optional<Matrix4> start;       // nullopt: the identity
    std::optional<double> toleranceMm;  // largest accepted per-file spread; none: no limit
    std::string outputFolder;           // empty: a new folder of the run's own (run_folder.h)
    bool verbose = false;
    bool progress = true;               // show the progress on standard error
    ProgressBar* bar = nullptr;         // the caller's, to go on showing what follows the run (plots);
                                        // null: the run shows its own, ended when the run ends
    bool refine = false;
    int threads = 0;                    // of the model evaluations; 0: the hardware's
    bool swappedAnyway = false;         // calibrate a pair whose files look swapped (else: stop first)
    RunSettingsRequest settings;        // --radius, --limit, --exclude
};

struct MultiRunOutcome {
    std::string setupError;
    int exitStatus = 0;

    std::string outputFolder;
    std::string logPath;
    std::optional<double> toleranceMm;
    double smrRadius = kDefaultRadiusMm;   // the reflector radius the run aimed at
    MultiFileLimits limits;                // what it was graded by
    std::vector<std::string> excludes;     // --exclude as given
    std::vector<std::string> excluded;     // what they left out, one line each
    std::vector<std::string> nonDefault;   // the radius and limits that are not the defaults
    int finalProgress = 0;              // the last percentage the run reported
    MultiFileRun run;
    std::vector<std::string> warnings;  // the run's, then the tool's hints
    std::vector<std::string> filesWritten;

    int Code() const { return static_cast<int>(run.result); }
    // The refined matrix, once the run went through to its report.
    std::optional<Matrix4> Refined() const;
    // The grade's checks of the kept samples' mean distance and mean angle (null when not graded).
    const GradeCheck* DistanceCheck() const;
    const GradeCheck* AngleCheck() const;
    // The tolerance check of each file, by file (null where none was made).
    std::vector<const GradeCheck*> ToleranceChecks() const;
};

// Runs one multi-file calibration through the engine, its report and log in the output folder and
// its progress shown as the run reports it.
MultiRunOutcome CalibrateMulti(const MultiRunRequest& request);

// The pairs of a list file: one "SCAN PLANE" pair per line, a name with blanks in quotes ("..." or
// '...'), '#' starts a comment, relative paths are taken from the list file's folder. False with `error` set when it cannot be read or a line
// does not hold two names.
bool ReadPairList(const std::string& path, std::vector<FilePair>* pairs, std::string* error);

}  // namespace gyracal::cli

#endif
