#ifndef GYRACAL_TOOLS_PRESENTATION_RUN_RECORD_H
#define GYRACAL_TOOLS_PRESENTATION_RUN_RECORD_H

// What a saved --json result needs so that later runs can be compared with it and tracked over
// time: when the run was made and which input files (by name, size and SHA-256) it read.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace gyracal::cli {

struct InputFile {
    std::string role;  // "measurement input", "current matrix", "scan", "plane", "start matrix"
    std::string path;
};

// The current time, UTC, as ISO 8601 with seconds ("2026-12-25T06:30:00Z").
std::string UtcTimestamp();

struct FileDigest {
    std::string sha256;      // lowercase hex; empty when the file could not be read
    long long bytes = 0;
    std::string error;       // why not (also: this build has no hash function)
};

// The SHA-256 of the file's bytes, read once.
FileDigest DigestOf(const std::string& path);

// [{"role", "path", "bytes", "sha256"}] with null size and checksum (and an "error") for a file
// that cannot be read.
nlohmann::json InputFilesJson(const std::vector<InputFile>& files);

}  // namespace gyracal::cli

#endif
