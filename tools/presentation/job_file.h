#ifndef GYRACAL_TOOLS_PRESENTATION_JOB_FILE_H
#define GYRACAL_TOOLS_PRESENTATION_JOB_FILE_H

// job.json: what a run calibrated and how, written into its folder so that `gyracal run job.json`
// repeats it: the job (basic or multi), its inputs by absolute path, the options that change the
// result, and who measured what (operator, accessory, tracker, notes).

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace gyracal::cli {

constexpr const char* kJobFileName = "job.json";

// Who measured what, as the operator gave it; empty fields are left out of what is printed.
struct RunMetadata {
    std::string operatorName;
    std::string accessory;
    std::string tracker;
    std::vector<std::string> notes;
};

// --operator, --accessory, --tracker and --note (repeatable) on `command`.
void AddMetadataOptions(CLI::App* command, RunMetadata* metadata);

nlohmann::json MetadataJson(const RunMetadata& metadata);

// A job of `job` ("basic", "multi") with its `inputs` and `options` (both objects, paths absolute).
nlohmann::json JobJson(const std::string& job, const nlohmann::json& inputs, const nlohmann::json& options,
                       const RunMetadata& metadata);

// job.json in `folder`.
std::string JobFilePath(const std::string& folder);

// Writes `job` as job.json into `folder` (replaced in one step); its path, or empty with `error` set.
std::string WriteJobFile(const std::string& folder, const nlohmann::json& job, std::string* error);

// The job file at `path` (job.json, or a run folder holding one). False with `error` set when it
// cannot be read or is not a job the tool can repeat.
bool ReadJobFile(const std::string& path, nlohmann::json* job, std::string* jobPath, std::string* error);

// The command line (after "gyracal") that repeats `job`, without --out.
std::vector<std::string> JobArguments(const nlohmann::json& job);

}  // namespace gyracal::cli

#endif
