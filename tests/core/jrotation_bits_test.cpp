// JRotation's trigonometric cases to the last bit: the numbers the Linux library gives, which the
// DLL must give too (this file also runs against the shared library, see tests/CMakeLists.txt). The
// expected bits are the correctly rounded values (computed to 300 bits), except where glibc's acos
// is one unit in the last place off, marked: there the Linux library's bit is the reference. The
// cases are the ones where a different maths library departs from glibc: cos(π/2) (x87's fcos keeps
// only 68 bits of π), sin(π), cos after a long argument reduction, acos at 0.8125.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/JRotation.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCosHalfPi = 0x1.1a62633145c07p-54;  // cos(π/2) for the double nearest π/2
constexpr double kSinPi = 0x1.1a62633145c07p-53;      // sin(π) for the double nearest π

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

::testing::AssertionResult SameBits(const char* actualText, const char* expectedText, double actual,
                                    double expected) {
    if (Bits(actual) == Bits(expected)) return ::testing::AssertionSuccess();
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, " is %.17g (bits %016llx), not %.17g (bits %016llx)", actual,
                  static_cast<unsigned long long>(Bits(actual)), expected,
                  static_cast<unsigned long long>(Bits(expected)));
    return ::testing::AssertionFailure() << actualText << buffer << " = " << expectedText;
}

#define EXPECT_BITS(actual, expected) EXPECT_PRED_FORMAT2(SameBits, actual, expected)

struct Quaternion {
    double w, x, y, z;
};

void ExpectQuaternionBits(const JRotation& r, const Quaternion& q) {
    EXPECT_BITS(r.w, q.w);
    EXPECT_BITS(r.x, q.x);
    EXPECT_BITS(r.y, q.y);
    EXPECT_BITS(r.z, q.z);
}

TEST(JRotationBits, SetAngleAxisGivesTheLinuxLibrarysBits) {
    struct Case {
        const char* name;
        double angle;
        JVector axis;
        Quaternion expected;
    };
    const double h = 0x1.6a09e667f3bcdp-1;   // cos(π/4)
    const double hs = 0x1.6a09e667f3bccp-1;  // sin(π/4), a unit below: the double π/4 lies below π/4
    const std::vector<Case> cases = {
        {"pi about x", kPi, JVector(1, 0, 0), {kCosHalfPi, 1, 0, 0}},
        {"pi about -y, axis normalised first", kPi, JVector(0, -3, 0), {kCosHalfPi, 0, -1, 0}},
        {"pi about z", kPi, JVector(0, 0, 2), {kCosHalfPi, 0, 0, 1}},
        {"full turn", 2 * kPi, JVector(0, 0, 1), {-1, 0, 0, kSinPi}},
        {"quarter turn about x", kPi / 2, JVector(1, 0, 0), {h, hs, 0, 0}},
        {"three quarters about x", 3 * kPi / 2, JVector(1, 0, 0), {-hs, h, 0, 0}},
        {"tiny angle", 1e-8, JVector(0, 1, 0), {1, 0, 0x1.5798ee2308c3ap-28, 0}},
        {"100 rad", 100.0, JVector(0, 1, 0), {0x1.ee1006fc3fcfap-1, -0.0, -0x1.0cabfe5fcdfc8p-2, -0.0}},
        {"1e5 rad: a long argument reduction", 1e5, JVector(0, 0, 1),
         {-0x1.24e6a56dfd385p-6, -0.0, -0.0, -0x1.ffeb0da2bbf4dp-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JRotation r;
        r.SetAngleAxis(c.angle, c.axis);
        ExpectQuaternionBits(r, c.expected);
    }
}

TEST(JRotationBits, GetAngleAxisGivesTheLinuxLibrarysBits) {
    struct Case {
        double w;
        double angle;  // 2·acos(w)
    };
    const std::vector<Case> cases = {
        {0.5, 0x1.0c152382d7366p+1},
        {kCosHalfPi, 0x1.921fb54442d18p+1},  // π itself
        {0x1.6a09e667f3bcdp-1, 0x1.921fb54442d18p+0},  // π/2 itself
        {0.1, 0x1.787b22ce3f590p+1},
        {0.4375, 0x1.1e33eb72bed71p+1},
        {0.665, 0x1.afc558afce360p+0},
        {0.8125, 0x1.3ea71520cf3d4p+0},  // glibc: one unit above the correctly rounded ...cf3d3p+0
        {0.99, 0x1.21df72882bfd8p-2},
        {0.999999, 0x1.72ba46065af16p-9},
        {-0.4, 0x1.fb78e047dfba5p+1},
        {-0.999999, 0x1.91f15dfb82062p+2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("w = " + std::to_string(c.w));
        // Only the vector part's direction matters for the axis; any non-zero one will do.
        const double e[4] = {c.w, 0.0, 0.0, 0.25};
        double angle = -1;
        JVector axis;
        JRotation(e).GetAngleAxis(&angle, &axis);
        EXPECT_BITS(angle, c.angle);
        EXPECT_BITS(axis.z, 1.0);
    }
}

// What a host does with those numbers: the half turn's matrix carries cos(π/2) into its
// off-diagonal, a half turn read back is π to the bit, and a quarter turn doubled is the half turn.
TEST(JRotationBits, HalfTurnsRoundTripToTheBit) {
    JRotation halfX;
    halfX.SetAngleAxis(kPi, JVector(1, 0, 0));
    double m[9];
    halfX.GetMatrix(m);
    const double expected[9] = {1, 0, 0, 0, -1, -kSinPi, 0, kSinPi, -1};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE("element " + std::to_string(k));
        EXPECT_BITS(m[k], expected[k]);
    }

    double angle = -1;
    JVector axis;
    halfX.GetAngleAxis(&angle, &axis);
    EXPECT_BITS(angle, kPi);
    EXPECT_BITS(axis.x, 1.0);

    const JRotation quarterZ(kPi / 2, JVector(0, 0, 1));
    ExpectQuaternionBits(quarterZ * 2.0, {kCosHalfPi, 0, 0, 1});
}

}  // namespace
