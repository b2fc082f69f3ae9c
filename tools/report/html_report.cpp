/*
 * Assembles the HTML report as one string, with the styles, the scripts and the run's JSON
 * inlined. Data passes through one of two escapers: EmbeddedJson for the script element,
 * EscapedText for the title. HtmlReport does not check the run object it is given;
 * HtmlReportProblem does that, and must be asked first for JSON that may have another shape.
 * WriteHtmlReport builds and writes the page only when the charting library was inlined.
 */
#include "report/html_report.h"

#include <string_view>

#include "presentation/file_paths.h"
#include "report/report_assets.h"

namespace gyracal::cli {

namespace {

// The run object inside a <script> element: no "<" may appear there, so "</script>" in a file name
// cannot end it; JSON lets any character be written as \uXXXX inside its strings, and these three
// occur nowhere else.
std::string EmbeddedJson(const nlohmann::json& run) {
    // Indent -1 gives compact text. The replace handler puts U+FFFD for bytes that are not valid
    // UTF-8, as a file name may hold; the default handler would throw.
    const std::string text = run.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    for (char c : text) {
        switch (c) {
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default: out += c;
        }
    }
    return out;
}

// The page title names the job and what it ran on, escaped for HTML text.
std::string EscapedText(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Title(const nlohmann::json& run) {
    // value() throws when `run` is not an object or its command is not a string; HtmlReportProblem
    // turns down both.
    const std::string command = run.value("command", std::string());
    std::string title = command == "multi" ? "gyracal multi-file calibration" : "gyracal basic calibration";
    if (run.contains("result_code") && run["result_code"].is_number_integer())
        title += ": result " + std::to_string(run["result_code"].get<int>());
    return EscapedText(title);
}

}  // namespace

bool HtmlReportAvailable() { return ReportAssets().chartAvailable; }

const char* HtmlReportUnavailableReason() {
    return "this build has no HTML report: its charting library comes from npm at build time (install Node.js and "
           "npm, run scripts/install-deps.sh report, then rebuild)";
}

std::string HtmlReport(const nlohmann::json& run) {
    const Assets& assets = ReportAssets();
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<meta name=\"generator\" content=\"gyracal " GYRACAL_CLI_VERSION "\">\n";
    page += "<title>" + Title(run) + "</title>\n";
    page += "<style>\n";
    page += assets.chartStyle;
    // The report's style follows the library's, so it wins where rules of equal weight clash.
    page += "\n</style>\n<style>\n";
    page += assets.reportStyle;
    page += "\n</style>\n</head>\n<body>\n<main id=\"report\">\n";
    page += "<noscript><p>This report draws its tables and plots with JavaScript: allow scripts for this file "
            "(it loads nothing from the network).</p></noscript>\n";
    page += "</main>\n<script type=\"application/json\" id=\"gyracal-run\">";
    page += EmbeddedJson(run);
    // Inline scripts run in page order: the report script comes last, when the data, the `report`
    // element and the charting library are in place.
    page += "</script>\n<script>\n";
    page += assets.chartScript;
    page += "\n</script>\n<script>\n";
    page += assets.reportScript;
    page += "\n</script>\n</body>\n</html>\n";
    return page;
}

// `error` must not be null: it is written without a test when the charting library is absent.
bool WriteHtmlReport(const nlohmann::json& run, const std::string& path, std::string* error) {
    if (!HtmlReportAvailable()) {
        *error = HtmlReportUnavailableReason();
        return false;
    }
    return WriteTextFile(path, HtmlReport(run), error);
}

std::string HtmlReportProblem(const nlohmann::json& run) {
    // The order of the checks matters: on a const object, operator[] with a missing key is
    // undefined, so a contains() test goes before each lookup.
    if (!run.is_object()) return "it is not a JSON object";
    const std::string command = run.contains("command") && run["command"].is_string() ? run["command"].get<std::string>()
                                                                                      : std::string();
    if (command != "basic" && command != "multi")
        return "it is not the --json result of `gyracal basic` or `gyracal multi` (no \"command\" of either)";
    if (!run.contains("report_data") || !run["report_data"].is_object())
        return "it has no \"report_data\": it was written by an older gyracal; run the calibration again with --json";
    const nlohmann::json& data = run["report_data"];
    if (!data.contains("kind") || data["kind"] != command) return "its \"report_data\" is not of its command";
    return "";
}

}  // namespace gyracal::cli
