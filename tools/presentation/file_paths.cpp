#include "presentation/file_paths.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr int kTemporaryNameAttempts = 100;

std::atomic<unsigned> temporaryCounter{0};

// write(2) until done; false on an error.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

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
    // Opening a pipe nobody writes to would wait for ever, and a device can be read without end.
    if (!fs::is_regular_file(status)) return "is not a regular file (a device, a pipe or a socket)";
    std::ifstream in(path, std::ios::binary);
    if (!in) return fmt::format("cannot be read ({})", std::strerror(errno));
    return {};
}

bool ReadableFile(const std::string& path, std::string* error) {
    const std::string reason = UnreadableReason(path);
    if (reason.empty()) return true;
    if (error != nullptr) *error = fmt::format("{}: {}", path, reason);
    return false;
}

bool WriteTextFile(const std::string& path, const std::string& content, std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = fmt::format("cannot write {}: {}", path, why);
        return false;
    };
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = fmt::format("{}.tmp-{}-{}", path, ::getpid(), temporaryCounter.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return fail(std::strerror(errno));
    }
    if (fd < 0) return fail("no free temporary name beside it");
    const bool written = WriteAll(fd, content.data(), content.size());
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return fail(std::strerror(written ? errno : writeErrno));
    }
    // rename(2) replaces whatever stands at `path`, a link included, without following it.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        return fail(why);
    }
    return true;
}

}  // namespace gyracal::cli
