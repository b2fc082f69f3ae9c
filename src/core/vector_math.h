#ifndef GYRACAL_CORE_VECTOR_MATH_H
#define GYRACAL_CORE_VECTOR_MATH_H

// 3-vectors and 3×3 matrices as plain-double values, for code that builds geometry (the
// simulators above all). The refinement's inner loops keep to the array forms of rotation_math.h.
//
// Everything here is inline: the simulation library links neither the shared library (whose
// internal symbols are hidden) nor its objects, and still uses these helpers. Each operation is
// written out in one fixed order, since simulated data sets are expected to come out bit for bit
// the same from the same seed.

#include <cmath>

namespace gyracal {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator*(const Vec3& a, double s) { return s * a; }

inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Not finite for the zero vector: callers that can meet one test the length first.
inline Vec3 Normalized(const Vec3& a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

// Row-major: m[3 * row + column], the layout of the 9-double matrices of rotation_math.h.
struct Mat3 {
    double m[9] = {};

    static Mat3 Identity() { return {{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}}; }
};

inline Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 c;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
        }
    }
    return c;
}
inline Vec3 operator*(const Mat3& r, const Vec3& v) {
    return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
            r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}
inline Mat3 Transposed(const Mat3& a) {
    return {{a.m[0], a.m[3], a.m[6], a.m[1], a.m[4], a.m[7], a.m[2], a.m[5], a.m[8]}};
}
inline Mat3 FromColumns(const Vec3& a, const Vec3& b, const Vec3& c) {
    return {{a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z}};
}

// Rodrigues' formula: the rotation by `angle` (rad, right-handed) about `axis`, which need not be
// of unit length but must not be zero.
inline Mat3 AxisAngle(const Vec3& axis, double angle) {
    const Vec3 k = Normalized(axis);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    return {{c + t * k.x * k.x, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y,
             t * k.y * k.x + s * k.z, c + t * k.y * k.y, t * k.y * k.z - s * k.x,
             t * k.z * k.x - s * k.y, t * k.z * k.y + s * k.x, c + t * k.z * k.z}};
}

// The rotation of a rotation vector r (axis × angle, rad) through AxisAngle; r = 0 gives the
// identity exactly. RotationOfVector (rotation_math.h) is the same rotation by its series near 0,
// for the refinement, which differentiates it there.
inline Mat3 FromRotationVector(const double r[3]) {
    const Vec3 v{r[0], r[1], r[2]};
    const double angle = std::sqrt(Dot(v, v));
    if (angle == 0.0) return Mat3::Identity();
    return AxisAngle(v, angle);
}

// [R t; 0 0 0 1] as a row-major 4×4, the form every matrix file and the interface use.
inline void StoreTransform(const Mat3& rotation, const Vec3& translation, double matrix[16]) {
    const double* r = rotation.m;
    const double rows[16] = {r[0], r[1], r[2], translation.x, r[3], r[4], r[5], translation.y,
                             r[6], r[7], r[8], translation.z, 0.0,  0.0,  0.0,  1.0};
    for (int k = 0; k < 16; ++k) matrix[k] = rows[k];
}

}  // namespace gyracal

#endif
