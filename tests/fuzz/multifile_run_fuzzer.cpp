// A whole multi-file calibration through the exported function on tiny fuzzed files, in the scratch
// working directory, and the same calibration through the engine, which must agree with it.
//
// Input:
//   byte 0     options: bit 0 tolerances given (element 0 from byte 1 as mm / 4), bit 1 a second
//              file pair whose files do not exist, bit 2 the starting matrix from the input
//              (16 doubles) instead of the identity
//   byte 1     tolerance
//   [128 bytes starting matrix, with bit 2]
//   2 bytes    length n of the plane file (little-endian), then n bytes of plane file
//   the rest   the scan file in compact form: chunks of 48 bytes of pose, 4 bytes of pointCount,
//              1 byte m (taken modulo 33) and m × 12 bytes of points. Chunk j becomes record 15·j
//              of a sparse scan file (the records between are zeros), its points land on the grid
//              positions 0, 25, 50, …; a last incomplete chunk becomes a trailing piece.
// Real records are 12856 bytes, so without the compact form no input of useful size would hold one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "gyracal/gyracal.h"
#include "gyracal/multifile.h"
#include "core/rigid_transform.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/multifile_constants.h"

namespace {

constexpr std::uint8_t kToleranceBit = 0x01;
constexpr std::uint8_t kMissingPairBit = 0x02;
constexpr std::uint8_t kMatrixBit = 0x04;
constexpr double kToleranceUnitMm = 0.25;
constexpr std::size_t kPoseBytes = 48;
constexpr std::size_t kPointBytes = 12;
constexpr std::size_t kMostGridPoints = 33;
constexpr std::size_t kMostChunks = 8;
constexpr const char* kScanName = "scan.bin";
constexpr const char* kPlaneName = "plane.txt";
constexpr const char* kMissingScan = "missing.bin";
constexpr const char* kMissingPlane = "missing.txt";

void Name(char (&field)[2048], const char* name) {
    std::memset(field, 0, sizeof(field));
    std::strcpy(field, name);
}

// Writes the compact scan part as a sparse scan file.
bool WriteScanFile(gyracal::fuzz::ByteReader& input) {
    const int fd = ::open(kScanName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    off_t end = 0;
    bool ok = true;
    for (std::size_t chunk = 0; chunk < kMostChunks && input.Remaining() > 0 && ok; ++chunk) {
        const off_t offset = static_cast<off_t>(chunk * gyracal::kRecordStep * gyracal::kScanRecordBytes);
        const std::size_t available = input.Remaining();
        ScanRecord record{};
        const std::string pose = input.Take(kPoseBytes);
        std::memcpy(&record, pose.data(), pose.size());
        const std::string count = input.Take(sizeof(record.pointCount));
        std::memcpy(&record.pointCount, count.data(), count.size());
        const std::size_t points = input.Byte() % kMostGridPoints;
        for (std::size_t k = 0; k < points; ++k) {
            const std::string point = input.Take(kPointBytes);
            const std::size_t index = std::min<std::size_t>(k * gyracal::kSampleStep, kScanPointsPerRecord - 1);
            std::memcpy(&record.points[index], point.data(), point.size());
        }
        const std::size_t used = available - input.Remaining();
        const bool complete = used == kPoseBytes + sizeof(record.pointCount) + 1 + points * kPointBytes;
        // An incomplete last chunk stays a piece shorter than a record.
        const std::size_t bytes = complete ? gyracal::kScanRecordBytes : used;
        ok = ::pwrite(fd, &record, bytes, offset) == static_cast<ssize_t>(bytes);
        end = offset + static_cast<off_t>(bytes);
    }
    ok = ok && ::ftruncate(fd, end) == 0;
    return ::close(fd) == 0 && ok;
}

// The engine on the same files tells what the exported call told: whether it completed, the result
// code it set (or that it set none) and the refined matrix.
void CompareWithTheEngine(const double (&start)[16], int count, bool withTolerance, double tolerance,
                          bool completed, TROVA_CALIB_RESULT before, TROVA_CALIB_RESULT code,
                          const double (&matrix)[16]) {
    gyracal::MultiFileOptions options;
    options.files = {{kScanName, kPlaneName}};
    if (count == 2) options.files.push_back({kMissingScan, kMissingPlane});
    std::copy(start, start + 16, options.start.begin());
    if (withTolerance) options.tolerance_mm = tolerance;
    options.file_spreads = withTolerance;
    const gyracal::MultiFileRun run = gyracal::RunMultiFile(options);
    if (!run.ok() || run.completed != completed) __builtin_trap();
    if (run.result_set ? static_cast<int>(run.result) != static_cast<int>(code) : code != before) __builtin_trap();
    if (run.refined && std::memcmp(run.matrix.data(), matrix, sizeof(matrix)) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gyracal::fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gyracal::fuzz::ByteReader input(data, size);
    const std::uint8_t options = input.Byte();
    const double tolerance = input.Byte() * kToleranceUnitMm;
    double tolerances[2] = {tolerance, 0.0};

    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (options & kMatrixBit) {
        const std::string bytes = input.Take(sizeof(matrix));
        std::memcpy(matrix, bytes.data(), bytes.size());
    }
    double start[16];
    std::memcpy(start, matrix, sizeof(matrix));

    const std::string plane = input.Take(input.Word());
    if (!gyracal::fuzz::WriteBytes(kPlaneName, reinterpret_cast<const std::uint8_t*>(plane.data()), plane.size()) ||
        !WriteScanFile(input)) {
        __builtin_trap();
    }

    data_file_description files[2];
    Name(files[0].scanFileName, kScanName);
    Name(files[0].planeFileName, kPlaneName);
    Name(files[1].scanFileName, kMissingScan);
    Name(files[1].planeFileName, kMissingPlane);
    const int count = (options & kMissingPairBit) ? 2 : 1;

    const TROVA_CALIB_RESULT before = fnGyraCalibResult();
    const bool completed =
        fnGyraCalibrationPro(files, count, 0, matrix, (options & kToleranceBit) ? tolerances : nullptr);
    const TROVA_CALIB_RESULT code = fnGyraCalibResult();

    if (completed) {
        if (code != TROVA_CALIB_NEW_MATRIX_OK && code != TROVA_CALIB_FAILED) __builtin_trap();
    } else {
        // Stopped early: the code is the failure's or was left as it was; the caller's matrix
        // changes only after the refinement has written it, which a failure then reports as 3.
        if (code != TROVA_CALIB_FAILED && code != before) __builtin_trap();
        if (std::memcmp(matrix, start, sizeof(matrix)) != 0 && code != TROVA_CALIB_FAILED) __builtin_trap();
    }
    // A start that is no rigid transform (not finite, scaled, sheared) is refused by the engine's
    // options, with the reason; only rigid ones compare.
    gyracal::Matrix4 asGiven;
    std::copy(start, start + 16, asGiven.begin());
    if (!gyracal::RigidTransformProblem(asGiven).empty()) {
        gyracal::MultiFileOptions options;
        options.files = {{kScanName, kPlaneName}};
        options.start = asGiven;
        std::string why;
        if (options.IsValid(&why) || why.find("start matrix") == std::string::npos) __builtin_trap();
    } else {
        CompareWithTheEngine(start, count, (options & kToleranceBit) != 0, tolerance, completed, before, code, matrix);
    }
    return 0;
}
