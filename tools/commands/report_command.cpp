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
#include "report/html_report.h"
#include "report/report_output.h"

namespace gyracal::cli {
namespace {

// A run's JSON is a few hundred kilobytes (its plot data is bounded); anything far larger is not one.
constexpr std::uintmax_t kMostRunJsonBytes = 64u * 1024u * 1024u;

struct ReportOptions {
    std::string runJson;
    std::string html;
};

int RunReportCommand(const ReportOptions& options) {
    if (!HtmlReportPossible(options.html, "report")) return kExitUsage;
    std::string error;
    const std::string path = AbsolutePath(options.runJson);
    if (!ReadableFile(path, &error)) {
        std::fprintf(stderr, "gyracal report: run result %s\n", error.c_str());
        return kExitInputError;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMostRunJsonBytes) {
            std::fprintf(stderr, "gyracal report: %s: larger than %d MiB, not a run's --json result\n", path.c_str(),
                         static_cast<int>(kMostRunJsonBytes / (1024u * 1024u)));
            return kExitInputError;
        }
    }
    const nlohmann::json run = nlohmann::json::parse(text, nullptr, false);
    if (run.is_discarded()) {
        std::fprintf(stderr, "gyracal report: %s: not JSON\n", path.c_str());
        return kExitInputError;
    }
    const std::string problem = HtmlReportProblem(run);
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
