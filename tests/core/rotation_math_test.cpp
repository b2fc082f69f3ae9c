// The rotation algebra under the multi-file refinement's analytic Jacobian, against finite
// differences and closed forms.

#include "core/rotation_math.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/vector_math.h"

namespace {

using namespace gyracal;

void Apply(const double R[9], const double v[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = R[3 * r] * v[0] + R[3 * r + 1] * v[1] + R[3 * r + 2] * v[2];
}

TEST(RotationMath, ExponentialMatchesTheAxisAngleFormAndIsExactAtZero) {
    const double zero[3] = {0.0, 0.0, 0.0};
    double R[9];
    RotationOfVector(zero, R);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(R[k], (k % 4 == 0) ? 1.0 : 0.0);

    for (double angle : {1e-7, 1e-4, 0.3, 2.5}) {
        const double v[3] = {0.0, 0.0, angle};
        RotationOfVector(v, R);
        EXPECT_NEAR(R[0], std::cos(angle), 1e-15);
        EXPECT_NEAR(R[3], std::sin(angle), 1e-15);
        const double none[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        EXPECT_NEAR(AngleBetweenRotations(R, none), angle, 1e-14 * std::max(1.0, angle));
    }
}

// exp([v + ε])·x ≈ exp([J·ε])·exp([v])·x, checked by central differences in each direction.
TEST(RotationMath, LeftJacobianIsTheDerivativeOfTheExponential) {
    const double x[3] = {12.0, -30.0, 85.0};
    for (double scale : {1e-6, 0.05, 0.6, 2.0}) {
        const double v[3] = {0.3 * scale, -0.5 * scale, 0.8 * scale};
        double R[9], J[9], w[3];
        RotationOfVector(v, R);
        LeftJacobian(v, J);
        Apply(R, x, w);
        constexpr double h = 1e-6;
        for (int k = 0; k < 3; ++k) {
            double plus[3] = {v[0], v[1], v[2]}, minus[3] = {v[0], v[1], v[2]};
            plus[k] += h;
            minus[k] -= h;
            double Rp[9], Rm[9], wp[3], wm[3];
            RotationOfVector(plus, Rp);
            RotationOfVector(minus, Rm);
            Apply(Rp, x, wp);
            Apply(Rm, x, wm);
            // Analytic: −[w]×·J·e_k = (J·e_k) × w.
            const double a[3] = {J[k], J[3 + k], J[6 + k]};
            const double expected[3] = {a[1] * w[2] - a[2] * w[1], a[2] * w[0] - a[0] * w[2], a[0] * w[1] - a[1] * w[0]};
            for (int c = 0; c < 3; ++c) EXPECT_NEAR((wp[c] - wm[c]) / (2 * h), expected[c], 1e-6) << scale << " " << k;
        }
    }
}

// Two rotations a tiny angle apart, away from the identity. From the trace alone (its arccosine) an
// angle below about 1e-8 rad comes out as 0 or some 1e-8; with the skew part it keeps its digits
// down to the rounding of the matrix entries.
TEST(RotationMath, AngleBetweenNearbyRotationsKeepsItsDigits) {
    const double base[3] = {0.4, -1.1, 2.0};
    const Mat3 b = FromRotationVector(base);
    const Vec3 axis{0.6, 0.0, -0.8};
    for (double angle : {0.0, 1e-12, 1e-9, 1e-6, 1e-3, 1.0}) {
        const Mat3 a = AxisAngle(axis, angle) * b;
        EXPECT_NEAR(AngleBetweenRotations(a.m, b.m), angle, 2e-15 + 1e-12 * angle) << angle;
        EXPECT_NEAR(AngleBetweenRotations(b.m, a.m), angle, 2e-15 + 1e-12 * angle) << angle;
    }
}

}  // namespace
