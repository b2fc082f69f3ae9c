/*
 * Writes one output file whose outcome is settled by Commit. The constructor opens either the
 * target itself or a temporary beside it, so what the caller streams lands directly in place or
 * stays apart until the rename. A failed open leaves the stream closed and a reason in error_, and
 * Commit then returns false.
 */
#include "core/file_writer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace gyracal {

namespace {

std::atomic<unsigned long> temporaryCounter{0};

bool Exists(const std::string& path) {
    std::error_code code;
    // Looks at a link itself, not its target, so a dangling link counts as existing.
    const auto status = std::filesystem::symlink_status(path, code);
    return !code && status.type() != std::filesystem::file_type::not_found;
}

// A fresh name beside `path`, created empty and exclusively so that no one else's file is used.
std::string CreateTemporaryBeside(const std::string& path, std::string* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "a.txt" in process 42 the first name is "a.txt.tmp-42-0"; if that cannot be created,
        // the next try takes the next counter value. The atomic counter keeps writers in different
        // threads apart.
        const std::string candidate = path + ".tmp-" + std::to_string(platform::ProcessNumber()) + "-" +
                                      std::to_string(temporaryCounter.fetch_add(1));
        if (platform::CreateNewFile(candidate, error)) return candidate;
    }
    return std::string();
}

bool CopyInto(const std::string& from, std::ofstream& to) {
    std::ifstream in(from);
    if (!in) return false;
    to << in.rdbuf();
    return static_cast<bool>(to);
}

}  // namespace

FileWriter::FileWriter(std::string path, bool safely, Mode mode) : path_(std::move(path)), safely_(safely) {
    // Taken before the existence check and the copy, so both see a file no other appender is
    // replacing. The lock has its own name because the rename puts a different file at path_.
    if (safely_ && mode == Mode::Append) appendLock_ = std::make_unique<platform::InterProcessLock>(path_ + ".lock");
    existed_ = Exists(path_);
    if (!safely_) {
        out_.open(path_, mode == Mode::Append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
        if (!out_.is_open()) error_ = "cannot be opened";
        return;
    }
    temporary_ = CreateTemporaryBeside(path_, &error_);
    if (temporary_.empty()) return;
    out_.open(temporary_, std::ios::out | std::ios::trunc);
    if (!out_.is_open()) {
        error_ = "cannot be opened";
        std::remove(temporary_.c_str());
        temporary_.clear();
        return;
    }
    // An append goes onto a copy of the file as it stands, so that the old rows survive an
    // interrupted run. Only a regular file is copied: a link's target is not this run's to read.
    if (mode == Mode::Append && existed_ && platform::IsRegularFile(path_) && !CopyInto(path_, out_)) {
        error_ = "its earlier contents could not be copied";
        out_.close();
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
}

// Without Commit a safe write is discarded and the target keeps its old contents; an in-place
// write leaves whatever reached the file.
FileWriter::~FileWriter() {
    if (committed_) return;
    if (out_.is_open()) out_.close();
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

bool FileWriter::Commit() {
    if (committed_) return error_.empty();
    // Set before anything can fail: from here on Commit does the clean-up, and the destructor
    // returns at once.
    committed_ = true;
    if (!out_.is_open()) {
        if (error_.empty()) error_ = "cannot be opened";
        return false;
    }
    // Closing flushes the last buffered bytes, and an earlier write error stays set in the stream,
    // so the one check after it covers the whole file before the old one is replaced.
    out_.close();
    if (out_.fail()) {
        error_ = "could not be written in full";
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        return false;
    }
    if (temporary_.empty()) return true;
    std::string why;
    if (!platform::ReplaceFile(temporary_, path_, &why)) {
        error_ = "could not be put in place: " + why;
        std::remove(temporary_.c_str());
        appendLock_.reset();
        return false;
    }
    // Released only after the rename, so the next appender copies a file that includes these rows.
    appendLock_.reset();
    return true;
}

}  // namespace gyracal
