/*
 * Puts a finished run's outputs in place while keeping the run's JSON, the caller's list of
 * written files and the disk in step. NameRunResult has to come before WriteRunHtml, because the
 * page is made from a copy of the JSON as it stands at that moment. WriteRunResult then writes the
 * JSON text, and ForgetRunResult takes the name out of both lists again for a result that could
 * not be written.
 */
#include <algorithm>
#include "report/report_output.h"

#include <cstdio>
#include <filesystem>

#include "platform/os.h"
#include "presentation/file_paths.h"
#include "report/html_report.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

CLI::Option* AddHtmlOption(CLI::App* command, std::string* path, const char* what) {
    return command->add_option("--html", *path,
                               std::string("Write ") + what +
                                   " report as one self-contained HTML file (opens offline in any browser: verdict, "
                                   "matrices, checks, warnings, interactive plots, inputs)");
}

bool HtmlReportPossible(const std::string& htmlPath, const char* command) {
    if (htmlPath.empty() || HtmlReportAvailable()) return true;
    std::fprintf(stderr, "gyracal %s: --html: %s\n", command, HtmlReportUnavailableReason());
    return false;
}

bool WriteRunHtml(const std::string& htmlPath, nlohmann::json& run, std::vector<std::string>* filesWritten,
                  std::string* error) {
    if (htmlPath.empty()) return true;
    const std::string path = AbsolutePath(htmlPath);
    const std::string folder = fs::path(path).parent_path().string();
    if (!folder.empty() && !EnsureDirectory(folder, error)) return false;
    // The page's entries go into a copy first, so a failed write leaves `run` as the caller passed
    // it.
    nlohmann::json page = run;
    page["html_report"] = path;
    page["files_written"].push_back(path);
    if (!WriteHtmlReport(page, path, error)) return false;
    run = std::move(page);
    filesWritten->push_back(path);
    return true;
}

std::string NameRunResult(const std::string& folder, nlohmann::json& run, std::vector<std::string>* filesWritten) {
    // Joined as narrow text: a code-page folder name stays the folder it names on Windows.
    const std::string path = os::JoinNarrow(folder, kRunResultName);
    run["result_file"] = path;
    run["files_written"].push_back(path);
    filesWritten->push_back(path);
    return path;
}

bool WriteRunResult(const std::string& path, const nlohmann::json& run, std::string* error) {
    // As --json prints it: a path that is not UTF-8 is kept with replacement characters.
    return WriteTextFile(path, run.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", error);
}

void ForgetRunResult(const std::string& path, nlohmann::json& run, std::vector<std::string>* filesWritten) {
    run["result_file"] = nullptr;
    auto& listed = run["files_written"];
    // erase returns the entry after the removed one, so the loop steps on only past entries it
    // keeps, and repeated names all go.
    for (auto it = listed.begin(); it != listed.end();) it = (it->is_string() && *it == path) ? listed.erase(it) : it + 1;
    filesWritten->erase(std::remove(filesWritten->begin(), filesWritten->end(), path), filesWritten->end());
    // symlink_status looks at the name itself, so a link, a folder or a missing file is left
    // alone. The error code keeps either call from throwing a filesystem error.
    std::error_code code;
    if (fs::symlink_status(path, code).type() == fs::file_type::regular) fs::remove(path, code);
}

}  // namespace gyracal::cli
