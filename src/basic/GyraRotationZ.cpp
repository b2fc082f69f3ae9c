// The model is internal although its interface is exported: this file emits its virtual table and
// type information, which are not to be exported (gyracal/export.h says why this is needed).
#define GYRACAL_INTERNAL_DERIVED_CLASSES
#include "basic/GyraRotationZ.h"

#include <cmath>

#include "gyracal/JRotation.h"
#include "gyracal/JVector.h"

// The three analytic forms keep their grouping as written: results are compared digit by digit.

double GyraRotationZ::EvaluateByRotation(const RotationSample* sample) {
    if (sample == nullptr) return 0.0;
    JRotation rotation;
    rotation.SetAngleAxis(sample->angle, JVector(0.0, 0.0, 1.0));
    double m[9];
    rotation.GetMatrix(m);
    const double x = sample->vector.x;
    const double y = sample->vector.y;
    const double z = sample->vector.z;
    const JVector turned(m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
                         m[6] * x + m[7] * y + m[8] * z);
    const JVector reference(sample->reference.x, sample->reference.y, sample->reference.z);
    return reference.DotProduct(turned);
}

double GyraRotationZ::Evaluate(const RotationSample* sample) {
    const double c = std::cos(sample->angle);
    const double s = std::sin(sample->angle);
    const double x = sample->vector.x;
    const double y = sample->vector.y;
    const double z = sample->vector.z;
    return (x * c - y * s) * sample->reference.x + (x * s + y * c) * sample->reference.y +
           z * sample->reference.z;
}

// The z term of Evaluate does not change with the angle and drops out here. With vector (1, 0, 0),
// reference (0, 1, 0) and angle 0, the value is 0 and the slope is 1.
double GyraRotationZ::EvaluateDerivative(const RotationSample* sample) {
    const double c = std::cos(sample->angle);
    const double s = std::sin(sample->angle);
    const double x = sample->vector.x;
    const double y = sample->vector.y;
    return (x * c - y * s) * sample->reference.y - (x * s + y * c) * sample->reference.x;
}

// Equals the x and y terms of Evaluate with their sign turned.
double GyraRotationZ::EvaluateSecondDerivative(const RotationSample* sample) {
    const double c = std::cos(sample->angle);
    const double s = std::sin(sample->angle);
    const double x = sample->vector.x;
    const double y = sample->vector.y;
    return (y * s - x * c) * sample->reference.x - (x * s + y * c) * sample->reference.y;
}
