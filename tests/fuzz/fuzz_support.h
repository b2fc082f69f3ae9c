#ifndef GYRACAL_TESTS_FUZZ_FUZZ_SUPPORT_H
#define GYRACAL_TESTS_FUZZ_FUZZ_SUPPORT_H

// What every fuzz target shares: a private working directory for the whole fuzzing process (the
// library reads and writes its files there) and small file helpers. The directory lives on a
// memory file system when there is one, so that a million runs do not wear a disk.

#include <cstddef>
#include <cstdint>
#include <string>

namespace gyracal::fuzz {

// Creates a fresh directory and makes it the working directory; it is removed with everything in
// it when the process exits normally.
void EnterScratchDirectory();

// Replaces `path` with exactly these bytes; false when it cannot be written.
bool WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size);

// Removes the plane-data file the last basic intake wrote, so that the numbered files do not pile
// up over millions of runs.
void RemoveLastPlaneDataFile();

// A little-endian reader over the fuzz input that yields zeros once the input is used up.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte();
    std::uint16_t Word();
    // The next `count` bytes (fewer at the end); advances past them.
    std::string Take(std::size_t count);
    std::size_t Remaining() const { return size_ - offset_; }
    const std::uint8_t* Position() const { return data_ + offset_; }
    void Skip(std::size_t count);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

}  // namespace gyracal::fuzz

#endif
