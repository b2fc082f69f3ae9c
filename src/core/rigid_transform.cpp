/*
 * Tests sixteen row-major numbers rule by rule and returns a phrase for the first one broken, or
 * an empty string. Finiteness comes first because a NaN would pass the later tolerance
 * comparisons, which are false for it.
 */
#include "core/rigid_transform.h"

#include <cmath>

#include "core/text_format.h"

namespace gyracal {

std::string RigidTransformProblem(const Matrix4& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[static_cast<std::size_t>(i)])) return FormatText("element %d is not a finite number", i + 1);
    if (m[12] != 0.0 || m[13] != 0.0 || m[14] != 0.0 || m[15] != 1.0) return "its last row is not 0 0 0 1";
    for (int r = 0; r < 3; ++r) {
        for (int c = r; c < 3; ++c) {
            // Dot product of columns r and c; the products are symmetric, so c starts at r. A
            // uniform scale of 1.00001 gives about 1.00002 on the diagonal, 2e-5 off and so
            // refused.
            double dot = 0.0;
            for (int k = 0; k < 3; ++k) dot += m[static_cast<std::size_t>(4 * k + r)] * m[static_cast<std::size_t>(4 * k + c)];
            if (std::fabs(dot - (r == c ? 1.0 : 0.0)) > kRotationTolerance)
                return "its rotation part is not orthonormal (a scale or a shear, not a rotation)";
        }
    }
    // Orthonormal columns leave a determinant close to +1 or -1, so its sign alone decides.
    const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                       m[2] * (m[4] * m[9] - m[5] * m[8]);
    if (det < 0.0) return "its rotation part is a reflection (determinant -1), not a rotation";
    for (int r = 0; r < 3; ++r)
        if (std::fabs(m[static_cast<std::size_t>(4 * r + 3)]) > kLargestTranslationMm)
            return FormatText("its translation (%.3g mm) is beyond any accessory's (1 km)", m[static_cast<std::size_t>(4 * r + 3)]);
    return "";
}

}  // namespace gyracal
