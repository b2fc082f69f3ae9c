/*
 * Gives tests a private working directory and small file helpers that behave alike on both
 * systems. ScratchDirectory changes the working directory of the whole process, so objects must be
 * destroyed in reverse order of creation. Relative paths given to the helpers resolve inside the
 * newest one. Reading reports failure as empty text, while writing throws.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#ifdef _WIN32
#include <random>
#endif
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace gyracal::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
    previous_ = fs::current_path().string();
#ifdef _WIN32
    // No mkdtemp here: try fresh random names until one can be created.
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("gyracal-test-" + std::to_string(names()));
        std::error_code error;
        // create_directory returns false for a name that already exists, so a collision leaves
        // path_ empty and the loop draws another name.
        if (fs::create_directory(candidate, error)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("cannot create a scratch directory");
#else
    std::string pattern = (fs::temp_directory_path() / "gyracal-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the buffer must be writable and
    // holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
#endif
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Leave the directory before deleting it: Windows does not remove a process's current
    // directory. The error codes keep the destructor from throwing.
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

std::string ScratchDirectory::File(const std::string& name) const { return (fs::path(path_) / name).string(); }

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string ReadFile(const std::string& path) {
#ifdef _WIN32
    const std::string bytes = ReadFileBytes(path);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Drops a '\r' directly before '\n': "a\r\nb" reads as "a\nb", while a lone '\r' stays.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    return text;
#else
    return ReadFileBytes(path);
#endif
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffer, so a late write error shows in the stream state tested next.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool CreateSymlink(const std::string& target, const std::string& link) {
    std::error_code code;
    fs::create_symlink(target, link, code);
    return !code;
}

std::string NativePath(std::string path) {
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

}  // namespace gyracal::testing
