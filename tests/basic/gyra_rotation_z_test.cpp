/*
 * Tests the rotation model about Z, whose value is the dot product of the reference with the
 * vector turned by the angle. With A = x·rx + y·ry and B = x·ry − y·rx this is A·cos + B·sin +
 * z·rz, from which both derivatives follow. One test uses angles with results known by hand; the
 * other compares the methods with each other on random samples.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "basic/GyraRotationZ.h"

namespace {

RotationSample Sample(double angle, double x, double y, double z, double rx, double ry, double rz) {
    RotationSample s;
    s.angle = angle;
    s.vector.x = x;
    s.vector.y = y;
    s.vector.z = z;
    s.reference.x = rx;
    s.reference.y = ry;
    s.reference.z = rz;
    return s;
}

TEST(GyraRotationZ, ValuesAndDerivatives) {
    const double halfPi = std::acos(0.0);
    struct Case {
        const char* name;
        RotationSample sample;
        double g, slope, curvature;
    };
    // In the half turn A is 3 and B is -1, so the value is -3 + 3 = 0, the slope is -B = 1 and the
    // curvature is A = 3.
    const Case cases[] = {
        // At angle 0: the dot product, x·ry − y·rx and −(x·rx + y·ry).
        {"angle 0", Sample(0.0, 0.3, -0.4, 0.5, 0.2, 0.7, -0.1), 0.3 * 0.2 + -0.4 * 0.7 + 0.5 * -0.1,
         0.3 * 0.7 - -0.4 * 0.2, -(0.3 * 0.2 + -0.4 * 0.7)},
        {"vector along the axis", Sample(0.8, 0.0, 0.0, 1.0, 0.3, 0.4, 0.6), 0.6, 0.0, 0.0},
        {"quarter turn of X onto Y", Sample(halfPi, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0), 1.0, 0.0, -1.0},
        {"half turn", Sample(2.0 * halfPi, 1.0, 2.0, 3.0, 1.0, 1.0, 1.0), -1.0 - 2.0 + 3.0, -1.0 + 2.0, 1.0 + 2.0},
    };
    GyraRotationZ model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(model.Evaluate(&c.sample), c.g, 1e-15);
        EXPECT_NEAR(model.EvaluateDerivative(&c.sample), c.slope, 1e-15);
        EXPECT_NEAR(model.EvaluateSecondDerivative(&c.sample), c.curvature, 1e-15);
    }
}

TEST(GyraRotationZ, DerivativesMatchTheValueAndTheRotationClass) {
    GyraRotationZ model;
    GyraRotationInterface& asInterface = model;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // The error of a central difference grows with h squared, here about 1e-10, while rounding
    // adds about 1e-16 / h = 1e-11. Both stay below the tolerance of 1e-9; a much smaller h would
    // let rounding dominate.
    constexpr double h = 1e-5;
    for (int trial = 0; trial < 50; ++trial) {
        const RotationSample s =
            Sample(3.0 * value(random), value(random), value(random), value(random), value(random), value(random),
                   value(random));
        RotationSample before = s;
        RotationSample after = s;
        before.angle -= h;
        after.angle += h;
        const double g = asInterface.Evaluate(&s);
        EXPECT_NEAR(asInterface.EvaluateByRotation(&s), g, 1e-14);
        EXPECT_NEAR(asInterface.EvaluateDerivative(&s), (model.Evaluate(&after) - model.Evaluate(&before)) / (2 * h),
                    1e-9);
        EXPECT_NEAR(asInterface.EvaluateSecondDerivative(&s),
                    (model.EvaluateDerivative(&after) - model.EvaluateDerivative(&before)) / (2 * h), 1e-9);
    }
    // A null sample must give 0 and not be dereferenced.
    EXPECT_EQ(asInterface.EvaluateByRotation(nullptr), 0.0);
}

}  // namespace
