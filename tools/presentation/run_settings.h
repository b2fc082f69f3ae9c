#ifndef GYRACAL_TOOLS_PRESENTATION_RUN_SETTINGS_H
#define GYRACAL_TOOLS_PRESENTATION_RUN_SETTINGS_H

// What a run may be given beyond its inputs: the reflector radius and the grading's limits in place
// of the method's defaults (--radius, --limit NAME=VALUE), and samples, planes, files or records
// left out by hand (--exclude). Parsed here, recorded in job.json and the result, and said in every
// output whenever a value is not the default or something was left out.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/multifile.h"

namespace CLI {
class App;
}

namespace gyracal::cli {

constexpr double kDefaultRadiusMm = 19.05;

// What the command line gave, as given (job.json repeats these strings).
struct RunSettingsRequest {
    std::optional<double> radiusMm;       // --radius
    std::vector<std::string> limits;      // --limit NAME=VALUE
    std::vector<std::string> excludes;    // --exclude WHAT:WHICH
};

// --radius, --limit and --exclude on `command`; `multi` picks the help's limit names and exclusions.
void AddRunSettingsOptions(CLI::App* command, RunSettingsRequest* request, bool multi);

// The limits with each --limit applied; false with `error` set for an unknown name or a bad value.
bool ApplyLimits(const std::vector<std::string>& given, BasicLimits* limits, std::string* error);
bool ApplyLimits(const std::vector<std::string>& given, MultiFileLimits* limits, std::string* error);

// The samples a basic run keeps once `excludes` ("sample:N", "plane:N", from 1; planes numbered in
// the order their first sample comes) are left out. `kept` receives the samples' indices (from 0);
// `said` one line per exclusion for the summary. False with `error` set for a bad or out-of-range
// exclusion, or when nothing would be left.
bool ApplyBasicExclusions(const std::vector<std::string>& excludes, const std::vector<BasicSample>& samples,
                          std::vector<BasicSample>* kept, std::vector<std::string>* said, std::string* error);

// The pairs and records a multi-file run keeps once `excludes` ("file:N" or "file:NAME", a scan or
// plane file's name or path; "record:F:R", record R of file F, both from 1) are left out. Record
// exclusions are given for the pairs that remain.
bool ApplyMultiExclusions(const std::vector<std::string>& excludes, std::vector<FilePair>* pairs,
                          std::vector<RecordExclusion>* records, std::vector<std::string>* said, std::string* error);

// One line each for a radius or limit that is not the default, e.g. "reflector radius 12.7 mm
// (default 19.05 mm)"; none when every value is the default.
std::vector<std::string> NonDefaultLines(double radiusMm, const BasicLimits& limits);
std::vector<std::string> NonDefaultLines(double radiusMm, const MultiFileLimits& limits);

// The settings as the result records them: the radius, every limit, which of them are not the
// default, and what was excluded.
nlohmann::json SettingsJson(double radiusMm, const BasicLimits& limits, const std::vector<std::string>& excludes,
                            const std::vector<std::string>& said);
nlohmann::json SettingsJson(double radiusMm, const MultiFileLimits& limits, const std::vector<std::string>& excludes,
                            const std::vector<std::string>& said);

// For job.json: {"radius_mm": …, "limits": [...], "exclude": [...]}, only what was given; and the
// arguments that repeat them.
nlohmann::json RunSettingsJobJson(const RunSettingsRequest& request);
void AppendRunSettingsArguments(const nlohmann::json& options, std::vector<std::string>* args);

// The text block of the summary: the non-default lines and the exclusions, or empty.
std::string RunSettingsText(const std::vector<std::string>& nonDefault, const std::vector<std::string>& excluded);

}  // namespace gyracal::cli

#endif
