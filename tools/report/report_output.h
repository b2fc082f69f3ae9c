#ifndef GYRACAL_TOOLS_REPORT_REPORT_OUTPUT_H
#define GYRACAL_TOOLS_REPORT_REPORT_OUTPUT_H

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace gyracal::cli {

// `--html FILE` of `basic`, `multi` and `report`; `what` says what the page is of.
CLI::Option* AddHtmlOption(CLI::App* command, std::string* path, const char* what = "the run's");

// False, with the reason on standard error, when `--html` was given and this build cannot write it:
// the command then stops before running anything.
bool HtmlReportPossible(const std::string& htmlPath, const char* command);

// When `htmlPath` is set: the page of `run` (which gets `html_report` and the page in its
// files_written first, so the page and the JSON agree) written there, and its path added to
// `filesWritten`. False with `error` set when it could not be written; `run` and `filesWritten`
// then do not name it.
bool WriteRunHtml(const std::string& htmlPath, nlohmann::json& run, std::vector<std::string>* filesWritten,
                  std::string* error);

// The name of the run's result kept in its folder: the object `--json` prints, so that `history`
// over the run folders and `report` find every run without the user saving its output.
inline constexpr const char* kRunResultName = "gyracal-result.json";

// Names `folder`/kRunResultName in `run` (result_file, files_written) and in `filesWritten`, before
// the page is made, so that the page, the printed JSON and the kept file agree. Returns the path.
std::string NameRunResult(const std::string& folder, nlohmann::json& run, std::vector<std::string>* filesWritten);

// Writes `run` to `path` safely (a temporary name, then renamed). False with `error` set.
// The result could not be written: it is listed nowhere (the printed JSON, the files written), and
// an earlier run's result at its name, which would now pass for this run's, is removed.
void ForgetRunResult(const std::string& path, nlohmann::json& run, std::vector<std::string>* filesWritten);

bool WriteRunResult(const std::string& path, const nlohmann::json& run, std::string* error);

}  // namespace gyracal::cli

#endif
