#ifndef GYRACAL_JVECTOR_H
#define GYRACAL_JVECTOR_H

#include "gyracal/export.h"

// A three-vector of doubles: every point, direction and normal of the basic calibration.
// Plain value: no heap storage, copied by value; a default-constructed vector is (0, 0, 0).
class GYRACAL_API JVector {
public:
    double x;
    double y;
    double z;

    JVector(double x = 0, double y = 0, double z = 0);
    JVector(const JVector& v);
    JVector& operator=(const JVector& v);
    JVector& Assign(double x, double y, double z);

    const JVector operator+() const;
    const JVector operator-() const;
    const JVector operator+(const JVector& v) const;
    const JVector operator-(const JVector& v) const;
    const JVector operator*(double s) const;
    const JVector operator/(double s) const;  // no check of s: 0 gives inf or nan
    JVector& operator+=(const JVector& v);
    JVector& operator-=(const JVector& v);
    JVector& operator*=(double s);
    JVector& operator/=(double s);            // no check of s

    // 0 is x, 1 is y, every other index is z.
    double& operator[](int i);

    // Divides by the length unless it is zero; a zero vector stays as it is.
    JVector& Normalize();
    double GetLength() const;
    double DotProduct(const JVector& v) const;
    const JVector CrossProduct(const JVector& v) const;
};

#endif
