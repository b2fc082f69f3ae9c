#ifndef GYRACAL_TOOLS_PRESENTATION_RUN_RECORD_H
#define GYRACAL_TOOLS_PRESENTATION_RUN_RECORD_H

// What a saved --json result needs so that later runs can be compared with it and tracked over
// time: when the run was made and which input files (by name, size and SHA-256) it read.

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <thread>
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

// The SHA-256 of the file's bytes, read once. Once `stop` (when given) is set, the reading ends
// with the error "not finished".
FileDigest DigestOf(const std::string& path, const std::atomic<bool>* stop = nullptr);

// [{"role", "path", "bytes", "sha256"}] with null size and checksum (and an "error") for a file
// that cannot be read.
nlohmann::json InputFilesJson(const std::vector<InputFile>& files);

// The same list, hashed on threads of its own from the moment it is made: a multi-file run visits
// a fifteenth of its scan files' records, so hashing every byte after the run would make the run
// wait for a second, far longer reading of its inputs. Made before the run starts, its reading
// goes on beside the run's.
class InputDigests {
public:
    explicit InputDigests(std::vector<InputFile> files);
    // Ends the hashing early (a run that stops before its record is written) and waits for it.
    ~InputDigests();
    InputDigests(const InputDigests&) = delete;
    InputDigests& operator=(const InputDigests&) = delete;

    // Waits for the digests and gives the list as InputFilesJson does.
    nlohmann::json Json();

private:
    void Wait();

    std::vector<InputFile> files_;
    std::vector<FileDigest> digests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace gyracal::cli

#endif
