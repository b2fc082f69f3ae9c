#ifndef GYRACAL_TOOLS_SCAN_RECORDS_H
#define GYRACAL_TOOLS_SCAN_RECORDS_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli_constants.h"

namespace gyracal::cli {

// One raw scan record as it lies in the file (little-endian, 12856 bytes).
struct ScanRecordBytes {
    std::array<unsigned char, kScanRecordBytes> bytes{};
};

// Reads the fields of a raw record without assuming its alignment: rotation float[9] at 0,
// translation float[3] at 36, points (x, y, z, unused) float[4] × 800 at 48, pointCount at 12848.
class ScanRecordView {
public:
    explicit ScanRecordView(const ScanRecordBytes& record) : data_(record.bytes.data()) {}

    // Pose values 0..8 are the rotation row by row, 9..11 the translation.
    float PoseValue(int i) const { return FloatAt(static_cast<std::size_t>(i) * 4); }
    std::uint32_t PointCount() const {
        std::uint32_t value;
        std::memcpy(&value, data_ + kPointCountOffset, sizeof value);
        return value;
    }
    // The number of points a reader may take: the count, at most the 800 the record holds.
    int UsablePointCount() const {
        const std::uint32_t count = PointCount();
        return count > static_cast<std::uint32_t>(kScanPointCapacity) ? kScanPointCapacity : static_cast<int>(count);
    }
    std::array<float, 3> Point(int p) const {
        const std::size_t at = kPointsOffset + static_cast<std::size_t>(p) * kPointBytes;
        return {FloatAt(at), FloatAt(at + 4), FloatAt(at + 8)};
    }
    // The pose as a row-major 4×4 matrix in doubles.
    std::array<double, 16> Pose() const {
        std::array<double, 16> m{};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[4 * r + c] = PoseValue(3 * r + c);
            m[4 * r + 3] = PoseValue(9 + r);
        }
        m[15] = 1.0;
        return m;
    }

private:
    static constexpr std::size_t kPointsOffset = 48;
    static constexpr std::size_t kPointBytes = 16;
    static constexpr std::size_t kPointCountOffset = 12848;

    float FloatAt(std::size_t offset) const {
        float value;
        std::memcpy(&value, data_ + offset, sizeof value);
        return value;
    }

    const unsigned char* data_;
};

// The points of the sample grid of one scan file (every 15th record, every 25th point), each with
// the pose of its record: what the calibration visits.
struct GridSample {
    std::array<double, 16> pose{};
    std::array<double, 3> point{};
};
// False when the file cannot be read.
bool ReadScanGrid(const std::string& path, std::vector<GridSample>* samples);

}  // namespace gyracal::cli

#endif
