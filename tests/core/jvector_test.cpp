/*
 * Checks JVector's operators, products, indexing and normalisation on small hand-computed values,
 * including the zero vector and division by zero.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "gyracal/JVector.h"

namespace {

void ExpectVector(const JVector& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

TEST(JVector, ArithmeticAndProducts) {
    const JVector a(1, 2, 3), b(-4, 5, 0.5);
    ExpectVector(JVector(), 0, 0, 0);
    ExpectVector(a + b, -3, 7, 3.5);
    ExpectVector(a - b, 5, -3, 2.5);
    ExpectVector(-a, -1, -2, -3);
    ExpectVector(+a, 1, 2, 3);
    ExpectVector(a * 2.0, 2, 4, 6);
    ExpectVector(a / 2.0, 0.5, 1, 1.5);
    EXPECT_DOUBLE_EQ(a.DotProduct(b), -4 + 10 + 1.5);
    ExpectVector(JVector(1, 0, 0).CrossProduct(JVector(0, 1, 0)), 0, 0, 1);
    ExpectVector(a.CrossProduct(b), 2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4);

    JVector c(a);
    c += b;
    c -= a;
    // Adding b and subtracting a again leaves b; scaling by 2 and then by 1/4 below gives b / 2.
    ExpectVector(c, -4, 5, 0.5);
    c *= 2.0;
    c /= 4.0;
    ExpectVector(c, -2, 2.5, 0.25);
    ExpectVector(c.Assign(7, 8, 9), 7, 8, 9);
}

TEST(JVector, IndexOutsideZeroAndOneMeansZ) {
    JVector v(1, 2, 3);
    // Comparing addresses shows that indexing yields the member itself, not a copy, and that 5 and
    // -1 stay inside the object.
    EXPECT_EQ(&v[0], &v.x);
    EXPECT_EQ(&v[1], &v.y);
    EXPECT_EQ(&v[2], &v.z);
    EXPECT_EQ(&v[5], &v.z);
    EXPECT_EQ(&v[-1], &v.z);
}

TEST(JVector, NormalizeLeavesZeroVectorAlone) {
    JVector zero;
    // Dividing by the zero length would turn the components into NaN.
    zero.Normalize();
    ExpectVector(zero, 0, 0, 0);
    JVector v(0, 3, 4);
    EXPECT_DOUBLE_EQ(v.GetLength(), 5.0);
    ExpectVector(v.Normalize(), 0, 0.6, 0.8);
}

TEST(JVector, DivisionByZeroFollowsFloatingPointRules) {
    // 1/0 and -1/0 give infinities of matching sign, and 0/0 gives NaN; nothing traps or is
    // replaced.
    const JVector v = JVector(1, -1, 0) / 0.0;
    EXPECT_TRUE(std::isinf(v.x) && v.x > 0);
    EXPECT_TRUE(std::isinf(v.y) && v.y < 0);
    EXPECT_TRUE(std::isnan(v.z));
}

}  // namespace
