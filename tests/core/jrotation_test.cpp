/*
 * Checks JRotation against values worked out by hand or from closed forms, taking its state as
 * four numbers: w and a vector part x, y, z. Tables of cases cover the conversions from and to
 * angle and axis, from a matrix, and normalising. The other tests follow a rotation through a
 * matrix and back, turn vectors with it, and compose, scale and invert it. Results pass through
 * the Expect helpers, mostly with the tight tolerance, or the loose one where trigonometry adds
 * rounding.
 */
#include <cmath>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/JRotation.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTight = 1e-15;  // exact arithmetic up to the last bits
constexpr double kLoose = 1e-12;  // after trigonometry

struct Quaternion {
    double w, x, y, z;
};

// Compares component by component, so q and -q fail against each other although they are the same
// rotation; expected values therefore fix the sign too.
void ExpectQuaternion(const JRotation& r, const Quaternion& q, double tolerance) {
    EXPECT_NEAR(r.w, q.w, tolerance);
    EXPECT_NEAR(r.x, q.x, tolerance);
    EXPECT_NEAR(r.y, q.y, tolerance);
    EXPECT_NEAR(r.z, q.z, tolerance);
}

void ExpectVector(const JVector& v, double x, double y, double z, double tolerance) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// The constructor stores the four numbers unscaled, which lets the cases start from quaternions
// that are not of unit length.
JRotation FromQuaternion(const Quaternion& q) {
    const double e[4] = {q.w, q.x, q.y, q.z};
    return JRotation(e);
}

// Hosts write `JRotation r = e;` with e the four Euler parameters: the constructor is not explicit.
static_assert(std::is_convertible_v<const double*, JRotation>);

// The quaternion holds the half angle: w = cos(angle/2), and the vector part is sin(angle/2) times
// the unit axis. A zero axis has no direction, so its vector part stays zero while w is still
// cos(0.5).
TEST(JRotation, SetAngleAxisCases) {
    struct Case {
        const char* name;
        double angle;
        JVector axis;
        Quaternion expected;
    };
    const double h = std::sqrt(0.5);
    const std::vector<Case> cases = {
        {"identity", 0.0, JVector(0, 0, 1), {1, 0, 0, 0}},
        {"axis normalised first", kPi, JVector(0, 0, 2), {std::cos(kPi / 2), 0, 0, 1}},
        {"90 deg about x", kPi / 2, JVector(1, 0, 0), {h, h, 0, 0}},
        {"tiny angle", 1e-8, JVector(0, 1, 0), {std::cos(0.5e-8), 0, std::sin(0.5e-8), 0}},
        {"zero axis", 1.0, JVector(0, 0, 0), {std::cos(0.5), 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JRotation r;
        r.SetAngleAxis(c.angle, c.axis);
        ExpectQuaternion(r, c.expected, kTight);
    }
}

// The angle is 2·acos(w), so w = -h gives 2·(3π/4) = 3π/2 with the axis unflipped. Without a
// vector part there is no axis: the result is angle 0 about z, even for w = -1.
TEST(JRotation, GetAngleAxisCases) {
    struct Case {
        const char* name;
        Quaternion q;
        double angle;
        JVector axis;
    };
    const double h = std::sqrt(0.5);
    const std::vector<Case> cases = {
        {"identity", {1, 0, 0, 0}, 0.0, JVector(0, 0, 1)},
        {"full turn", {-1, 0, 0, 0}, 0.0, JVector(0, 0, 1)},
        {"90 deg about x", {h, h, 0, 0}, kPi / 2, JVector(1, 0, 0)},
        {"exactly pi about y", {0, 0, 1, 0}, kPi, JVector(0, 1, 0)},
        {"negative w keeps the axis", {-h, 0, 0, h}, 3 * kPi / 2, JVector(0, 0, 1)},
        {"w above one is clamped", {1.5, 0, 0, 1e-9}, 0.0, JVector(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so an angle left unwritten fails.
        double angle = -1;
        JVector axis;
        FromQuaternion(c.q).GetAngleAxis(&angle, &axis);
        EXPECT_NEAR(angle, c.angle, kLoose);
        ExpectVector(axis, c.axis.x, c.axis.y, c.axis.z, kLoose);
    }
}

// Matrices are row by row. In a half turn w is 0 and the off-diagonal differences vanish, so the
// axis has to come from elsewhere, such as the diagonal.
TEST(JRotation, SetMatrixCases) {
    struct Case {
        const char* name;
        double m[9];
        Quaternion expected;
    };
    const double h = std::sqrt(0.5);
    const std::vector<Case> cases = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0}},
        {"180 deg about x", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 1, 0, 0}},
        {"180 deg about z", {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {"90 deg about z", {0, -1, 0, 1, 0, 0, 0, 0, 1}, {h, 0, 0, h}},
        {"-90 deg about z gives w >= 0", {0, 1, 0, -1, 0, 0, 0, 0, 1}, {h, 0, 0, -h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JRotation r;
        r.SetMatrix(c.m);
        ExpectQuaternion(r, c.expected, kTight);
    }
}

TEST(JRotation, MatrixDiagonalInTheSquaredSumFormRoundTrips) {
    JRotation r(0.7, JVector(1, -2, 0.5));
    double m[9];
    r.GetMatrix(m);
    // Exact comparison on purpose: 1 - 2(y² + z²) is equal for a unit quaternion but can round
    // differently.
    EXPECT_EQ(m[0], 2.0 * (r.w * r.w + r.x * r.x) - 1.0);
    EXPECT_EQ(m[4], 2.0 * (r.w * r.w + r.y * r.y) - 1.0);
    EXPECT_EQ(m[8], 2.0 * (r.w * r.w + r.z * r.z) - 1.0);
    JRotation back;
    back.SetMatrix(m);
    ExpectQuaternion(back, {r.w, r.x, r.y, r.z}, kLoose);
}

TEST(JRotation, RotatesVectorsActively) {
    JRotation quarterZ(kPi / 2, JVector(0, 0, 1));
    JVector out;
    quarterZ.RotateVector(JVector(1, 0, 0), &out);
    ExpectVector(out, 0, 1, 0, kLoose);
    ExpectVector(quarterZ * JVector(0, 1, 0), -1, 0, 0, kLoose);
}

TEST(JRotation, CompositionOrder) {
    const JRotation p(kPi / 2, JVector(0, 0, 1));
    const JRotation q(kPi / 2, JVector(1, 0, 0));
    const JRotation pq = p * q;  // q first, then p
    // q takes y to z, and p about z leaves it there; the opposite order would end at -x.
    ExpectVector(pq * JVector(0, 1, 0), 0, 0, 1, kLoose);
    ExpectVector(pq * JVector(1, 0, 0), 0, 1, 0, kLoose);

    JRotation rotated(q);
    // RotateThis puts its argument on the left, whereas *= puts it on the right.
    rotated.RotateThis(p);
    ExpectQuaternion(rotated, {pq.w, pq.x, pq.y, pq.z}, kTight);

    JRotation product(p);
    product *= q;
    ExpectQuaternion(product, {pq.w, pq.x, pq.y, pq.z}, kTight);
}

// Doubling 0.6 gives an angle of 1.2, whose half angle is 0.6 again, hence cos(0.6).
TEST(JRotation, ScalingMultipliesTheAngle) {
    const JRotation r(0.6, JVector(0, 1, 0));
    ExpectQuaternion(r * 2.0, {std::cos(0.6), 0, std::sin(0.6), 0}, kLoose);
    ExpectQuaternion(JRotation() * 5.0, {1, 0, 0, 0}, kTight);
    JRotation s(r);
    s *= 0.5;
    ExpectQuaternion(s, {std::cos(0.15), 0, std::sin(0.15), 0}, kLoose);
}

// Normalize keeps w, limited to 1, and rescales only the vector part to length sqrt(1 - w²): with
// w = 0.6, a y of 3 becomes 0.8.
TEST(JRotation, NormalizeCases) {
    struct Case {
        const char* name;
        Quaternion in;
        Quaternion expected;
    };
    const std::vector<Case> cases = {
        {"zero vector part", {2, 0, 0, 0}, {1, 0, 0, 0}},
        {"w clamped to one", {2, 1, 0, 0}, {1, 0, 0, 0}},
        {"vector part rescaled", {0.6, 0, 3, 0}, {0.6, 0, 0.8, 0}},
        {"negative w kept", {-0.6, 0, 0, 0.1}, {-0.6, 0, 0, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JRotation r = FromQuaternion(c.in);
        r.Normalize();
        ExpectQuaternion(r, c.expected, kTight);
    }
}

TEST(JRotation, InverseIsTheConjugate) {
    const double parameters[4] = {2, 1, -3, 4};
    JRotation r = parameters;
    // Zero tolerance shows that neither the constructor nor Inverse rescales: only the vector
    // part's signs change.
    ExpectQuaternion(r, {2, 1, -3, 4}, 0.0);
    r.Inverse();
    ExpectQuaternion(r, {2, -1, 3, -4}, 0.0);
    double e[4];
    r.GetEuler(e);
    EXPECT_EQ(e[0], 2);
    EXPECT_EQ(e[3], -4);
}

}  // namespace
