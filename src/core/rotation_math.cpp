/*
 * Converts rotation vectors to matrices and Jacobians, and measures the angle between two
 * rotations. RotationOfVector and LeftJacobian differ only in two coefficients, taken from a
 * closed form or a series depending on the angle; IdentityPlusSkewTerms then assembles either
 * matrix. The last two functions move a rotation between the 3×3 and 4×4 layouts.
 */
#include "core/rotation_math.h"

#include <cmath>

namespace gyracal {

namespace {

// Below this angle (rad) the closed forms lose digits to cancellation; their Taylor series are
// exact to double precision there.
constexpr double kSeriesAngle = 1e-4;

// S times a vector u is the cross product v × u.
void Skew(const double v[3], double S[9]) {
    S[0] = 0.0;   S[1] = -v[2]; S[2] = v[1];
    S[3] = v[2];  S[4] = 0.0;   S[5] = -v[0];
    S[6] = -v[1]; S[7] = v[0];  S[8] = 0.0;
}

// I + a·[v]× + b·[v]×², the shape of both the exponential and its Jacobian.
void IdentityPlusSkewTerms(const double v[3], double a, double b, double M[9]) {
    double S[9], S2[9];
    Skew(v, S);
    Multiply3(S, S, S2);
    for (int k = 0; k < 9; ++k) M[k] = a * S[k] + b * S2[k];
    M[0] += 1.0;
    M[4] += 1.0;
    M[8] += 1.0;
}

}  // namespace

void Multiply3(const double A[9], const double B[9], double C[9]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // C is written while A and B are still being read, which is why it may not share their
            // storage.
            C[3 * r + c] = A[3 * r] * B[c] + A[3 * r + 1] * B[3 + c] + A[3 * r + 2] * B[6 + c];
        }
    }
}

void RotationOfVector(const double v[3], double R[9]) {
    const double theta2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double theta = std::sqrt(theta2);
    double a, b;
    if (theta < kSeriesAngle) {
        // The first two terms of sin θ/θ and (1 − cos θ)/θ². The first term dropped from `a` is
        // θ⁴/120, under 1e-18 here, and θ = 0 involves no division.
        a = 1.0 - theta2 / 6.0;
        b = 0.5 - theta2 / 24.0;
    } else {
        a = std::sin(theta) / theta;
        b = (1.0 - std::cos(theta)) / theta2;
    }
    IdentityPlusSkewTerms(v, a, b, R);
}

void LeftJacobian(const double v[3], double J[9]) {
    const double theta2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double theta = std::sqrt(theta2);
    double a, b;
    if (theta < kSeriesAngle) {
        // `a` is the coefficient called `b` in RotationOfVector; the new `b` is the series of (θ −
        // sin θ)/θ³, which starts at 1/6.
        a = 0.5 - theta2 / 24.0;
        b = 1.0 / 6.0 - theta2 / 120.0;
    } else {
        a = (1.0 - std::cos(theta)) / theta2;
        b = (theta - std::sin(theta)) / (theta2 * theta);
    }
    IdentityPlusSkewTerms(v, a, b, J);
}

double AngleBetweenRotations(const double A[9], const double B[9]) {
    // D = A·Bᵀ; its angle from the skew part (sine) and the trace (cosine) together.
    double D[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            D[3 * r + c] = A[3 * r] * B[3 * c] + A[3 * r + 1] * B[3 * c + 1] + A[3 * r + 2] * B[3 * c + 2];
        }
    }
    // Each difference is 2·sin θ times one axis component, and the trace is 1 + 2·cos θ; hence the
    // two halvings below.
    const double sx = D[7] - D[5];
    const double sy = D[2] - D[6];
    const double sz = D[3] - D[1];
    const double sine = 0.5 * std::sqrt(sx * sx + sy * sy + sz * sz);
    const double cosine = 0.5 * (D[0] + D[4] + D[8] - 1.0);
    // At 1e-9 rad the cosine rounds to 1 and an arccosine would give 0, while the sine still
    // carries the angle. The result lies between 0 and π, and a cosine rounded slightly past 1
    // does no harm.
    return std::atan2(sine, cosine);
}

void RotationBlock(const double matrix[16], double R[9]) {
    for (int r = 0; r < 3; ++r) {
        // Column 3, the translation, is left out.
        for (int c = 0; c < 3; ++c) R[3 * r + c] = matrix[4 * r + c];
    }
}

void ComposeTransform(const double R[9], const double t[3], double matrix[16]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) matrix[4 * r + c] = R[3 * r + c];
        matrix[4 * r + 3] = t[r];
    }
    matrix[12] = 0.0;
    matrix[13] = 0.0;
    matrix[14] = 0.0;
    matrix[15] = 1.0;
}

}  // namespace gyracal
