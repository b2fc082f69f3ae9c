// The scan file reader on arbitrary bytes, both ways it reads: a regular file of known size, whose
// unvisited records it seeks over, and a stream of unknown size read record by record.
//
// The scan file reader with its diagnosis must keep exactly what the intake keeps, whether it reads
// the visited records only or every record.
//
// Input: one byte of options (bit 0: stream; bits 1-5: the content is repeated 1 + n times, so that
// files long enough for the record step come from short inputs), then the file content.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/data_files.h"
#include "multifile/multifile_constants.h"
#include "multifile/scan_file_reader.h"

namespace {

constexpr const char* kScanName = "scan.bin";
constexpr std::uint8_t kStreamBit = 0x01;
constexpr int kCopiesShift = 1;
constexpr std::uint8_t kCopiesMask = 0x1f;

// What the grid keeps must agree with what the file holds.
void CheckRecords(const FileRecords& file, std::size_t bytes) {
    const std::size_t complete = bytes / gyracal::kScanRecordBytes;
    if (file.recordCount != complete) __builtin_trap();
    const std::size_t visited = (complete + gyracal::kRecordStep - 1) / gyracal::kRecordStep;
    if (file.records.size() != visited) __builtin_trap();
    constexpr std::uint32_t kMostPoints =
        (kScanPointsPerRecord + gyracal::kSampleStep - 1) / gyracal::kSampleStep;
    std::size_t next = 0;
    for (const GridRecord& record : file.records) {
        if (record.pointCount > kMostPoints || record.firstPoint != next) __builtin_trap();
        next += record.pointCount;
    }
    if (next != file.points.size()) __builtin_trap();
}

// memcmp may not be given the null data of an empty vector.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool SameRecords(const FileRecords& a, const FileRecords& b) {
    return a.recordCount == b.recordCount && SameBytes(a.records, b.records) && SameBytes(a.points, b.points);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gyracal::fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gyracal::fuzz::ByteReader input(data, size);
    const std::uint8_t options = input.Byte();
    const std::string piece = input.Take(input.Remaining());
    std::string content;
    for (int copy = 0, copies = 1 + ((options >> kCopiesShift) & kCopiesMask); copy < copies; ++copy) content += piece;

    const bool stream = (options & kStreamBit) != 0;
    const std::string path = stream ? std::string() : kScanName;
    if (!stream &&
        !gyracal::fuzz::WriteBytes(path, reinterpret_cast<const std::uint8_t*>(content.data()), content.size())) {
        __builtin_trap();
    }
    auto open = [&]() -> std::FILE* {
        // Unknown size: the reader has no path to ask.
        std::FILE* file = !stream             ? std::fopen(path.c_str(), "rb")
                          : content.empty()   ? std::tmpfile()
                                              : fmemopen(content.data(), content.size(), "rb");
        if (file == nullptr) __builtin_trap();
        return file;
    };
    std::FILE* file = open();
    const FileRecords records = gyracal::ReadScanRecords(file, path);
    std::fclose(file);
    CheckRecords(records, content.size());

    for (bool everyRecord : {false, true}) {
        gyracal::ScanFile report;
        file = open();
        const FileRecords checked = gyracal::ReadScanFileRecords(file, path, {everyRecord}, &report);
        std::fclose(file);
        if (!SameRecords(records, checked) || report.records != records.recordCount) __builtin_trap();
        if (report.grid_samples != records.points.size()) __builtin_trap();
    }
    return 0;
}
