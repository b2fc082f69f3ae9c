// `gyracal run JOB`: repeats the calibration a job file (job.json, which every basic and multi run
// writes into its folder) describes, into a new run folder, never the one the job came from.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "commands/commands.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/job_file.h"

namespace gyracal::cli {
namespace {

namespace fs = std::filesystem;

struct RunOptions {
    std::string job;
    std::string out;
    std::string html;
    bool json = false;
    bool matrixForms = false;
    bool verbose = false;
    bool noProgress = false;
};

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ignored;
    return fs::weakly_canonical(fs::path(a), ignored) == fs::weakly_canonical(fs::path(b), ignored);
}

int RunJobCommand(const RunOptions& o) {
    nlohmann::json job;
    std::string jobPath, error;
    if (!ReadJobFile(o.job, &job, &jobPath, &error)) {
        std::fprintf(stderr, "gyracal run: %s\n", error.c_str());
        return kExitInputError;
    }
    const std::string jobFolder = fs::path(jobPath).parent_path().string();
    if (!o.out.empty() && SameFolder(AbsolutePath(o.out), jobFolder)) {
        std::fprintf(stderr, "gyracal run: --out %s is the folder of the run the job repeats; a repeat goes into a "
                             "folder of its own (leave out --out for a new one)\n",
                     o.out.c_str());
        return kExitUsage;
    }
    std::vector<std::string> args = JobArguments(job);
    if (!o.out.empty()) args.insert(args.end(), {"--out", o.out});
    if (!o.html.empty()) args.insert(args.end(), {"--html", o.html});
    if (o.json) args.push_back("--json");
    if (o.matrixForms) args.push_back("--matrix-forms");
    if (o.verbose) args.push_back("--verbose");
    if (o.noProgress && job["job"] == "multi") args.push_back("--no-progress");
    // The job's command, parsed as the command line would be.
    CLI::App repeat{"", "gyracal"};
    int status = kExitAccepted;
    AddBasicCommand(repeat, &status);
    AddMultiCommand(repeat, &status);
    std::reverse(args.begin(), args.end());
    try {
        repeat.parse(args);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "gyracal run: %s: %s\n", jobPath.c_str(), e.what());
        return kExitUsage;
    }
    return status;
}

}  // namespace

void AddRunCommand(CLI::App& app, int* exitStatus) {
    auto o = std::make_shared<RunOptions>();
    CLI::App* command = app.add_subcommand(
        "run",
        "Repeat the calibration of a job file: the job.json every basic and multi run writes into its folder "
        "(inputs by absolute path, options, operator, accessory, tracker, notes).\n"
        "The repeat goes into --out DIR or a new gyracal-runs/<date>-<time>-<job>/, never the folder of the job.");
    command->add_option("JOB", o->job, "A job file, or a run folder holding job.json")->required();
    command->add_option("--out", o->out, "Folder for the repeat's files (default: a new run folder)");
    command->add_flag("--json", o->json, "Print one JSON object instead of the summary");
    command->add_flag("--matrix-forms", o->matrixForms,
                      "Also show the recommended matrix as a quaternion, Euler angles, axis and angle, and its inverse");
    command->add_flag("--verbose", o->verbose, "Also show the run's progress lines (always kept in gyracal.log)");
    command->add_flag("--no-progress", o->noProgress, "Do not show a multi-file run's progress on standard error");
    command->add_option("--html", o->html, "Also write the run's HTML report to FILE")->type_name("FILE");
    command->callback([o, exitStatus] { *exitStatus = RunJobCommand(*o); });
}

}  // namespace gyracal::cli
