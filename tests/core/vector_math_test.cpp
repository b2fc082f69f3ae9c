// The value-type geometry of the simulators: products, matrix layout, and rotations at the cases
// where closed forms go wrong (zero, half a turn, tiny angles), checked against the refinement's
// series form and against properties every rotation has.

#include "core/vector_math.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/math_constants.h"
#include "core/rotation_math.h"

namespace {

using namespace gyracal;

void ExpectNear(const Vec3& got, const Vec3& expected, double tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

void ExpectNear(const Mat3& got, const double* expected, double tolerance) {
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(got.m[k], expected[k], tolerance) << "element " << k;
}

double Determinant(const Mat3& r) {
    const Vec3 c0{r.m[0], r.m[3], r.m[6]}, c1{r.m[1], r.m[4], r.m[7]}, c2{r.m[2], r.m[5], r.m[8]};
    return Dot(c0, Cross(c1, c2));
}

const Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

TEST(VectorMath, ProductsFollowTheRightHandRule) {
    ExpectNear(Cross(kX, kY), kZ, 0.0);
    ExpectNear(Cross(kY, kZ), kX, 0.0);
    ExpectNear(Cross(kZ, kX), kY, 0.0);

    const Vec3 a{1.5, -2.0, 0.25}, b{-0.5, 4.0, 3.0};
    const Vec3 c = Cross(a, b);
    EXPECT_NEAR(Dot(c, a), 0.0, 1e-14);
    EXPECT_NEAR(Dot(c, b), 0.0, 1e-14);
    ExpectNear(Cross(b, a), -c, 0.0);
    // Lagrange's identity: |a × b|² = |a|²|b|² − (a·b)².
    EXPECT_NEAR(Dot(c, c), Dot(a, a) * Dot(b, b) - Dot(a, b) * Dot(a, b), 1e-12);
    ExpectNear(a + b - b, a, 1e-15);
    ExpectNear(2.0 * a, a * 2.0, 0.0);

    const Vec3 n = Normalized(b);
    EXPECT_NEAR(Dot(n, n), 1.0, 1e-15);
    ExpectNear(Cross(n, b), Vec3{}, 1e-15);
    EXPECT_GT(Dot(n, b), 0.0);
}

TEST(VectorMath, MatricesActAsTheLinearMapsOfTheirColumns) {
    const Vec3 a{1, 2, 3}, b{-4, 5, 0.5}, c{0.25, -1, 2};
    const Mat3 m = FromColumns(a, b, c);
    ExpectNear(m * kX, a, 0.0);
    ExpectNear(m * kY, b, 0.0);
    ExpectNear(m * kZ, c, 0.0);
    // The transpose's columns are the rows: its product with v is the three dot products.
    const Vec3 v{0.5, -1.5, 2.0};
    ExpectNear(Transposed(m) * v, Vec3{Dot(a, v), Dot(b, v), Dot(c, v)}, 1e-15);

    const Mat3 n = FromColumns(c, a, b);
    ExpectNear((m * n) * v, m * (n * v), 1e-13);
    ExpectNear(m * Mat3::Identity(), m.m, 0.0);
    ExpectNear(Mat3::Identity() * m, m.m, 0.0);

    // The 4×4 carries p to R·p + t and keeps the last row.
    double t4[16];
    StoreTransform(m, v, t4);
    const Vec3 p{3, -2, 1};
    const Vec3 moved{t4[0] * p.x + t4[1] * p.y + t4[2] * p.z + t4[3], t4[4] * p.x + t4[5] * p.y + t4[6] * p.z + t4[7],
                     t4[8] * p.x + t4[9] * p.y + t4[10] * p.z + t4[11]};
    ExpectNear(moved, m * p + v, 1e-14);
    EXPECT_EQ(t4[12], 0.0);
    EXPECT_EQ(t4[13], 0.0);
    EXPECT_EQ(t4[14], 0.0);
    EXPECT_EQ(t4[15], 1.0);
}

// Every case: a proper rotation that leaves its axis alone, turns by |r| (the angle read back
// through AngleBetweenRotations), and equals the refinement's series form of the same vector.
TEST(VectorMath, RotationVectorsAtTheHardCases) {
    const double s = 1.0 / std::sqrt(2.0);
    struct Case {
        const char* name;
        double r[3];
    };
    const Case cases[] = {
        {"zero", {0.0, 0.0, 0.0}},
        {"1e-12 rad about a skew axis", {1e-12, 2e-12, -3e-12}},
        {"1e-8 rad about x", {1e-8, 0.0, 0.0}},
        {"at the series limit about y", {0.0, 1e-4, 0.0}},
        {"0.3 rad about a skew axis", {0.1, -0.1, 0.2 * std::sqrt(7.0) / 2.0}},
        {"pi about x", {kPi, 0.0, 0.0}},
        {"pi about a diagonal", {kPi * s, kPi * s, 0.0}},
        {"just short of pi about z", {0.0, 0.0, kPi - 1e-9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat3 r = FromRotationVector(c.r);
        const double angle = std::sqrt(c.r[0] * c.r[0] + c.r[1] * c.r[1] + c.r[2] * c.r[2]);

        ExpectNear(r * Transposed(r), Mat3::Identity().m, 1e-15);
        EXPECT_NEAR(Determinant(r), 1.0, 1e-15);
        const Vec3 axis{c.r[0], c.r[1], c.r[2]};
        ExpectNear(r * axis, axis, 1e-15);

        double series[9];
        RotationOfVector(c.r, series);
        ExpectNear(r, series, 1e-15);
        EXPECT_NEAR(AngleBetweenRotations(r.m, Mat3::Identity().m), angle, 1e-15 + 1e-12 * angle);
    }

    // Zero is the identity exactly, not merely nearly.
    const double zero[3] = {0.0, 0.0, 0.0};
    ExpectNear(FromRotationVector(zero), Mat3::Identity().m, 0.0);
    // Half a turn about a unit axis k is 2·k·kᵀ − I.
    const double halfTurn[3] = {kPi * s, kPi * s, 0.0};
    const double expected[9] = {0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, -1.0};
    ExpectNear(FromRotationVector(halfTurn), expected, 1e-15);
}

TEST(VectorMath, AxisAngleComposesLikeTheRotationVector) {
    ExpectNear(AxisAngle(kZ, kPi / 2) * kX, kY, 1e-16);  // right-handed
    struct Case {
        const char* name;
        Vec3 axis;
        double first, second;
    };
    const Case cases[] = {
        {"two quarter turns make half a turn", {0, 0, 1}, kPi / 2, kPi / 2},
        {"a turn and its undoing", {1, -2, 0.5}, 0.7, -0.7},
        {"tiny steps", {0.3, 0.4, -1.2}, 1e-9, 2e-9},
        {"past half a turn", {2, 1, 1}, 2.0, 1.5},
        {"an axis not of unit length", {0, 3, 0}, 0.25, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat3 composed = AxisAngle(c.axis, c.first) * AxisAngle(c.axis, c.second);
        const Vec3 r = (c.first + c.second) * Normalized(c.axis);
        const double vector[3] = {r.x, r.y, r.z};
        ExpectNear(composed, FromRotationVector(vector).m, 1e-15);
        // The axis need not be of unit length.
        ExpectNear(AxisAngle(2.5 * c.axis, c.first), AxisAngle(Normalized(c.axis), c.first).m, 1e-15);
    }
}

}  // namespace
