// `gyracal check`: what the library's readers would make of input files, without calibrating.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli_constants.h"
#include "commands.h"
#include "data_file_checker.h"
#include "input_file_checker.h"

namespace gyracal::cli {
namespace {

// Checks up to three input files in one run and folds the findings into one printed text and one
// exit status. The command registration binds these strings to the command line, and its callback
// passes them to the run function once parsing is done. An empty string means the file was not
// asked for.
struct CheckOptions {
    std::string input;
    std::string scan;
    std::string plane;
};

// The checks share one flag, one counter and one text, so a bad first file does not keep the later
// ones from being checked and printed.
int RunCheckCommand(const CheckOptions& options) {
    if (options.input.empty() && options.scan.empty() && options.plane.empty()) {
        std::fprintf(stderr, "gyracal check: name a measurement input file, or --scan FILE and/or --plane FILE\n");
        return kExitUsage;
    }
    bool unreadable = false;
    int problems = 0;
    std::string out;
    if (!options.input.empty()) {
        const InputFileCheck check = CheckInputFile(options.input);
        unreadable = unreadable || !check.readable;
        problems += check.ProblemCount();
        out += FormatInputFileCheck(check);
    }
    if (!options.scan.empty()) {
        const ScanFileCheck check = CheckScanFile(options.scan);
        unreadable = unreadable || !check.readable;
        problems += static_cast<int>(check.problems.size());
        out += FormatScanFileCheck(check);
    }
    if (!options.plane.empty()) {
        const PlaneFileCheck check = CheckPlaneFile(options.plane);
        unreadable = unreadable || !check.readable;
        problems += static_cast<int>(check.problems.size());
        out += FormatPlaneFileCheck(check);
    }
    std::fputs(out.c_str(), stdout);
    // An unreadable file outranks problems: with one file unreadable and five problems counted,
    // the status is still kExitInputError.
    if (unreadable) return kExitInputError;
    return problems > 0 ? kExitCheckProblem : kExitAccepted;
}

}  // namespace

void AddCheckCommand(CLI::App& app, int* exitStatus) {
    // The callback's copy of the shared pointer keeps the bound strings alive after this function
    // returns.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand(
        "check",
        "Validate input files without calibrating: what the readers would read, where and why they would stop.\n"
        "Exit status 0 when no problem is found, 1 when one is, 4 when a file cannot be read.");
    command->add_option("INPUT", options->input, "Measurement input file of a basic calibration");
    command->add_option("--scan", options->scan, "Scan file of a multi-file calibration");
    command->add_option("--plane", options->plane, "Plane file of a multi-file calibration");
    command->callback([options, exitStatus] { *exitStatus = RunCheckCommand(*options); });
}

}  // namespace gyracal::cli
