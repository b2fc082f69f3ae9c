#include "presentation/job_file.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "presentation/file_paths.h"
#include "presentation/run_settings.h"

namespace gyracal::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kJobFormatVersion = 1;
// A job file is a few lines; anything larger is not one.
constexpr std::uintmax_t kLargestJobFile = 1 << 20;

bool IsString(const nlohmann::json& j, const char* key) { return j.contains(key) && j[key].is_string(); }

// Why `job` cannot be repeated; empty when it can.
std::string JobProblem(const nlohmann::json& job) {
    if (!job.is_object() || job.value("format", "") != "gyracal job") return "not a gyracal job file";
    if (!job.contains("version") || !job["version"].is_number_integer() || job["version"].get<int>() > kJobFormatVersion)
        return "a job file of another version of the tool";
    if (!job.contains("inputs") || !job["inputs"].is_object() || !job.contains("options") || !job["options"].is_object())
        return "no inputs or options";
    const nlohmann::json& in = job["inputs"];
    const std::string kind = job.value("job", "");
    if (kind == "basic") {
        if (!IsString(in, "measurement")) return "no measurement input file";
        if (in.contains("current_matrix") && !in["current_matrix"].is_null() && !in["current_matrix"].is_string())
            return "current_matrix is neither a file nor null";
        return {};
    }
    if (kind == "multi") {
        if (!in.contains("pairs") || !in["pairs"].is_array() || in["pairs"].empty()) return "no file pairs";
        for (const auto& pair : in["pairs"])
            if (!pair.is_object() || !IsString(pair, "scan") || !IsString(pair, "plane"))
                return "a file pair without its scan or plane file";
        if (in.contains("start_matrix") && !in["start_matrix"].is_null() && !in["start_matrix"].is_string())
            return "start_matrix is neither a file nor null";
        return {};
    }
    return "the job is neither basic nor multi";
}

void AddFlag(const nlohmann::json& options, const char* key, const char* flag, std::vector<std::string>* args) {
    if (options.contains(key) && options[key].is_boolean() && options[key].get<bool>()) args->push_back(flag);
}

}  // namespace

void AddMetadataOptions(CLI::App* command, RunMetadata* metadata) {
    command->add_option("--operator", metadata->operatorName, "Who measured (kept in job.json and the result)")
        ->type_name("NAME");
    command->add_option("--accessory", metadata->accessory, "The accessory's id or serial number")->type_name("ID");
    command->add_option("--tracker", metadata->tracker, "The tracker's id or serial number")->type_name("ID");
    command->add_option("--note", metadata->notes, "A note on the run (repeatable)")->type_name("TEXT");
}

nlohmann::json MetadataJson(const RunMetadata& m) {
    return {{"operator", m.operatorName}, {"accessory", m.accessory}, {"tracker", m.tracker}, {"notes", m.notes}};
}

nlohmann::json JobJson(const std::string& job, const nlohmann::json& inputs, const nlohmann::json& options,
                       const RunMetadata& metadata) {
    return {{"format", "gyracal job"},
            {"version", kJobFormatVersion},
            {"job", job},
            {"inputs", inputs},
            {"options", options},
            {"metadata", MetadataJson(metadata)}};
}

std::string JobFilePath(const std::string& folder) { return (fs::path(folder) / kJobFileName).string(); }

std::string WriteJobFile(const std::string& folder, const nlohmann::json& job, std::string* error) {
    const std::string path = JobFilePath(folder);
    if (!WriteTextFile(path, job.dump(2) + "\n", error)) return {};
    return path;
}

bool ReadJobFile(const std::string& path, nlohmann::json* job, std::string* jobPath, std::string* error) {
    std::error_code ignored;
    *jobPath = fs::is_directory(path, ignored) ? (fs::path(path) / kJobFileName).string() : path;
    *jobPath = AbsolutePath(*jobPath);
    if (!ReadableFile(*jobPath, error)) {
        *error = "job file " + *error;
        return false;
    }
    if (fs::file_size(*jobPath, ignored) > kLargestJobFile) {
        *error = *jobPath + ": too large for a job file";
        return false;
    }
    std::ifstream in(*jobPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *job = nlohmann::json::parse(text.str(), nullptr, false);
    if (job->is_discarded()) {
        *error = *jobPath + ": not JSON";
        return false;
    }
    if (const std::string problem = JobProblem(*job); !problem.empty()) {
        *error = *jobPath + ": " + problem;
        return false;
    }
    return true;
}

std::vector<std::string> JobArguments(const nlohmann::json& job) {
    const nlohmann::json& in = job["inputs"];
    const nlohmann::json& options = job["options"];
    std::vector<std::string> args;
    if (job["job"] == "basic") {
        args = {"basic", in["measurement"].get<std::string>()};
        if (IsString(in, "current_matrix")) args.insert(args.end(), {"--current-file", in["current_matrix"].get<std::string>()});
        else args.push_back("--no-current");
    } else {
        args = {"multi"};
        for (const auto& pair : in["pairs"])
            args.insert(args.end(), {"--pair", pair["scan"].get<std::string>(), pair["plane"].get<std::string>()});
        if (IsString(in, "start_matrix")) args.insert(args.end(), {"--start", in["start_matrix"].get<std::string>()});
        else args.push_back("--start-identity");
        if (options.contains("tolerance_mm") && options["tolerance_mm"].is_number())
            args.insert(args.end(), {"--tolerance", fmt::format("{}", options["tolerance_mm"].get<double>())});
        if (options.contains("threads") && options["threads"].is_number_integer())
            args.insert(args.end(), {"--threads", std::to_string(options["threads"].get<int>())});
        AddFlag(options, "swapped_anyway", "--swapped-anyway", &args);
    }
    AddFlag(options, "refine", "--refine", &args);
    AddFlag(options, "plot", "--plot", &args);
    AppendRunSettingsArguments(options, &args);
    if (job.contains("metadata") && job["metadata"].is_object()) {
        const nlohmann::json& m = job["metadata"];
        const std::pair<const char*, const char*> fields[] = {
            {"operator", "--operator"}, {"accessory", "--accessory"}, {"tracker", "--tracker"}};
        for (const auto& [key, option] : fields)
            if (IsString(m, key) && !m[key].get<std::string>().empty())
                args.insert(args.end(), {option, m[key].get<std::string>()});
        if (m.contains("notes") && m["notes"].is_array())
            for (const auto& note : m["notes"])
                if (note.is_string()) args.insert(args.end(), {"--note", note.get<std::string>()});
    }
    return args;
}

}  // namespace gyracal::cli
