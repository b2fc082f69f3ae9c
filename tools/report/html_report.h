#ifndef GYRACAL_TOOLS_REPORT_HTML_REPORT_H
#define GYRACAL_TOOLS_REPORT_HTML_REPORT_H

#include <nlohmann/json.hpp>

#include <string>

namespace gyracal::cli {

// True when the build inlined the charting library the report draws its plots with (it comes from
// npm at build time: scripts/install-deps.sh report). Without it `--html` says so and writes nothing.
bool HtmlReportAvailable();
// Why it is not available, for the tool's message.
const char* HtmlReportUnavailableReason();

// One self-contained page: the run's JSON object (as `--json` prints it, with its report_data) and
// everything needed to draw it inlined, so it opens offline in any current browser.
std::string HtmlReport(const nlohmann::json& run);

// Writes HtmlReport(run) to `path` safely (a temporary name, then renamed). False with `error` set.
bool WriteHtmlReport(const nlohmann::json& run, const std::string& path, std::string* error);

// Whether `run` is a run object this report can draw: a basic or multi JSON result of this tool
// with its report_data. Empty when it is; else why not.
std::string HtmlReportProblem(const nlohmann::json& run);

}  // namespace gyracal::cli

#endif
