/*
 * Turns a list of input files into JSON with their sizes and checksums, and formats the current
 * UTC time. DigestOf hashes one file, DigestsOf shares a list out among threads, and ListJson
 * joins each file with the digest at the same index. InputFilesJson does this while its caller
 * waits; InputDigests does it on a background thread, whose results may be read only after the
 * join in Wait.
 */
#include "presentation/run_record.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "presentation/file_paths.h"

namespace gyracal::cli {

namespace {

constexpr std::size_t kReadBlock = 1 << 16;

}  // namespace

std::string UtcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

FileDigest DigestOf(const std::string& path, const std::atomic<bool>* stop) {
    FileDigest result;
    os::Sha256 sha;
    if (!sha.Ok()) {
        result.error = sha.Error();
        return result;
    }
    result.error = UnreadableReason(path);
    if (!result.error.empty()) return result;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        result.error = "cannot be opened";
        return result;
    }
    std::vector<unsigned char> block(kReadBlock);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        // Looked at once per block of 65536 bytes, so a stop need not wait for the end of a large
        // file.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            result.error = "not finished";
            return result;
        }
        sha.Add(block.data(), got);
        result.bytes += static_cast<long long>(got);
    }
    // fread returns 0 at the end of the file and on a failure alike; without this test a partly
    // read file would get a checksum.
    if (std::ferror(file.get()) != 0) {
        result.error = "reading failed";
        return result;
    }
    result.sha256 = sha.FinishHex();
    if (result.sha256.empty()) result.error = sha.Error();
    return result;
}

namespace {

std::vector<FileDigest> DigestsOf(const std::vector<InputFile>& files, const std::atomic<bool>* stop) {
    // A multi-file run's scan files are hundreds of megabytes that the run itself only sampled:
    // hashing them one after the other would add a third to the run's time, so they are hashed
    // side by side, each file by one thread.
    std::vector<FileDigest> digests(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // next++ hands out each index once, so no two threads write the same element.
        for (std::size_t i = next++; i < files.size(); i = next++) digests[i] = DigestOf(files[i].path, stop);
    };
    // hardware_concurrency may return 0, which the clamp makes 1. The calling thread works too: 20
    // files with 4 reported threads start 3 helpers.
    const std::size_t threads =
        std::min<std::size_t>(files.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    return digests;
}

nlohmann::json ListJson(const std::vector<InputFile>& files, const std::vector<FileDigest>& digests) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const InputFile& file = files[i];
        nlohmann::json entry = {{"role", file.role}, {"path", file.path}};
        const FileDigest& digest = digests[i];
        // After a failed read, digest.bytes may hold a partial count, so the size is given as null
        // too.
        if (digest.sha256.empty()) {
            entry["bytes"] = nullptr;
            entry["sha256"] = nullptr;
            entry["error"] = digest.error;
        } else {
            entry["bytes"] = digest.bytes;
            entry["sha256"] = digest.sha256;
        }
        list.push_back(entry);
    }
    return list;
}

}  // namespace

nlohmann::json InputFilesJson(const std::vector<InputFile>& files) { return ListJson(files, DigestsOf(files, nullptr)); }

InputDigests::InputDigests(std::vector<InputFile> files) : files_(std::move(files)) {
    thread_ = std::thread([this] { digests_ = DigestsOf(files_, &stop_); });
}

InputDigests::~InputDigests() {
    // Set before the wait, or the join would last until every file is hashed. The join itself is
    // needed: destroying a joinable std::thread ends the program.
    stop_.store(true);
    Wait();
}

void InputDigests::Wait() {
    // Not joinable after the first join, so Json and then the destructor can both call this.
    if (thread_.joinable()) thread_.join();
}

nlohmann::json InputDigests::Json() {
    Wait();
    return ListJson(files_, digests_);
}

}  // namespace gyracal::cli
