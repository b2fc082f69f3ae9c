/*
 * Supports text readers with a stream buffer that tracks line and column, a white-space skipper
 * and short explanations for messages. The buffer reads its source in chunks; counting and keeping
 * of marked text lag behind the read position and are caught up when a place or quotation is asked
 * for, or before a chunk is overwritten. A reader calls Mark before a field and QuoteFromMark once
 * it has failed there.
 */
#include "core/input_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace gyracal {

std::string DescribePlace(const TextPlace& place) {
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

bool IsTextSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string QuoteText(const std::string& text) {
    const bool shortened = text.size() > kQuotedLength;
    const std::size_t length = shortened ? kQuotedLength : text.size();
    std::string quoted;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            // Room for a backslash, x, two hex digits and the terminating zero, as in \x1f.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    if (shortened) quoted += "...";
    return quoted;
}

// The read area starts empty, so the first read calls underflow and nothing is taken from the
// source before then.
PlaceKeepingBuffer::PlaceKeepingBuffer(std::streambuf* source)
    : source_(source), counted_(chunk_), markInChunk_(chunk_) {
    setg(chunk_, chunk_, chunk_);
}

void PlaceKeepingBuffer::CountUpTo(const char* end) {
    while (counted_ < end) {
        const void* newline = std::memchr(counted_, '\n', static_cast<std::size_t>(end - counted_));
        if (newline == nullptr) {
            place_.column += end - counted_;
            counted_ = end;
            return;
        }
        ++place_.line;
        place_.column = 1;
        counted_ = static_cast<const char*>(newline) + 1;
    }
}

void SkipTextSpace(std::istream& in) {
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return;
    }
    std::streambuf* buffer = in.rdbuf();
    // A buffer that cannot read (a folder opened as a file) throws; a stream operation turns that
    // into badbit, and so does this.
    try {
        for (;;) {
            const int c = buffer->sgetc();
            if (std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())) {
                in.setstate(std::ios::eofbit);
                return;
            }
            if (!IsTextSpace(std::istream::traits_type::to_char_type(c))) return;
            // The character is taken only after the peek has shown it to be white space, so the
            // first other one stays for the reader.
            buffer->sbumpc();
        }
    } catch (...) {
        in.setstate(std::ios::badbit);
    }
}

void PlaceKeepingBuffer::KeepUpTo(const char* end) {
    if (!marked_ || markInChunk_ >= end) return;
    const std::size_t room = kKeptLimit > kept_.size() ? kKeptLimit - kept_.size() : 0;
    const std::size_t count = std::min<std::size_t>(room, static_cast<std::size_t>(end - markInChunk_));
    kept_.append(markInChunk_, count);
    // Moves on even when the limit cut the text short, so no character is considered twice.
    markInChunk_ = end;
}

TextPlace PlaceKeepingBuffer::Place() {
    CountUpTo(gptr());
    return place_;
}

std::uint64_t PlaceKeepingBuffer::Taken() const {
    // Adds the position in the current chunk to the total of earlier ones: 10 characters into the
    // second, after a full first chunk, gives 4106.
    return takenBeforeChunk_ + static_cast<std::uint64_t>(gptr() - eback());
}

void PlaceKeepingBuffer::Mark() {
    marked_ = true;
    markInChunk_ = gptr();
    kept_.clear();
}

std::string PlaceKeepingBuffer::QuoteFromMark() {
    KeepUpTo(gptr());
    // Starts with what was handed on since the mark, including any white space in it; only the
    // characters read ahead below stop at white space.
    std::string text = kept_;
    // Stopping at kKeptLimit bounds the input consumed, yet leaves one byte more than QuoteText
    // shows, so it adds the dots.
    while (text.size() < kKeptLimit) {
        const int_type c = sgetc();
        if (traits_type::eq_int_type(c, traits_type::eof())) break;
        const char next = traits_type::to_char_type(c);
        if (IsTextSpace(static_cast<unsigned char>(next))) break;
        text += next;
        sbumpc();
    }
    // What was taken here is part of the quotation, not of a later mark.
    KeepUpTo(gptr());
    kept_.clear();
    marked_ = false;
    return QuoteText(text);
}

PlaceKeepingBuffer::int_type PlaceKeepingBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Both calls must come before sgetn overwrites the chunk, because they still read the old
    // characters.
    CountUpTo(egptr());
    KeepUpTo(egptr());
    takenBeforeChunk_ += static_cast<std::uint64_t>(egptr() - eback());
    const std::streamsize got = source_ == nullptr ? 0 : source_->sgetn(chunk_, kChunk);
    const std::size_t size = got > 0 ? static_cast<std::size_t>(got) : 0;
    // At the end of input this leaves an empty area, so repeated calls add nothing to the count or
    // the place.
    setg(chunk_, chunk_, chunk_ + size);
    counted_ = chunk_;
    markInChunk_ = chunk_;
    if (size == 0) return traits_type::eof();
    return traits_type::to_int_type(chunk_[0]);
}

namespace {

constexpr const char* kSpecialFile = "is not a regular file (a device, a pipe or a socket)";

}  // namespace

std::string SpecialFileReason(const std::string& path) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    // A failed status query also returns empty, leaving the error to whoever opens the path.
    if (code || !std::filesystem::exists(status) || std::filesystem::is_directory(status) ||
        std::filesystem::is_regular_file(status))
        return {};
    return kSpecialFile;
}

std::string UnreadableFileReason(const std::string& path) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code || !std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a folder, not a file";
    // Tested before fopen, since opening a pipe can block.
    if (!std::filesystem::is_regular_file(status)) return kSpecialFile;
    // Permissions are tested by actually opening the file, and errno then supplies the system's
    // reason.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string("cannot be read (") + std::strerror(errno) + ")";
    std::fclose(file);
    return {};
}

}  // namespace gyracal
