#include "presentation/run_record.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#if defined(GYRACAL_CLI_HAS_SHA256)
#include <openssl/evp.h>
#endif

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
#if defined(GYRACAL_CLI_HAS_SHA256)
    result.error = UnreadableReason(path);
    if (!result.error.empty()) return result;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        result.error = "cannot be opened";
        return result;
    }
    std::vector<unsigned char> block(kReadBlock);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), block.data(), got) != 1) break;
        result.bytes += static_cast<long long>(got);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (std::ferror(file.get()) != 0 || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        result.error = "reading failed";
        return result;
    }
    static const char* const kHex = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        result.sha256 += kHex[digest[i] >> 4];
        result.sha256 += kHex[digest[i] & 0x0f];
    }
    return result;
#else
    (void)path;
    result.error = "this build of the tool has no SHA-256 (it needs OpenSSL's libcrypto)";
    return result;
#endif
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
