#include "presentation/run_record.h"

#include <cstdio>
#include <ctime>
#include <memory>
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

FileDigest DigestOf(const std::string& path) {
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
        sha.Add(block.data(), got);
        result.bytes += static_cast<long long>(got);
    }
    if (std::ferror(file.get()) != 0) {
        result.error = "reading failed";
        return result;
    }
    result.sha256 = sha.FinishHex();
    if (result.sha256.empty()) result.error = sha.Error();
    return result;
}

nlohmann::json InputFilesJson(const std::vector<InputFile>& files) {
    nlohmann::json list = nlohmann::json::array();
    for (const InputFile& file : files) {
        nlohmann::json entry = {{"role", file.role}, {"path", file.path}};
        const FileDigest digest = DigestOf(file.path);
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

}  // namespace gyracal::cli
