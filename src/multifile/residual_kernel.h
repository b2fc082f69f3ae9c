#ifndef GYRACAL_MULTIFILE_RESIDUAL_KERNEL_H
#define GYRACAL_MULTIFILE_RESIDUAL_KERNEL_H

// The arithmetic of one distance residual, shared by the residual model's one-thread loop and its
// per-file workers, so that both round every sample alike.

#include <cmath>
#include <vector>

#include "multifile/fitting_constants.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/rotation_conversions.h"

namespace gyracal::residual_kernel {

// Said for a file whose plane fit over the transformed samples gives no normal.
constexpr char kDegenerateFileMessage[] = " interesting error!\n";

// Row-major 3×4 upper part of a rigid 4×4 transformation; the last row is (0, 0, 0, 1).
struct Rigid {
    double m[12];
};

inline Rigid TransformOfParameters(const std::vector<double>& p) {
    const double r[3] = {p[0], p[1], p[2]};
    double R[9];
    RotationMatrixFromVector(r, R);
    return {{R[0], R[1], R[2], p[3], R[3], R[4], R[5], p[4], R[6], R[7], R[8], p[5]}};
}

inline Rigid PoseOfRecord(const GridRecord& record) {
    const float* r = record.rotation;
    const float* t = record.translation;
    return {{r[0], r[1], r[2], t[0], r[3], r[4], r[5], t[1], r[6], r[7], r[8], t[2]}};
}

// y = M·(x, y, z, 1)ᵀ, each row summed from its first column to its last.
inline void Apply(const Rigid& M, const double in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) {
        const double* row = M.m + 4 * i;
        out[i] = row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3];
    }
}

// The distance residual of one sample against its file's plane (normal n through c0), which the
// sample should lie `expected` mm from; `q` receives the sample in the tracker's frame.
inline double DistanceResidual(const Rigid& T, const Rigid& P, const GridPoint& point, const double n[4],
                               const double c0[4], double expected, double q[3]) {
    const double x[3] = {point.x, point.y, point.z};
    double body[3];
    Apply(T, x, body);
    Apply(P, body, q);
    const double d = std::fabs(n[0] * (q[0] - c0[0]) + n[1] * (q[1] - c0[1]) + n[2] * (q[2] - c0[2]));
    return std::fabs(d - expected);
}

}  // namespace gyracal::residual_kernel

#endif
