#ifndef GYRACAL_CORE_INPUT_TEXT_H
#define GYRACAL_CORE_INPUT_TEXT_H

// What the text readers of the input files share: the place of a character for messages, a
// quotation of the text where a reader stopped, and why a file cannot be read.

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

namespace gyracal {

// 1-based line and column of a character; columns count bytes, and only '\n' ends a line.
struct TextPlace {
    long long line = 1;
    long long column = 1;
};

// "line L, column C".
std::string DescribePlace(const TextPlace& place);

// White space as the C locale has it: what stream extraction and scanf skip.
bool IsTextSpace(int c);

// At most kQuotedLength bytes of `text` ("..." after a longer one), control bytes written as \xNN
// so that a message stays one printable line.
std::string QuoteText(const std::string& text);
constexpr std::size_t kQuotedLength = 24;

// Hands on the characters of another stream buffer unchanged and knows the place of the next one.
// The readers run their usual extractions on a stream over it, so the characters a run parses and
// those a diagnosis describes are the same ones; the places come for free. Counting is done lazily
// over the characters already handed on, so it costs one pass over what the reader consumed.
class PlaceKeepingBuffer final : public std::streambuf {
public:
    explicit PlaceKeepingBuffer(std::streambuf* source);
    PlaceKeepingBuffer(const PlaceKeepingBuffer&) = delete;
    PlaceKeepingBuffer& operator=(const PlaceKeepingBuffer&) = delete;

    // The place of the next character to be handed on.
    TextPlace Place();
    // Characters handed on so far.
    std::uint64_t Taken() const;

    // Remembers the characters handed on from here, for Quote().
    void Mark();
    // The text from the mark up to the next white space (taking the characters not yet handed on),
    // as QuoteText gives it. Meant for the place where reading ends: it consumes input.
    std::string QuoteFromMark();

protected:
    int_type underflow() override;

private:
    static constexpr std::size_t kChunk = 4096;
    static constexpr std::size_t kKeptLimit = kQuotedLength + 1;  // enough to tell "..." is due

    void CountUpTo(const char* end);
    void KeepUpTo(const char* end);

    std::streambuf* source_;
    char chunk_[kChunk];
    const char* counted_;
    TextPlace place_;
    std::uint64_t takenBeforeChunk_ = 0;
    bool marked_ = false;
    const char* markInChunk_;
    std::string kept_;
};

// What `in >> std::ws` does, without its look-up of the stream's character classes on every call
// (a dynamic cast each time, which the readers would pay once per field): skips the white space
// IsTextSpace names, sets eofbit at the end (badbit when the buffer cannot read), and on a stream
// that is not good only sets failbit.
void SkipTextSpace(std::istream& in);

// Why `path` cannot be read as a file: "no such file", "is a folder, not a file", "cannot be read
// (<system reason>)"; empty when it can.
std::string UnreadableFileReason(const std::string& path);

// Why `path` must not be opened at all: it names a device, a pipe or a socket, whose opening or
// reading can block or never end. Empty for a regular file, a folder or nothing there (opening
// those fails or succeeds by itself).
std::string SpecialFileReason(const std::string& path);

}  // namespace gyracal

#endif
