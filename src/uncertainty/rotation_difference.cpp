/*
 * Forms the relative rotation of two row-major 4 × 4 matrices and converts it into a rotation
 * vector.
 */
#include "uncertainty/rotation_difference.h"

#include <algorithm>
#include <cmath>

namespace gyracal::uncertainty {

void LeftRotationDifference(const Matrix4& a, const Matrix4& b, double vector[3]) {
    double D[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            D[3 * r + c] = b[4 * r] * a[4 * c] + b[4 * r + 1] * a[4 * c + 1] + b[4 * r + 2] * a[4 * c + 2];
        }
    }
    // The antisymmetric part of D is the axis times the sine of the angle.
    const double s[3] = {0.5 * (D[7] - D[5]), 0.5 * (D[2] - D[6]), 0.5 * (D[3] - D[1])};
    const double sine = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    const double cosine = std::clamp(0.5 * (D[0] + D[4] + D[8] - 1.0), -1.0, 1.0);
    // Using both sine and cosine keeps small angles accurate, where an arccosine near 1 would lose
    // digits.
    const double angle = std::atan2(sine, cosine);
    // angle / sin(angle) → 1 for small angles; calibrations compared are close to each other.
    const double scale = sine > 1e-300 ? angle / sine : 1.0;
    for (int k = 0; k < 3; ++k) vector[k] = scale * s[k];
}

}  // namespace gyracal::uncertainty
