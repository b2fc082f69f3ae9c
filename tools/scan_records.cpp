/*
 * Thins a raw scan file to a grid of points, each paired with its record's pose, reading record by
 * record into one reused buffer.
 */
#include "scan_records.h"

#include <fstream>
#include <memory>

namespace gyracal::cli {

bool ReadScanGrid(const std::string& path, std::vector<GridSample>* samples) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    samples->clear();
    auto record = std::make_unique<ScanRecordBytes>();
    for (long long index = 0;; ++index) {
        in.read(reinterpret_cast<char*>(record->bytes.data()), kScanRecordBytes);
        // A short read ends the loop, so a trailing partial record is dropped and an empty file
        // gives true with no samples.
        if (in.gcount() < kScanRecordBytes) break;
        if (index % kRecordStep != 0) continue;
        const ScanRecordView view(*record);
        const auto pose = view.Pose();
        for (int p = 0; p < view.UsablePointCount(); p += kSampleStep) {
            const auto point = view.Point(p);
            samples->push_back({pose, {point[0], point[1], point[2]}});
        }
    }
    return true;
}

}  // namespace gyracal::cli
