/*
 * Implements a vector of three doubles whose plain operators return new values, while Assign, the
 * compound operators and Normalize change the object and return it for chaining. Only Normalize
 * guards against a zero length.
 */
#include "gyracal/JVector.h"

#include <cmath>

JVector::JVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

JVector::JVector(const JVector& v) : x(v.x), y(v.y), z(v.z) {}

JVector& JVector::operator=(const JVector& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
}

JVector& JVector::Assign(double x_, double y_, double z_) {
    x = x_;
    y = y_;
    z = z_;
    return *this;
}

const JVector JVector::operator+() const { return *this; }
const JVector JVector::operator-() const { return JVector(-x, -y, -z); }
const JVector JVector::operator+(const JVector& v) const { return JVector(x + v.x, y + v.y, z + v.z); }
const JVector JVector::operator-(const JVector& v) const { return JVector(x - v.x, y - v.y, z - v.z); }
const JVector JVector::operator*(double s) const { return JVector(x * s, y * s, z * s); }
// Divides without a check, so a zero s gives infinities or NaN; callers test the length first
// where it can be zero.
const JVector JVector::operator/(double s) const { return JVector(x / s, y / s, z / s); }

JVector& JVector::operator+=(const JVector& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

JVector& JVector::operator-=(const JVector& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

JVector& JVector::operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

JVector& JVector::operator/=(double s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

// Returns a reference, so elements can be assigned. Any index other than 0 or 1 yields z.
double& JVector::operator[](int i) {
    if (i == 0) return x;
    if (i == 1) return y;
    return z;
}

JVector& JVector::Normalize() {
    const double length = GetLength();
    // A zero vector has no direction and stays as it is instead of turning into NaN.
    if (length != 0.0) {
        x /= length;
        y /= length;
        z /= length;
    }
    return *this;
}

double JVector::GetLength() const { return std::sqrt(x * x + y * y + z * z); }

double JVector::DotProduct(const JVector& v) const { return x * v.x + y * v.y + z * v.z; }

// Right-handed, so order matters: X × Y gives (0, 0, 1), and Y × X gives (0, 0, −1).
const JVector JVector::CrossProduct(const JVector& v) const {
    return JVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}
