/*
 * Computes a SHA-256 piece by piece through the Windows CNG functions. Construction opens the
 * provider, asks how much working memory a hash needs and starts the hash in it. A non-empty error
 * text marks the object as unusable, after a failure or once the digest has been taken.
 */
#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>
#undef ReplaceFile

#include "platform/os.h"

#include <vector>

namespace gyracal::cli::os {

namespace {

// NTSTATUS is signed, and its warning and error codes are negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::State {
    std::string error;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // CNG keeps the hash's working state in memory its caller provides (Windows before 7 required
    // it, and it keeps every Windows and Wine on one path).
    std::vector<UCHAR> hashObject;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    State& s = *state_;
    DWORD objectLength = 0;
    ULONG written = 0;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Succeeded(BCryptGetProperty(s.algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                     sizeof objectLength, &written, 0))) {
        s.error = "the system's cryptography provider (bcrypt) has no SHA-256";
        return;
    }
    // The hash works inside this buffer, so it must not be resized or freed while the hash handle
    // is open.
    s.hashObject.resize(objectLength);
    if (!Succeeded(BCryptCreateHash(s.algorithm, &s.hash, s.hashObject.data(), objectLength, nullptr, 0, 0))) {
        s.hash = nullptr;
        s.error = "the system's cryptography provider (bcrypt) could not start a SHA-256";
    }
}

Sha256::~Sha256() {
    // The hash goes before its provider, and both before the state frees the buffer. The null
    // checks cover a constructor that stopped half-way.
    if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
    if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256::Ok() const { return state_->error.empty(); }

const std::string& Sha256::Error() const { return state_->error; }

void Sha256::Add(const void* bytes, std::size_t count) {
    // BCryptHashData takes at most a ULONG of bytes per call.
    const auto* next = static_cast<const UCHAR*>(bytes);
    while (Ok() && count > 0) {
        // Chunks are at most 1 GiB: 2.5 GiB goes in as 1, 1 and 0.5 GiB. A failure sets the error,
        // which ends the loop through Ok().
        const ULONG chunk = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
        if (!Succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(next), chunk, 0))) {
            state_->error = "the system's cryptography provider (bcrypt) failed while hashing";
        }
        next += chunk;
        count -= chunk;
    }
}

std::string Sha256::FinishHex() {
    if (!Ok()) return {};
    UCHAR digest[32];
    if (!Succeeded(BCryptFinishHash(state_->hash, digest, sizeof digest, 0))) {
        state_->error = "the system's cryptography provider (bcrypt) failed while hashing";
        return {};
    }
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (UCHAR byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0f];
    }
    // A finished hash takes no more data, so the error is set to turn later calls away.
    state_->error = "the digest was already taken";
    return hex;
}

}  // namespace gyracal::cli::os

#endif
