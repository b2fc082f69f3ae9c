#ifndef GYRACAL_TOOLS_PRESENTATION_FILE_PATHS_H
#define GYRACAL_TOOLS_PRESENTATION_FILE_PATHS_H

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace gyracal::cli {

// `path` made absolute against the current directory (no symlinks resolved, nothing required to exist).
std::string AbsolutePath(const std::string& path);

// Creates `directory` and its parents when missing; false with `error` set when it cannot.
bool EnsureDirectory(const std::string& directory, std::string* error);

// True when `path` names a regular file that can be opened for reading; `error` says why not.
bool ReadableFile(const std::string& path, std::string* error);

// Why `path` cannot be read as a file ("no such file", "is a folder, not a file", ...); empty when it can.
std::string UnreadableReason(const std::string& path);

// Opens `path` into `in` for reading bytes; false, with `in` closed, when it cannot be opened or is a
// folder (which an ifstream opens on Linux, and then reads as empty).
bool OpenForReading(const std::string& path, std::ifstream* in);

// Changes the working directory for the object's lifetime (the library writes its per-run files
// into the working directory) and goes back afterwards.
class WorkingDirectoryScope {
public:
    explicit WorkingDirectoryScope(const std::string& directory);
    ~WorkingDirectoryScope();
    WorkingDirectoryScope(const WorkingDirectoryScope&) = delete;
    WorkingDirectoryScope& operator=(const WorkingDirectoryScope&) = delete;
    bool entered() const { return entered_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path previous_;
    bool entered_ = false;
    std::string error_;
};

// A copy of the user's current-matrix file under a "%d-Trova.txt" name of `directory` that did not
// exist before (the number is claimed with an exclusive create, so no file is ever overwritten),
// removed again when the object goes.
class TemporaryCurrentMatrix {
public:
    TemporaryCurrentMatrix(const std::string& source, const std::string& directory);
    ~TemporaryCurrentMatrix();
    TemporaryCurrentMatrix(const TemporaryCurrentMatrix&) = delete;
    TemporaryCurrentMatrix& operator=(const TemporaryCurrentMatrix&) = delete;
    bool ok() const { return number_.has_value(); }
    int number() const { return *number_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::optional<int> number_;
    std::string path_;
    std::string error_;
};

// A number whose "%d-Trova.txt" does not exist in `directory`: the run then compares against the
// identity as its current matrix.
int UnusedCurrentMatrixNumber(const std::string& directory);

// What a file looked like before a run, to tell a file the run wrote from one left by an earlier run.
struct FileSnapshot {
    bool existed = false;
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;
};
FileSnapshot TakeSnapshot(const std::string& path);
// True when `path` exists and differs from `before` (new, or rewritten since).
bool WrittenSince(const std::string& path, const FileSnapshot& before);

}  // namespace gyracal::cli

#endif
