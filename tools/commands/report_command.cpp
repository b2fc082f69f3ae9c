// `gyracal report RUN.json --html FILE`: the HTML report of a run from its saved `--json` result,
// drawn by the same page `--html` writes, so the two agree to the byte.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/saved_result.h"
#include "report/html_report.h"
#include "report/report_output.h"

namespace gyracal::cli {
namespace {

struct ReportOptions {
    std::string runJson;
    std::string html;
};

int RunReportCommand(const ReportOptions& options) {
    if (!HtmlReportPossible(options.html, "report")) return kExitUsage;
    std::string error;
    const std::string path = AbsolutePath(options.runJson);
    nlohmann::json run;
    if (!ReadSavedResultJson(path, &run, &error)) {
        std::fprintf(stderr, "gyracal report: run result %s: %s\n", path.c_str(), error.c_str());
        return kExitInputError;
    }
    std::string problem = HtmlReportProblem(run);
    if (problem.empty()) problem = SavedResultProblem(run);
    if (!problem.empty()) {
        std::fprintf(stderr, "gyracal report: %s: %s\n", path.c_str(), problem.c_str());
        return kExitInputError;
    }
    const std::string htmlPath = AbsolutePath(options.html);
    if (!WriteHtmlReport(run, htmlPath, &error)) {
        std::fprintf(stderr, "gyracal report: --html: %s\n", error.c_str());
        return kExitInputError;
    }
    std::printf("%s\n", htmlPath.c_str());
    return kExitAccepted;
}

}  // namespace

void AddReportCommand(CLI::App& app, int* exitStatus) {
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report",
        "Write the HTML report of a run from its saved --json result (gyracal basic|multi ... --json > RUN.json).");
    command->add_option("RUN", options->runJson, "The run's --json result")->required();
    AddHtmlOption(command, &options->html, "the saved run's")->required();
    command->callback([options, exitStatus] { *exitStatus = RunReportCommand(*options); });
}

}  // namespace gyracal::cli
