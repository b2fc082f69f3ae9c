#include "presentation/file_paths.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "presentation/cli_constants.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {
constexpr int kFirstCopyNumber = 9000;   // far from the small numbers hosts use for their own files
constexpr int kCopyNumberAttempts = 1000;
}  // namespace

std::string AbsolutePath(const std::string& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    return absolute.lexically_normal().string();
}

bool EnsureDirectory(const std::string& directory, std::string* error) {
    std::error_code code;
    if (fs::is_directory(directory, code)) return true;
    // A regular file in the way gives only "Not a directory" from the system; name the file instead.
    for (fs::path part = fs::path(AbsolutePath(directory)); !part.empty() && part != part.root_path();
         part = part.parent_path()) {
        std::error_code ignored;
        if (fs::exists(part, ignored) && !fs::is_directory(part, ignored)) {
            if (error != nullptr)
                *error = part == fs::path(AbsolutePath(directory))
                             ? fmt::format("{} is a file, not a folder", directory)
                             : fmt::format("cannot create folder {}: {} is a file, not a folder", directory,
                                           part.string());
            return false;
        }
        if (fs::exists(part, ignored)) break;
    }
    fs::create_directories(directory, code);
    if (code || !fs::is_directory(directory)) {
        if (error != nullptr) *error = fmt::format("cannot create folder {}: {}", directory, code.message());
        return false;
    }
    return true;
}

std::string UnreadableReason(const std::string& path) {
    std::error_code code;
    const auto status = fs::status(path, code);
    if (code || !fs::exists(status)) return "no such file";
    if (fs::is_directory(status)) return "is a folder, not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return fmt::format("cannot be read ({})", std::strerror(errno));
    return {};
}

bool OpenForReading(const std::string& path, std::ifstream* in) {
    in->open(path, std::ios::binary);
    std::error_code ignored;
    if (*in && !fs::is_directory(path, ignored)) return true;
    in->close();
    return false;
}

bool ReadableFile(const std::string& path, std::string* error) {
    const std::string reason = UnreadableReason(path);
    if (reason.empty()) return true;
    if (error != nullptr) *error = fmt::format("{}: {}", path, reason);
    return false;
}

WorkingDirectoryScope::WorkingDirectoryScope(const std::string& directory) {
    std::error_code code;
    previous_ = fs::current_path(code);
    if (!code) fs::current_path(directory, code);
    if (code) {
        error_ = fmt::format("cannot enter folder {}: {}", directory, code.message());
        return;
    }
    entered_ = true;
}

WorkingDirectoryScope::~WorkingDirectoryScope() {
    if (!entered_) return;
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

TemporaryCurrentMatrix::TemporaryCurrentMatrix(const std::string& source, const std::string& directory) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error_ = fmt::format("{}: cannot be read", source);
        return;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int attempt = 0; attempt < kCopyNumberAttempts; ++attempt) {
        const int number = kFirstCopyNumber + attempt;
        const std::string candidate = (fs::path(directory) / fmt::format(kCurrentMatrixPattern, number)).string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error_ = fmt::format("cannot create {}: {}", candidate, std::strerror(errno));
            return;
        }
        std::size_t done = 0;
        bool written = true;
        while (done < content.size()) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                written = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) written = false;
        if (!written) {
            ::unlink(candidate.c_str());
            error_ = fmt::format("cannot write {}", candidate);
            return;
        }
        number_ = number;
        path_ = candidate;
        return;
    }
    error_ = fmt::format("no free current-matrix number in {}", directory);
}

TemporaryCurrentMatrix::~TemporaryCurrentMatrix() {
    if (number_) ::unlink(path_.c_str());
}

int UnusedCurrentMatrixNumber(const std::string& directory) {
    for (int attempt = 0; attempt < kCopyNumberAttempts; ++attempt) {
        const int number = kFirstCopyNumber + attempt;
        std::error_code ignored;
        if (!fs::exists(fs::path(directory) / fmt::format(kCurrentMatrixPattern, number), ignored)) return number;
    }
    return -kFirstCopyNumber;
}

FileSnapshot TakeSnapshot(const std::string& path) {
    FileSnapshot snapshot;
    std::error_code code;
    if (!fs::exists(path, code)) return snapshot;
    snapshot.existed = true;
    snapshot.modified = fs::last_write_time(path, code);
    snapshot.size = fs::file_size(path, code);
    return snapshot;
}

bool WrittenSince(const std::string& path, const FileSnapshot& before) {
    const FileSnapshot now = TakeSnapshot(path);
    if (!now.existed) return false;
    if (!before.existed) return true;
    return now.modified != before.modified || now.size != before.size;
}

}  // namespace gyracal::cli
