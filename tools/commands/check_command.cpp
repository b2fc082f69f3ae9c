// `gyracal check`: what the library's readers make of input files, without calibrating. They are the
// readers the runs use, so check and a run cannot disagree about a file.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/multi_run.h"
#include "gyracal/readers.h"
#include "presentation/check_report.h"
#include "presentation/cli_constants.h"
#include "presentation/input_hints.h"

namespace gyracal::cli {
namespace {

struct CheckOptions {
    std::string input;
    std::vector<std::string> scans;
    std::vector<std::string> planes;
    std::string list;
};

// Gathers the results of every file checked in one command. The text is held in `out` and printed
// in one go, while `unreadable` and `problems` decide the exit status at the end.
struct CheckTally {
    bool unreadable = false;
    long long problems = 0;
    std::string out;

    void Hint(const std::optional<std::string>& hint) {
        if (hint) out += "  hint: " + *hint + "\n";
    }
};

// `hint` is false for a scan given in swapped order with its plane; the caller then adds one hint
// for the pair in place of one for each file.
void CheckScan(const std::string& path, bool hint, CheckTally* tally) {
    const ScanFile file = ReadScanFile(path);
    // Once set, the flag stays set, so a readable file later in the run cannot hide an earlier
    // unreadable one.
    tally->unreadable = tally->unreadable || !file.readable;
    tally->problems += static_cast<long long>(ScanFileProblems(file).size());
    tally->out += FormatScanFile(file);
    if (file.readable && hint) tally->Hint(ScanFileHint(path));
}

void CheckPlane(const std::string& path, bool hint, CheckTally* tally) {
    const PlaneFile file = ReadPlaneFile(path);
    tally->unreadable = tally->unreadable || !file.readable;
    tally->problems += static_cast<long long>(PlaneFileProblems(file).size());
    tally->out += FormatPlaneFile(file);
    // The hints look into the file again by its path, so an unreadable one gets only its report.
    if (!file.readable) return;
    if (hint) tally->Hint(PlaneFileHint(path));
    // Not governed by `hint`: the place where the reader stopped is worth explaining even when the
    // pair is swapped.
    if (file.stopped_early) tally->Hint(DecimalCommaHint(path, file.stop_line, file.stop_column));
}

int RunCheckCommand(const CheckOptions& options) {
    if (options.input.empty() && options.scans.empty() && options.planes.empty() && options.list.empty()) {
        std::fprintf(stderr, "gyracal check: name a measurement input file, or --scan FILE and/or --plane FILE, or "
                             "--list FILE\n");
        return kExitUsage;
    }
    CheckTally tally;
    if (!options.input.empty()) {
        const MeasurementFile file = ReadMeasurementFile(options.input);
        // A plain assignment is enough here because this is the first file to reach the tally.
        tally.unreadable = !file.readable;
        tally.problems += file.ProblemCount();
        tally.out += FormatMeasurementFile(file);
        if (file.readable) {
            tally.Hint(MeasurementFileHint(options.input));
            if (file.stopped_early) tally.Hint(DecimalCommaHint(options.input, file.stop_line, file.stop_column));
        }
    }
    // Given as pairs, the n-th --scan with the n-th --plane, so a pair given in swapped order is told.
    std::vector<FilePair> pairs;
    // The shorter list is padded with empty names, which the loop below skips: two scans and one
    // plane give (scan 1, plane 1) and (scan 2, nothing).
    for (std::size_t i = 0; i < std::max(options.scans.size(), options.planes.size()); ++i)
        pairs.push_back({i < options.scans.size() ? options.scans[i] : "",
                         i < options.planes.size() ? options.planes[i] : ""});
    if (!options.list.empty()) {
        std::string error;
        // On failure the report on INPUT is still printed, but files named by --scan and --plane
        // are not, since their checks come after the list is read.
        if (!ReadPairList(options.list, &pairs, &error)) {
            std::fputs(tally.out.c_str(), stdout);
            std::fprintf(stderr, "gyracal check: %s\n", error.c_str());
            return kExitInputError;
        }
    }
    for (const FilePair& pair : pairs) {
        // Both names must be present, and both files must look like the other kind. A single odd
        // file is left to its own hint.
        const bool swapped = !pair.scan.empty() && !pair.plane.empty() && LookAt(pair.scan) == FileLooks::Text &&
                             LookAt(pair.plane) == FileLooks::Binary;
        if (!pair.scan.empty()) CheckScan(pair.scan, !swapped, &tally);
        if (!pair.plane.empty()) CheckPlane(pair.plane, !swapped, &tally);
        // front() needs PairHints to return at least one hint for a pair that met the test above.
        if (swapped) tally.out += "hint: " + PairHints(pair.scan, pair.plane).front() + "\n";
    }
    std::fputs(tally.out.c_str(), stdout);
    // An unreadable file outranks problems: one unreadable file beside three problems elsewhere
    // still ends in kExitInputError.
    if (tally.unreadable) return kExitInputError;
    return tally.problems > 0 ? kExitCheckProblem : kExitAccepted;
}

}  // namespace

void AddCheckCommand(CLI::App& app, int* exitStatus) {
    // The callback runs during parsing, after this function has returned, so the lambda's copy of
    // the shared pointer keeps the options alive. `exitStatus` is a bare pointer and must outlive
    // the parse.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand(
        "check",
        "Validate input files without calibrating: what the readers would read, where and why they would stop.\n"
        "Exit status 0 when no problem is found, 1 when one is, 4 when a file cannot be read.");
    command->add_option("INPUT", options->input, "Measurement input file of a basic calibration");
    // expected(1) makes each --scan take a single value, so it does not swallow an INPUT that
    // follows, and TakeAll collects the repeats in order. That order matters, because scans and
    // planes are paired by position.
    command->add_option("--scan", options->scans, "Scan file of a multi-file calibration (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_option("--plane", options->planes, "Plane file of a multi-file calibration (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_option("--list", options->list,
                        "A file of pairs, as `gyracal multi --list` reads it: every scan and plane file in it");
    command->callback([options, exitStatus] { *exitStatus = RunCheckCommand(*options); });
}

}  // namespace gyracal::cli
