/*
 * Gathers the used samples of a calibration context into flat arrays once, then computes one
 * point-to-plane distance per sample as often as asked. The constructor does the selecting and
 * copying, so the context is not needed afterwards. Each record keeps its pose and a range of the
 * shared point list, and Run walks files, records and points in that same order, filling a buffer
 * already sized to fit.
 */
#include "floor_kernel.h"

#include <algorithm>
#include <cmath>

#include "multifile/rotation_conversions.h"

namespace gyracal::bench {

namespace {

constexpr int kSide = 4;

// Row-major M times a column vector. The rows are written while in is still being read, so in and
// out must be different arrays.
void Multiply(const double M[16], const double in[4], double out[4]) {
    for (int r = 0; r < kSide; ++r) {
        const double* row = M + kSide * r;
        out[r] = row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3] * in[3];
    }
}

}  // namespace

FloorKernel::FloorKernel(const MultiFileCalibration& context) {
    const std::vector<int>& kept = context.keptSamples;
    const bool selection = !kept.empty();
    // Counts grid points across all files and records, skipped ones included, because keptSamples
    // holds such running numbers.
    long long sample = 0;
    std::size_t cursor = 0;
    for (std::size_t f = 0; f < context.fileRecords.size() && f < context.filePlanes.size(); ++f) {
        File file{};
        for (int i = 0; i < 3; ++i) {
            file.normal[i] = context.filePlanes[f].normal[i];
            file.centroid[i] = context.filePlanes[f].centroid[i];
        }
        const FileRecords& records = context.fileRecords[f];
        for (const GridRecord& grid : records.records) {
            Record record{};
            const float* r = grid.rotation;
            const float* t = grid.translation;
            const double pose[16] = {r[0], r[1], r[2], t[0], r[3], r[4], r[5], t[1],
                                     r[6], r[7], r[8], t[2], 0.0,  0.0,  0.0,  1.0};
            std::copy(pose, pose + 16, record.pose);
            record.firstPoint = points_.size();
            for (std::uint32_t s = 0; s < grid.pointCount; ++s, ++sample) {
                if (selection) {
                    // Needs keptSamples in ascending order. With {1, 4}, sample 0 is passed over,
                    // 1 is taken and moves the cursor, 2 and 3 are passed over and 4 is taken. The
                    // cursor then stays on the last entry, which no later number equals, so the
                    // index remains in range.
                    if (sample != kept[cursor]) continue;
                    if (cursor + 1 < kept.size()) ++cursor;
                }
                points_.push_back(records.points[grid.firstPoint + s]);
            }
            record.pointCount = points_.size() - record.firstPoint;
            if (record.pointCount > 0) file.records.push_back(record);
        }
        files_.push_back(file);
    }
    distances_.resize(points_.size());
}

double FloorKernel::Run(const std::vector<double>& parameters) {
    const double r[3] = {parameters[0], parameters[1], parameters[2]};
    double R[9];
    RotationMatrixFromVector(r, R);
    const double T[16] = {R[0], R[1], R[2], parameters[3], R[3], R[4], R[5], parameters[4],
                          R[6], R[7], R[8], parameters[5], 0.0,  0.0,  0.0,  1.0};
    double* out = distances_.data();
    for (const File& file : files_) {
        const double* n = file.normal;
        const double* c = file.centroid;
        for (const Record& record : file.records) {
            const GridPoint* p = points_.data() + record.firstPoint;
            for (std::size_t s = 0; s < record.pointCount; ++s) {
                const double x[4] = {p[s].x, p[s].y, p[s].z, 1.0};
                double body[4], q[4];
                Multiply(T, x, body);
                Multiply(record.pose, body, q);
                *out++ = std::fabs(n[0] * (q[0] - c[0]) + n[1] * (q[1] - c[1]) + n[2] * (q[2] - c[2]));
            }
        }
    }
    return distances_.empty() ? 0.0 : distances_.back();
}

}  // namespace gyracal::bench
