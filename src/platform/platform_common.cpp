/*
 * Holds the platform functions that need no system calls of their own: folder and file operations
 * built on std::filesystem, and path splitting and joining. EnsureDirectory, DirectoryPart and
 * JoinPath rely on CreateDirectory and the separator functions, which each system's own source
 * supplies.
 */
#include "platform/platform.h"

#include <filesystem>
#include <system_error>

namespace gyracal::platform {

void EnsureDirectory(const std::string& path) {
    if (path.empty()) return;
    if (CreateDirectory(path) == DirectoryOutcome::Failed) {
        (void)CreateDirectory(path);
    }
}

bool CreateDirectories(const std::string& path, std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(path, code);
    // The state afterwards decides, not the return value, which is also false for a folder that
    // already existed. The code can be clear when something else occupies the path, hence the
    // fixed text.
    if (std::filesystem::is_directory(path)) return true;
    if (error != nullptr) *error = code ? code.message() : "exists and is not a folder";
    return false;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string* error) {
    std::error_code code;
    std::filesystem::rename(from, to, code);
    if (!code) return true;
    if (error != nullptr) *error = code.message();
    return false;
}

bool IsRegularFile(const std::string& path) {
    std::error_code code;
    return std::filesystem::is_regular_file(path, code) && !code;
}

bool IsEndlessSource(const std::string& path) {
    std::error_code code;
    const std::filesystem::file_type type = std::filesystem::status(path, code).type();
    if (code) return false;
    return type == std::filesystem::file_type::character || type == std::filesystem::file_type::block ||
           type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket;
}

std::string DirectoryPart(const std::string& path) {
    // Counting down from size() to 1 keeps the unsigned index from wrapping. "a/b/c" gives "a/b/".
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsPathSeparator(path[i - 1])) return path.substr(0, i);
    }
    return std::string();
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (IsPathSeparator(directory.back())) return directory + name;
    return directory + PreferredSeparator() + name;
}

}  // namespace gyracal::platform
