/*
 * Computes a SHA-256 piece by piece through OpenSSL's libcrypto, or reports an error from the
 * start when built without it. The error text is also the state: while it is empty the object
 * accepts data, and once set, adding does nothing and finishing returns an empty string.
 */
#if !defined(_WIN32)

#include "platform/os.h"

#if defined(GYRACAL_CLI_HAS_SHA256)
#include <openssl/evp.h>
#endif

namespace gyracal::cli::os {

struct Sha256::State {
    std::string error;
#if defined(GYRACAL_CLI_HAS_SHA256)
    EVP_MD_CTX* context = nullptr;
#endif
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
#if defined(GYRACAL_CLI_HAS_SHA256)
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        state_->error = "libcrypto could not start a SHA-256";
    }
#else
    state_->error = "this build of the tool has no SHA-256 (it needs OpenSSL's libcrypto)";
#endif
}

Sha256::~Sha256() {
#if defined(GYRACAL_CLI_HAS_SHA256)
    // Accepts null, so a failed allocation in the constructor needs no special case.
    EVP_MD_CTX_free(state_->context);
#endif
}

bool Sha256::Ok() const { return state_->error.empty(); }

const std::string& Sha256::Error() const { return state_->error; }

void Sha256::Add(const void* bytes, std::size_t count) {
    if (!Ok() || count == 0) return;
#if defined(GYRACAL_CLI_HAS_SHA256)
    if (EVP_DigestUpdate(state_->context, bytes, count) != 1) state_->error = "libcrypto failed while hashing";
#else
    (void)bytes;
#endif
}

std::string Sha256::FinishHex() {
    if (!Ok()) return {};
#if defined(GYRACAL_CLI_HAS_SHA256)
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1 || length != 32) {
        state_->error = "libcrypto failed while hashing";
        return {};
    }
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0xa7 becomes "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    // A finalised context must not be used again; setting the error blocks later calls, so Ok() is
    // false even after a success.
    state_->error = "the digest was already taken";
    return hex;
#else
    return {};
#endif
}

}  // namespace gyracal::cli::os

#endif
