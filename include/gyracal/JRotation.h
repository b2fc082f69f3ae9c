#ifndef GYRACAL_JROTATION_H
#define GYRACAL_JROTATION_H

#include "gyracal/export.h"
#include "gyracal/JVector.h"

// A rotation held as a quaternion (w, x, y, z), scalar first. It acts actively: v' = R·v.
//
// Invariant: none is enforced. SetEuler takes its values as they are and SetAngleAxis with a zero
// axis gives (cos(a/2), 0, 0, 0); only Normalize() makes the quaternion a unit one. The matrix
// forms (SetMatrix, GetMatrix) are 3×3, nine doubles in row order.
class GYRACAL_API JRotation {
public:
    double w;
    double x;
    double y;
    double z;

    JRotation();                                   // identity (1, 0, 0, 0)
    JRotation(const JRotation& r);
    JRotation(const double* euler);                // w, x, y, z from euler[0..3]; implicit
    JRotation(double angle, const JVector& axis);  // as SetAngleAxis
    JRotation& operator=(const JRotation& r);

    // Angle in radians; the axis is normalised first unless it is zero.
    void SetAngleAxis(double angle, const JVector& axis);
    void SetEuler(const double* euler);
    // From a 3×3 row-order matrix; the result has w >= 0 and is not renormalised.
    void SetMatrix(const double* m);
    // Angle in [0, 2π]; a zero vector part gives angle 0 and axis (0, 0, 1).
    void GetAngleAxis(double* angle, JVector* axis) const;
    void GetEuler(double* euler) const;
    void GetMatrix(double* m) const;

    const JRotation operator*(const JRotation& r) const;  // Hamilton product: r first, then this
    const JVector operator*(const JVector& v) const;      // R·v
    const JRotation operator*(double s) const;            // same axis, s times the angle
    JRotation& operator*=(const JRotation& r);
    JRotation& operator*=(double s);

    // Keeps w (clamped to [-1, 1]) and rescales the vector part to unit norm overall.
    JRotation& Normalize();
    // Negates the vector part: the inverse of a unit quaternion only.
    JRotation& Inverse();
    // this <- r ⊗ this: r applied after this rotation.
    JRotation& RotateThis(const JRotation& r);
    void RotateVector(const JVector& in, JVector* out) const;
};

#endif
