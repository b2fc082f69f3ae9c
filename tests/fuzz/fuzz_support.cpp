/*
 * Gives a fuzzing process its own working directory and the helpers that write input files and
 * split the fuzz bytes. EnterScratchDirectory has to run before files are written by relative
 * name; it registers the removal of the directory at exit.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "basic/plane_data_file.h"

namespace gyracal::fuzz {

namespace fs = std::filesystem;

namespace {

std::string& ScratchPath() {
    // First used before atexit is called, so the string is destroyed only after the exit handler
    // has read it.
    static std::string path;
    return path;
}

void RemoveScratchDirectory() {
    std::error_code ignored;
    // Leaves the directory before deleting it. The error_code overloads keep file system errors
    // from throwing inside an exit handler.
    fs::current_path(fs::temp_directory_path(ignored), ignored);
    fs::remove_all(ScratchPath(), ignored);
}

std::string ScratchParent() {
    if (const char* chosen = std::getenv("GYRACAL_FUZZ_SCRATCH")) return chosen;
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path().string();
}

}  // namespace

void EnterScratchDirectory() {
#ifdef GYRACAL_FUZZ_IN_TEST
    // Replayed by the test suite, whose test already stands in a scratch directory of its own.
    return;
#endif
    if (!ScratchPath().empty()) return;
    std::string pattern = ScratchParent() + "/gyracal-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("gyracal fuzz: cannot create a scratch directory");
        std::abort();
    }
    ScratchPath() = pattern;
    fs::current_path(pattern);
    std::atexit(RemoveScratchDirectory);
}

bool WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Buffered bytes may reach the file only in fclose, so its failure counts too; it comes first
    // so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

void RemoveLastPlaneDataFile() {
    const int last = NextPlaneDataFileNumber() - 1;
    if (last >= 0) std::remove(PlaneDataFileName(last).c_str());
}

std::uint8_t ByteReader::Byte() { return offset_ < size_ ? data_[offset_++] : 0; }

std::uint16_t ByteReader::Word() {
    // Reading the low byte in its own statement fixes the order: 0x34, 0x12 gives 0x1234.
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
}

std::string ByteReader::Take(std::size_t count) {
    const std::size_t n = std::min(count, Remaining());
    std::string bytes(reinterpret_cast<const char*>(data_ + offset_), n);
    offset_ += n;
    return bytes;
}

void ByteReader::Skip(std::size_t count) { offset_ += std::min(count, Remaining()); }

}  // namespace gyracal::fuzz
