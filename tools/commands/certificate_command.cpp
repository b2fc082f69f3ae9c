// `gyracal certificate RUN.json --out FILE.xml`: the calibration certificate of a run from its
// saved result (a --json result or a run folder's gyracal-result.json), with what the run's
// metadata left out given now (--laboratory, --customer, ...; a value given here wins).

#include <cstdio>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/job_file.h"
#include "presentation/saved_result.h"
#include "report/certificate_output.h"
#include "report/certificate_xml.h"

namespace gyracal::cli {
namespace {

// Turns one saved run result into a certificate file. Parsing fills a shared options object, and
// the command's callback passes it to the run function, which goes through its checks in order:
// build support, output place, reading, then the result itself. The first one that fails prints a
// line to stderr and settles the exit status. After them the command line's metadata is laid over
// the saved JSON, and the merged JSON is what the certificate writer receives.
struct CertificateOptions {
    std::string runJson;
    std::string out;
    bool force = false;
    RunMetadata metadata;
};

// Null, an empty string and an empty array count as not given, so an option left out cannot blank
// a saved value. False, 0 and an empty object do count as given.
bool Given(const nlohmann::json& value) {
    return !value.is_null() && !(value.is_string() && value.get<std::string>().empty()) &&
           !(value.is_array() && value.empty());
}

// The run's metadata with what was given on this command line over it.
void MergeMetadata(const RunMetadata& given, nlohmann::json& run) {
    if (!run.contains("metadata") || !run["metadata"].is_object()) run["metadata"] = nlohmann::json::object();
    nlohmann::json& m = run["metadata"];
    const nlohmann::json now = MetadataJson(given);
    for (const auto& [key, value] : now.items()) {
        // Notes add up instead of replacing: saved ["a"] with given ["b"] becomes ["a", "b"]. A
        // saved value that is not an array is dropped first.
        if (key == "notes") {
            if (!m.contains("notes") || !m["notes"].is_array()) m["notes"] = nlohmann::json::array();
            for (const auto& note : value) m["notes"].push_back(note);
        } else if (key == "tracker_certificate") {
            if (!m.contains(key) || !m[key].is_object()) m[key] = value;
            if (Given(value["id"])) m[key]["id"] = value["id"];
            // The file and its checksum move together, so the checksum never describes a different
            // file from the one named. An id given alone leaves the saved pair as it was.
            if (Given(value["file"])) {
                m[key]["file"] = value["file"];
                m[key]["sha256"] = value["sha256"];
            }
        } else if (Given(value)) {
            m[key] = value;
        }
    }
}

int RunCertificateCommand(CertificateOptions& options) {
    if (!CertificatesAvailable()) {
        std::fprintf(stderr, "gyracal certificate: this build has no certificates (it was built without libxml2)\n");
        return kExitUsage;
    }
    const std::string place = OutputPlaceProblem("--out", options.out, options.force);
    if (!place.empty()) {
        std::fprintf(stderr, "gyracal certificate: %s\n", place.c_str());
        return kExitInputError;
    }
    std::string error;
    const std::string path = AbsolutePath(options.runJson);
    nlohmann::json run;
    if (!ReadSavedResultJson(path, &run, &error)) {
        std::fprintf(stderr, "gyracal certificate: run result %s: %s\n", path.c_str(), error.c_str());
        return kExitInputError;
    }
    if (const std::string problem = SavedResultProblem(run); !problem.empty()) {
        std::fprintf(stderr, "gyracal certificate: %s: %s\n", path.c_str(), problem.c_str());
        return kExitInputError;
    }
    // MergeMetadata indexes `run` by key, which throws on a JSON array or number, so it comes
    // after the result check. It changes the copy in memory.
    MergeMetadata(options.metadata, run);
    const std::string out = AbsolutePath(options.out);
    if (!WriteCertificate(out, run, &error)) {
        std::fprintf(stderr, "gyracal certificate: %s: %s\n", out.c_str(), error.c_str());
        return kExitInputError;
    }
    std::printf("%s\n", out.c_str());
    return kExitAccepted;
}

}  // namespace

void AddCertificateCommand(CLI::App& app, int* exitStatus) {
    // The options are bound by reference and filled during parsing, after this function has
    // returned; the callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<CertificateOptions>();
    CLI::App* command = app.add_subcommand(
        "certificate",
        "Write a run's calibration certificate (a Digital Calibration Certificate, XML) from its saved result "
        "(--json output or a run folder's gyracal-result.json).");
    command->add_option("RUN", options->runJson, "The run's saved result")->required();
    command->add_option("--out", options->out, "The certificate file to write")->required()->type_name("FILE.xml");
    command->add_flag("--force", options->force, "Replace a file at --out");
    AddMetadataOptions(command, &options->metadata);
    command->callback([options, exitStatus] { *exitStatus = RunCertificateCommand(*options); });
}

}  // namespace gyracal::cli
