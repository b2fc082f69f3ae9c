// `gyracal check`: what the library's readers make of input files, without calibrating. They are the
// readers the runs use, so check and a run cannot disagree about a file.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "gyracal/readers.h"
#include "presentation/check_report.h"
#include "presentation/cli_constants.h"

namespace gyracal::cli {
namespace {

struct CheckOptions {
    std::string input;
    std::string scan;
    std::string plane;
};

int RunCheckCommand(const CheckOptions& options) {
    if (options.input.empty() && options.scan.empty() && options.plane.empty()) {
        std::fprintf(stderr, "gyracal check: name a measurement input file, or --scan FILE and/or --plane FILE\n");
        return kExitUsage;
    }
    bool unreadable = false;
    long long problems = 0;
    std::string out;
    if (!options.input.empty()) {
        const MeasurementFile file = ReadMeasurementFile(options.input);
        unreadable = unreadable || !file.readable;
        problems += file.ProblemCount();
        out += FormatMeasurementFile(file);
    }
    if (!options.scan.empty()) {
        const ScanFile file = ReadScanFile(options.scan);
        unreadable = unreadable || !file.readable;
        problems += static_cast<int>(ScanFileProblems(file).size());
        out += FormatScanFile(file);
    }
    if (!options.plane.empty()) {
        const PlaneFile file = ReadPlaneFile(options.plane);
        unreadable = unreadable || !file.readable;
        problems += static_cast<int>(PlaneFileProblems(file).size());
        out += FormatPlaneFile(file);
    }
    std::fputs(out.c_str(), stdout);
    if (unreadable) return kExitInputError;
    return problems > 0 ? kExitCheckProblem : kExitAccepted;
}

}  // namespace

void AddCheckCommand(CLI::App& app, int* exitStatus) {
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
