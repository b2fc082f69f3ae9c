/*
 * Checks and prepares the paths the tool reads and writes, and replaces output files in one step.
 * Problems are reported as sentences for the user, through a returned string or an optional
 * `error` pointer that may be null. Writing goes through a temporary file beside the target, which
 * then takes the target's name.
 */
#include "presentation/file_paths.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/os.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// Bounds the search for an unused temporary name; only a name already taken leads to another
// attempt.
constexpr int kTemporaryNameAttempts = 100;

// Atomic so that threads writing at the same time draw different numbers; the process number in
// the name separates processes.
std::atomic<unsigned> temporaryCounter{0};

}  // namespace

// Purely textual tidying: "a/../b" becomes "b" under the current directory even if "a" is a link.
// If the path cannot be made absolute, the result is empty.
std::string AbsolutePath(const std::string& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    return absolute.lexically_normal().string();
}

// Walks from the wanted folder up towards the root before creating anything, to find a file that
// blocks the way. For /data/run/out with /data/run a regular file, the message names /data/run.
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
        // The nearest existing ancestor is a folder, so nothing above it can be a file and the
        // walk can stop.
        if (fs::exists(part, ignored)) break;
    }
    fs::create_directories(directory, code);
    if (code || !fs::is_directory(directory)) {
        if (error != nullptr) *error = fmt::format("cannot create folder {}: {}", directory, code.message());
        return false;
    }
    return true;
}

// The tests run from the file's status to opening it, so the open is reached only for a regular
// file. fs::status follows links, so a link to a regular file counts as one, and a dangling link
// is "no such file".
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
    // Starting at Exists lets the loop begin; it goes on only while the name tried was taken.
    os::NewFile created = os::NewFile::Exists;
    std::string why;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && created == os::NewFile::Exists; ++attempt) {
        // Keeping the temporary file in the target's folder keeps both on one file system, as a
        // rename needs. A name looks like report.html.tmp-4711-0.
        temporary = fmt::format("{}.tmp-{}-{}", path, os::ProcessNumber(), temporaryCounter.fetch_add(1));
        created = os::CreateNewFile(temporary, content, &why);
    }
    if (created == os::NewFile::Exists) return fail("no free temporary name beside it");
    if (created == os::NewFile::Failed) return fail(why);
    // The content is complete before this step. If the replacement fails, the temporary file is
    // removed so that none is left behind.
    if (!os::ReplaceFile(temporary, path, &why)) {
        os::RemoveFile(temporary);
        return fail(why);
    }
    return true;
}

std::string OutputPlaceProblem(const std::string& option, const std::string& path, bool force) {
    std::error_code code;
    // Looks at the entry itself without following a link, so a dangling link also counts as
    // something that stands there.
    const fs::file_status status = fs::symlink_status(path, code);
    if (code || status.type() == fs::file_type::not_found) return "";
    // Tested before `force`, because --force does not replace a folder.
    if (status.type() == fs::file_type::directory) return option + " " + path + ": a folder stands there; name a file";
    if (!force) return option + " " + path + " exists and is left as it is; --force replaces it";
    return "";
}

}  // namespace gyracal::cli
