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

}  // namespace gyracal::cli

#endif
