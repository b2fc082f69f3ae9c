/*
 * Keeps a rotation as a quaternion (w, x, y, z) and converts it to and from an angle with axis,
 * four plain numbers or a row-major 3×3 matrix. Vectors are rotated through GetMatrix, and scaling
 * a rotation goes through GetAngleAxis and back. The matrix formulas hold for unit quaternions,
 * and the setters and products do not renormalise, so callers that load raw components or chain
 * many products need Normalize.
 */
#include "gyracal/JRotation.h"

#include <algorithm>
#include <cmath>

namespace {

double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

// A difference of exactly zero counts as positive.
double SignOf(double difference) { return difference >= 0.0 ? 1.0 : -1.0; }

}  // namespace

JRotation::JRotation() : w(1.0), x(0.0), y(0.0), z(0.0) {}

JRotation::JRotation(const JRotation& r) : w(r.w), x(r.x), y(r.y), z(r.z) {}

JRotation::JRotation(const double* euler) : JRotation() { SetEuler(euler); }

JRotation::JRotation(double angle, const JVector& axis) : JRotation() { SetAngleAxis(angle, axis); }

JRotation& JRotation::operator=(const JRotation& r) {
    w = r.w;
    x = r.x;
    y = r.y;
    z = r.z;
    return *this;
}

// The quaternion holds half the angle: 90° about Z gives w = z = 0.7071. The axis may have any
// length because a copy is scaled to unit length; a zero axis skips the division, which would give
// NaN.
void JRotation::SetAngleAxis(double angle, const JVector& axis) {
    JVector unit(axis);
    const double length = unit.GetLength();
    if (length != 0.0) unit = unit / length;
    const double s = std::sin(angle * 0.5);
    x = s * unit.x;
    y = s * unit.y;
    z = s * unit.z;
    w = std::cos(angle * 0.5);
}

// Takes four quaternion components in the order w, x, y, z, not three angles, and stores them
// without normalising.
void JRotation::SetEuler(const double* euler) {
    w = euler[0];
    x = euler[1];
    y = euler[2];
    z = euler[3];
}

// Inverts GetMatrix: the trace gives w², and each diagonal element then gives one more square. For
// 90° about Z, W = (0 + 0 + 1 + 1) / 4 = 0.5 and Z = 1 − 0.5 = 0.5. The clamps keep rounding from
// sending a negative number to sqrt.
void JRotation::SetMatrix(const double* m) {
    double W = (m[0] + m[4] + m[8] + 1.0) * 0.25;
    if (W < 0.0) W = 0.0;
    double X = (m[0] + 1.0) * 0.5 - W;
    double Y = (m[4] + 1.0) * 0.5 - W;
    double Z = (m[8] + 1.0) * 0.5 - W;
    if (X < 0.0) X = 0.0;
    if (Y < 0.0) Y = 0.0;
    if (Z < 0.0) Z = 0.0;
    w = std::sqrt(W);
    // The root loses the sign; m[7] − m[5] equals 4wx, and w is not negative here, so it carries
    // the sign of x.
    x = std::sqrt(X) * SignOf(m[7] - m[5]);
    y = std::sqrt(Y) * SignOf(m[2] - m[6]);
    z = std::sqrt(Z) * SignOf(m[3] - m[1]);
}

void JRotation::GetAngleAxis(double* angle, JVector* axis) const {
    if (x == 0.0 && y == 0.0 && z == 0.0) {
        *angle = 0.0;
        axis->Assign(0.0, 0.0, 1.0);
        return;
    }
    *angle = 2.0 * std::acos(Clamp(w, -1.0, 1.0));
    JVector v(x, y, z);
    const double length = v.GetLength();
    if (length != 0.0) v = v / length;
    *axis = v;
}

void JRotation::GetEuler(double* euler) const {
    euler[0] = w;
    euler[1] = x;
    euler[2] = y;
    euler[3] = z;
}

void JRotation::GetMatrix(double* m) const {
    // The diagonal in the form 2(w² + x²) − 1 on purpose: results are compared digit by digit.
    m[0] = 2.0 * (w * w + x * x) - 1.0;
    m[1] = 2.0 * (x * y - w * z);
    m[2] = 2.0 * (x * z + w * y);
    m[3] = 2.0 * (x * y + w * z);
    m[4] = 2.0 * (w * w + y * y) - 1.0;
    m[5] = 2.0 * (y * z - w * x);
    m[6] = 2.0 * (x * z - w * y);
    m[7] = 2.0 * (y * z + w * x);
    m[8] = 2.0 * (w * w + z * z) - 1.0;
}

// Quaternion product, where order matters: the result applies r first and then this rotation.
const JRotation JRotation::operator*(const JRotation& r) const {
    JRotation p;
    p.w = w * r.w - (x * r.x + y * r.y + z * r.z);
    p.x = w * r.x + r.w * x + (y * r.z - z * r.y);
    p.y = w * r.y + r.w * y + (z * r.x - x * r.z);
    p.z = w * r.z + r.w * z + (x * r.y - y * r.x);
    return p;
}

const JVector JRotation::operator*(const JVector& v) const {
    JVector out;
    RotateVector(v, &out);
    return out;
}

const JRotation JRotation::operator*(double s) const {
    double angle = 0.0;
    JVector axis;
    GetAngleAxis(&angle, &axis);
    // Scales the angle about an unchanged axis, so 90° times 0.5 gives 45°.
    return JRotation(angle * s, axis);
}

JRotation& JRotation::operator*=(const JRotation& r) {
    *this = *this * r;
    return *this;
}

JRotation& JRotation::operator*=(double s) {
    *this = *this * s;
    return *this;
}

JRotation& JRotation::Normalize() {
    if (x == 0.0 && y == 0.0 && z == 0.0) {
        w = 1.0;
        return *this;
    }
    w = Clamp(w, -1.0, 1.0);
    // Trusts w and fits the vector part to it: w = 0.6 with (0, 0, 3) becomes (0, 0, 0.8).
    const double vectorLength = std::sqrt(1.0 - w * w);
    double length = std::sqrt(x * x + y * y + z * z);
    // Squares of tiny components can underflow to zero although the components are not zero.
    if (length == 0.0) length = 1.0;
    x = vectorLength * (x / length);
    y = vectorLength * (y / length);
    z = vectorLength * (z / length);
    return *this;
}

// Negating the vector part is the inverse only for a unit quaternion.
JRotation& JRotation::Inverse() {
    x = -x;
    y = -y;
    z = -z;
    return *this;
}

JRotation& JRotation::RotateThis(const JRotation& r) {
    *this = r * *this;
    return *this;
}

// The input is read in full before Assign writes, so in and out may be the same vector.
void JRotation::RotateVector(const JVector& in, JVector* out) const {
    double m[9];
    GetMatrix(m);
    const double vx = in.x, vy = in.y, vz = in.z;
    out->Assign(m[0] * vx + m[1] * vy + m[2] * vz,
                m[3] * vx + m[4] * vy + m[5] * vz,
                m[6] * vx + m[7] * vy + m[8] * vz);
}
