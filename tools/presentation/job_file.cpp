/*
 * Turns a calibration run into a JSON job document and turns such a document back into the command
 * line that repeats it. On the way out, JobJson wraps the inputs, options and MetadataJson's
 * record, and WriteJobFile stores the result. On the way back, ReadJobFile parses and checks the
 * file, and JobArguments builds the arguments. JobArguments does few checks of its own on the
 * inputs, so a job must have passed ReadJobFile first. The keys MetadataJson writes and the
 * options AddMetadataOptions registers must both stay in step with the table in JobArguments.
 */
#include "presentation/job_file.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os.h"
#include "presentation/file_paths.h"
#include "presentation/run_record.h"
#include "presentation/run_settings.h"

namespace gyracal::cli {
namespace {

namespace fs = std::filesystem;

// Stamped into each job by JobJson and also the highest version JobProblem accepts: with 1 here, a
// file of version 2 is refused.
constexpr int kJobFormatVersion = 1;
// A job file is a few lines; anything larger is not one.
constexpr std::uintmax_t kLargestJobFile = 1 << 20;

// The order matters: operator[] on a const object needs the key to exist, and contains is false
// for a missing key and for a value that is no object.
bool IsString(const nlohmann::json& j, const char* key) { return j.contains(key) && j[key].is_string(); }

// Why `job` cannot be repeated; empty when it can.
std::string JobProblem(const nlohmann::json& job) {
    // is_object comes first because value() throws on anything but an object.
    if (!job.is_object() || job.value("format", "") != "gyracal job") return "not a gyracal job file";
    if (!job.contains("version") || !job["version"].is_number_integer() || job["version"].get<int>() > kJobFormatVersion)
        return "a job file of another version of the tool";
    if (!job.contains("inputs") || !job["inputs"].is_object() || !job.contains("options") || !job["options"].is_object())
        return "no inputs or options";
    const nlohmann::json& in = job["inputs"];
    const std::string kind = job.value("job", "");
    if (kind == "basic") {
        if (!IsString(in, "measurement")) return "no measurement input file";
        // A missing or null current_matrix is valid and means a run without one; JobArguments
        // turns it into --no-current.
        if (in.contains("current_matrix") && !in["current_matrix"].is_null() && !in["current_matrix"].is_string())
            return "current_matrix is neither a file nor null";
        return {};
    }
    if (kind == "multi") {
        if (!in.contains("pairs") || !in["pairs"].is_array() || in["pairs"].empty()) return "no file pairs";
        // Each pair is checked here because JobArguments reads both names with get<std::string>(),
        // which throws on any other type.
        for (const auto& pair : in["pairs"])
            if (!pair.is_object() || !IsString(pair, "scan") || !IsString(pair, "plane"))
                return "a file pair without its scan or plane file";
        if (in.contains("start_matrix") && !in["start_matrix"].is_null() && !in["start_matrix"].is_string())
            return "start_matrix is neither a file nor null";
        return {};
    }
    return "the job is neither basic nor multi";
}

// Adds the flag only for a boolean true. A missing key, false or a value of another type adds
// nothing and is no error.
void AddFlag(const nlohmann::json& options, const char* key, const char* flag, std::vector<std::string>* args) {
    if (options.contains(key) && options[key].is_boolean() && options[key].get<bool>()) args->push_back(flag);
}

}  // namespace

// The options are bound to the fields of `metadata`, which are filled when the command line is
// parsed, so `metadata` must live until then. A field whose option is not given keeps its default.
void AddMetadataOptions(CLI::App* command, RunMetadata* metadata) {
    command->add_option("--operator", metadata->operatorName, "Who measured (kept in job.json and the result)")
        ->type_name("NAME");
    command->add_option("--accessory", metadata->accessory, "The accessory's id or serial number")->type_name("ID");
    command->add_option("--tracker", metadata->tracker, "The tracker's id or serial number")->type_name("ID");
    command->add_option("--note", metadata->notes, "A note on the run (repeatable)")->type_name("TEXT");
    command->add_option("--laboratory", metadata->laboratory, "The calibration laboratory (for the certificate)")
        ->type_name("NAME");
    command->add_option("--customer", metadata->customer, "Whom the accessory is calibrated for")->type_name("NAME");
    command->add_option("--tracker-certificate", metadata->trackerCertificate,
                        "The id of the tracker's own calibration certificate")
        ->type_name("ID");
    command->add_option("--tracker-certificate-file", metadata->trackerCertificateFile,
                        "The tracker's certificate file; its SHA-256 is recorded")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    // Both ends of the range are accepted. Without the option the field stays NaN, which
    // MetadataJson writes as null.
    command->add_option("--temperature", metadata->temperatureC, "The air temperature during the measurement, °C")
        ->type_name("CELSIUS")
        ->check(CLI::Range(-100.0, 100.0));
    command->add_option("--place", metadata->place, "Where the calibration was made")->type_name("TEXT");
    command->add_option("--country", metadata->country, "The country it was made in (two capital letters, ISO 3166-1)")
        ->type_name("CODE")
        ->check([](const std::string& code) {
            // The casts are needed because std::isupper is undefined for a negative char. Only the
            // form is checked: "DE" passes, "de" and "DEU" do not.
            const bool ok = code.size() == 2 && std::isupper(static_cast<unsigned char>(code[0])) &&
                            std::isupper(static_cast<unsigned char>(code[1]));
            // For CLI11 an empty string means the value is accepted; any other text is the error
            // shown.
            return ok ? std::string() : std::string("two capital letters, e.g. DE");
        });
}

// Reads the certificate file at the time of the call, so the recorded digest is that of its
// content at this moment.
nlohmann::json MetadataJson(const RunMetadata& m) {
    nlohmann::json j = {{"operator", m.operatorName}, {"accessory", m.accessory}, {"tracker", m.tracker},
                        {"notes", m.notes},          {"laboratory", m.laboratory}, {"customer", m.customer},
                        {"place", m.place},          {"country", m.country}};
    j["temperature_c"] = std::isfinite(m.temperatureC) ? nlohmann::json(m.temperatureC) : nlohmann::json(nullptr);
    nlohmann::json certificate = {{"id", m.trackerCertificate}, {"file", nullptr}, {"sha256", nullptr}};
    if (!m.trackerCertificateFile.empty()) {
        certificate["file"] = AbsolutePath(m.trackerCertificateFile);
        const FileDigest digest = DigestOf(m.trackerCertificateFile);
        // A digest that fails does not stop the run's record: sha256 stays null and the reason
        // goes under "error". When no file was given, both file and sha256 are null and there is
        // no "error".
        if (!digest.sha256.empty()) certificate["sha256"] = digest.sha256;
        else certificate["error"] = digest.error;
    }
    j["tracker_certificate"] = certificate;
    return j;
}

// `inputs` and `options` must be JSON objects, and `job` must be "basic" or "multi", or
// ReadJobFile will refuse the file later.
nlohmann::json JobJson(const std::string& job, const nlohmann::json& inputs, const nlohmann::json& options,
                       const RunMetadata& metadata) {
    return {{"format", "gyracal job"},
            {"version", kJobFormatVersion},
            {"job", job},
            {"inputs", inputs},
            {"options", options},
            {"metadata", MetadataJson(metadata)}};
}

// Joined as narrow text: a code-page folder name stays the folder it names on Windows.
std::string JobFilePath(const std::string& folder) { return os::JoinNarrow(folder, kJobFileName); }

std::string WriteJobFile(const std::string& folder, const nlohmann::json& job, std::string* error) {
    const std::string path = JobFilePath(folder);
    if (!WriteTextFile(path, job.dump(2) + "\n", error)) return {};
    return path;
}

// The checks run from cheap to costly: readable, small enough, valid JSON, then a job that can be
// repeated. `error` must not be null, and `jobPath` is set even when the result is false.
bool ReadJobFile(const std::string& path, nlohmann::json* job, std::string* jobPath, std::string* error) {
    // With an error code, is_directory returns false instead of throwing, so a path that does not
    // exist is carried on as a file name.
    std::error_code ignored;
    *jobPath = fs::is_directory(path, ignored) ? (fs::path(path) / kJobFileName).string() : path;
    *jobPath = AbsolutePath(*jobPath);
    if (!ReadableFile(*jobPath, error)) {
        *error = "job file " + *error;
        return false;
    }
    // The size is checked before anything is loaded; exactly 1048576 bytes still pass. If
    // file_size fails it returns the largest possible value, so that case is refused here too.
    if (fs::file_size(*jobPath, ignored) > kLargestJobFile) {
        *error = *jobPath + ": too large for a job file";
        return false;
    }
    std::ifstream in(*jobPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *job = nlohmann::json::parse(text.str(), nullptr, false);
    // Parsing was told not to throw, so bad or empty text arrives as a discarded value. `*job` is
    // already overwritten at this point and must not be used after a false result.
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

// For example, a basic job with measurement "/a/m.txt", a null current_matrix and refine true
// gives: basic /a/m.txt --no-current --refine, followed by the run settings and metadata.
std::vector<std::string> JobArguments(const nlohmann::json& job) {
    const nlohmann::json& in = job["inputs"];
    const nlohmann::json& options = job["options"];
    std::vector<std::string> args;
    if (job["job"] == "basic") {
        args = {"basic", in["measurement"].get<std::string>()};
        if (IsString(in, "current_matrix")) args.insert(args.end(), {"--current-file", in["current_matrix"].get<std::string>()});
        else args.push_back("--no-current");
    } else {
        // Each pair becomes its own --pair with the scan before the plane, in the order of the
        // file.
        args = {"multi"};
        for (const auto& pair : in["pairs"])
            args.insert(args.end(), {"--pair", pair["scan"].get<std::string>(), pair["plane"].get<std::string>()});
        if (IsString(in, "start_matrix")) args.insert(args.end(), {"--start", in["start_matrix"].get<std::string>()});
        else args.push_back("--start-identity");
        // fmt's "{}" writes the shortest text that reads back as the same double, so 0.1 becomes
        // "0.1" and no digits are lost.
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
        // Pairs of JSON key and option. Empty strings are skipped below, since MetadataJson writes
        // a field that was not given as "".
        const std::pair<const char*, const char*> fields[] = {
            {"operator", "--operator"}, {"accessory", "--accessory"}, {"tracker", "--tracker"},
            {"laboratory", "--laboratory"}, {"customer", "--customer"}, {"place", "--place"}, {"country", "--country"}};
        for (const auto& [key, option] : fields)
            if (IsString(m, key) && !m[key].get<std::string>().empty())
                args.insert(args.end(), {option, m[key].get<std::string>()});
        // A temperature that was not given is stored as null, fails is_number and so is left out.
        if (m.contains("temperature_c") && m["temperature_c"].is_number())
            args.insert(args.end(), {"--temperature", fmt::format("{}", m["temperature_c"].get<double>())});
        if (m.contains("tracker_certificate") && m["tracker_certificate"].is_object()) {
            const nlohmann::json& c = m["tracker_certificate"];
            if (IsString(c, "id") && !c["id"].get<std::string>().empty())
                args.insert(args.end(), {"--tracker-certificate", c["id"].get<std::string>()});
            // Only the path is passed on; the stored SHA-256 has no option, as MetadataJson
            // computes it from the file.
            if (IsString(c, "file")) args.insert(args.end(), {"--tracker-certificate-file", c["file"].get<std::string>()});
        }
        if (m.contains("notes") && m["notes"].is_array())
            for (const auto& note : m["notes"])
                if (note.is_string()) args.insert(args.end(), {"--note", note.get<std::string>()});
    }
    return args;
}

}  // namespace gyracal::cli
