#ifndef GYRACAL_TOOLS_PRESENTATION_JOB_FILE_H
#define GYRACAL_TOOLS_PRESENTATION_JOB_FILE_H

// job.json: what a run calibrated and how, written into its folder so that `gyracal run job.json`
// repeats it: the job (basic or multi), its inputs by absolute path, the options that change the
// result, and who measured what (operator, accessory, tracker, notes).

#include <nlohmann/json.hpp>

#include <limits>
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
    // For a certificate: who calibrated for whom, the tracker's own certificate (its id and the file
    // whose SHA-256 the result records), the conditions (°C; not a number when not given) and place.
    std::string laboratory;
    std::string customer;
    std::string trackerCertificate;
    std::string trackerCertificateFile;
    double temperatureC = std::numeric_limits<double>::quiet_NaN();
    std::string place;
    std::string country;  // ISO 3166-1 alpha-2
};

// --operator, --accessory, --tracker, --note (repeatable), --laboratory, --customer,
// --tracker-certificate, --tracker-certificate-file, --temperature and --place on `command`.
void AddMetadataOptions(CLI::App* command, RunMetadata* metadata);

// With the tracker certificate file's absolute path, size and SHA-256 (read now).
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
