#ifndef GYRACAL_TOOLS_REPORT_REPORT_DATA_H
#define GYRACAL_TOOLS_REPORT_REPORT_DATA_H

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "commands/basic_run.h"
#include "commands/multi_run.h"
#include "presentation/job_file.h"
#include "presentation/refinement_output.h"

namespace gyracal::cli {

// What the HTML report draws beyond the summary's figures, as the `report_data` member of a run's
// JSON object, so that a saved `--json` result renders the same report as `--html` does. Its size is
// bounded whatever the run's: at most kMaxPlotSamples samples (the rest decimated, and it says so)
// and kHistogramBins bins per histogram.
constexpr std::size_t kMaxPlotSamples = 4000;
constexpr int kHistogramBins = 40;

// How the run was asked for: the command line that repeats it and its settings one by one.
struct ReportSettings {
    std::vector<std::string> commandLine;  // "gyracal", "basic", ...
    nlohmann::json settings = nlohmann::json::object();
};

// The command line and settings of a run: paths absolute, `startFile` empty for the identity.
ReportSettings BasicRunSettings(const BasicRunRequest& request, const BasicRunOutcome& run);
ReportSettings MultiRunSettings(const MultiRunOutcome& run, const std::string& startFile, bool refine);
// `settings` with who measured what, the fields given.
ReportSettings WithMetadata(ReportSettings settings, const RunMetadata& metadata);

nlohmann::json BasicReportData(const BasicRunOutcome& run, const RefinementAddition* refinement,
                               const ReportSettings& settings);
nlohmann::json MultiReportData(const MultiRunOutcome& run, const RefinementAddition* refinement,
                               const ReportSettings& settings);

// Which of `values` a plot shows: all of them up to `most`, else the lowest and the highest of each
// run of consecutive values (so outliers stay visible), in order. Non-finite values are left out.
std::vector<std::size_t> DecimatedIndices(const std::vector<double>& values, std::size_t most);

}  // namespace gyracal::cli

#endif
