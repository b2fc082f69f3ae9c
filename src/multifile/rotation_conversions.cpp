/*
 * Converts poses between 4×4 matrices and a six-number vector: a rotation vector in radians, then
 * a translation. ParametersFromMatrix passes the upper-left block through ConvertRotation, which
 * picks the direction from the shape of its input; BuildTransform goes the other way with
 * RotationMatrixFromVector. NEWMAT elements count from 1, while the plain double arrays count from
 * 0 and are row-major, so the index shifts matter.
 */
#include "multifile/rotation_conversions.h"

#include <algorithm>
#include <cmath>

#include <newmat/newmatap.h>

#include "multifile/multifile_constants.h"

namespace gyracal {

namespace {

bool HasShape(const NEWMAT::Matrix& m, int rows, int columns) { return m.Nrows() == rows && m.Ncols() == columns; }

// Rotation matrix to rotation vector through the nearest orthogonal matrix of M.
void VectorFromMatrix(const NEWMAT::Matrix& M, double r[3]) {
    NEWMAT::DiagonalMatrix D;
    NEWMAT::Matrix U, V;
    // M = U·D·Vᵀ, so leaving out D removes scale and shear, and the formulas below work on a
    // matrix with orthonormal columns.
    NEWMAT::SVD(M, D, U, V);
    const NEWMAT::Matrix R = U * V.t();

    // For a rotation by θ this is 2·sin θ times the unit axis, which is why dividing by 2s further
    // down leaves the axis alone. A quarter turn about z gives a = (0, 0, 2), s = 1, c = 0 and r =
    // (0, 0, π/2).
    const double a[3] = {R(3, 2) - R(2, 3), R(1, 3) - R(3, 1), R(2, 1) - R(1, 2)};
    const double s = std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * kQuarter);
    // Rounding can push the cosine just past ±1, where acos would return NaN.
    const double c = std::clamp((R(1, 1) + R(2, 2) + R(3, 3) - 1.0) * kHalf, -1.0, 1.0);
    const double theta = std::acos(c);

    if (s >= kSmallSine) {
        for (int i = 0; i < 3; ++i) r[i] = a[i] * theta / (2.0 * s);
        return;
    }
    // The sine is small near no turn and near a half turn alike; a positive cosine means no turn.
    if (c > 0.0) {
        r[0] = r[1] = r[2] = 0.0;
        return;
    }
    // Near a half turn the antisymmetric part vanishes; the axis comes from the diagonal, its signs
    // from the off-diagonal elements.
    double x = std::sqrt(std::max(0.0, (R(1, 1) + 1.0) * kHalf));
    double y = std::sqrt(std::max(0.0, (R(2, 2) + 1.0) * kHalf));
    double z = std::sqrt(std::max(0.0, (R(3, 3) + 1.0) * kHalf));
    if (R(1, 2) < 0.0) y = -y;
    if (R(1, 3) < 0.0) z = -z;
    // With x smallest, R(1,2) and R(1,3) are near zero and their signs say little, so R(2,3),
    // about 2yz, settles the relative sign. For the axis (0, 0.71, −0.71), y and z arrive both
    // positive, R(2,3) is −1, and z is flipped.
    if (std::fabs(x) < std::fabs(y) && std::fabs(x) < std::fabs(z) && ((R(2, 3) > 0.0) != (y * z > 0.0))) z = -z;
    const double length = std::sqrt(x * x + y * y + z * z);
    r[0] = x * theta / length;
    r[1] = y * theta / length;
    r[2] = z * theta / length;
}

void StoreVector(const double r[3], NEWMAT::Matrix& output) {
    // Filling the first three stored elements serves a 3×1 and a 1×3 output alike.
    NEWMAT::Real* store = output.Store();
    for (int i = 0; i < 3; ++i) store[i] = r[i];
}

}  // namespace

void RotationMatrixFromVector(const double r[3], double R[9]) {
    const double theta = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // Below this angle the division by theta would be unreliable or 0/0.
    if (theta < kZeroAngle) {
        const double identity[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
        std::copy(identity, identity + 9, R);
        return;
    }
    const double k[3] = {r[0] / theta, r[1] / theta, r[2] / theta};
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double t = 1.0 - c;
    // R = c·I + (1 − c)·k·kᵀ + s·[k]×
    const double cross[9] = {0.0, -k[2], k[1], k[2], 0.0, -k[0], -k[1], k[0], 0.0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double diagonal = i == j ? c : 0.0;
            R[3 * i + j] = diagonal + t * k[i] * k[j] + s * cross[3 * i + j];
        }
}

bool ConvertRotation(const NEWMAT::Matrix& input, NEWMAT::Matrix& output, const RunObserver& observer) {
    if (HasShape(input, 3, 1)) {
        if (!HasShape(output, 3, 3)) {
            observer.Write("Output matrix must be 3x3, or 3x1 matrix\n");
            return false;
        }
        const double r[3] = {input(1, 1), input(2, 1), input(3, 1)};
        double R[9];
        RotationMatrixFromVector(r, R);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) output(i + 1, j + 1) = R[3 * i + j];
        return true;
    }
    if (HasShape(input, 3, 3)) {
        if (!HasShape(output, 3, 1) && !HasShape(output, 1, 3)) {
            observer.Write("Output matrix must be 1x3 or 3x1\n");
            return false;
        }
        double r[3];
        VectorFromMatrix(input, r);
        StoreVector(r, output);
        return true;
    }
    if (input.Ncols() == 1) {
        observer.Write("Input matrix must be 3x1 or 3x3\n");
        return false;
    }
    observer.Write("Input/output matrix must be 3x1 or 3x3\n");
    return false;
}

bool ParametersFromMatrix(const NEWMAT::Matrix& T, std::vector<double>& parameters) {
    if (!HasShape(T, 4, 4)) return false;
    const NEWMAT::Matrix rotation = T.SubMatrix(1, 3, 1, 3);
    NEWMAT::Matrix vector(3, 1);
    vector = 0.0;
    // A 3×3 block into a 3×1 vector: the shapes always fit, so there is nothing to be told.
    ConvertRotation(rotation, vector, SilentObserver());
    parameters.assign({vector(1, 1), vector(2, 1), vector(3, 1), T(1, 4), T(2, 4), T(3, 4)});
    return true;
}

bool SetParametersFromMatrix(MultiFileCalibration& context, const NEWMAT::Matrix& T) {
    return ParametersFromMatrix(T, context.parameters);
}

NEWMAT::Matrix BuildTransform(const MultiFileCalibration& context) {
    // The context must already hold six parameters; the size is not checked here.
    const std::vector<double>& p = context.parameters;
    const double r[3] = {p[0], p[1], p[2]};
    double R[9];
    RotationMatrixFromVector(r, R);
    NEWMAT::Matrix T(4, 4);
    T = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) T(i + 1, j + 1) = R[3 * i + j];
        T(i + 1, 4) = p[3 + i];
    }
    T(4, 4) = 1.0;
    return T;
}

}  // namespace gyracal
