/*
 * Prints, multiplies, inverts and compares 4×4 transforms held as 16 row-major numbers.
 * CompareTransforms builds on RigidInverse and Multiply, and RotationOf hands the rotation block
 * to JRotation. The inverse holds only for rigid transforms, with a pure rotation block and a
 * bottom row of 0, 0, 0, 1.
 */
#include "presentation/text_fit.h"
#include "presentation/matrix_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gyracal/JRotation.h"
#include "presentation/cli_constants.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {

Matrix4 IdentityMatrix4() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

AxisAngle RotationOf(const Matrix4& matrix) {
    // Skips the translation at 3, 7 and 11 and the bottom row.
    const double block[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5],
                             matrix[6], matrix[8], matrix[9], matrix[10]};
    JRotation rotation;
    rotation.SetMatrix(block);
    double angle = 0.0;
    JVector axis;
    rotation.GetAngleAxis(&angle, &axis);
    AxisAngle result;
    result.axis = {axis.x, axis.y, axis.z};
    result.angleRad = angle;
    return result;
}

std::string FormatMatrix(const Matrix4& matrix, const std::string& indent) {
    std::string text;
    for (int r = 0; r < 4; ++r) {
        text += indent;
        for (int c = 0; c < 4; ++c) text += fmt::format("{:15.10f}", matrix[4 * r + c]);
        text += '\n';
    }
    return text;
}

std::string FormatMatrixTable(const Matrix4& matrix, const std::string& indent) {
    std::string text;
    for (int r = 0; r < 4; ++r) {
        text += indent;
        for (int c = 0; c < 4; ++c) text += fmt::format(GYRACAL_CELL "{:15.10f}", matrix[4 * r + c]);
        text += '\n';
    }
    return text;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
            m[4 * r + c] = sum;
        }
    return m;
}

// Uses the transposed rotation Rᵀ and the translation −Rᵀt, so no division is needed. With no
// rotation, a shift of (1, 2, 3) gives (−1, −2, −3).
Matrix4 RigidInverse(const Matrix4& m) {
    Matrix4 inverse = IdentityMatrix4();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[4 * r + c] = m[4 * c + r];
    // Needs the transposed block from the loop above, so the order must stay.
    for (int r = 0; r < 3; ++r) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += inverse[4 * r + k] * m[4 * k + 3];
        inverse[4 * r + 3] = -sum;
    }
    return inverse;
}

TransformError CompareTransforms(const Matrix4& recovered, const Matrix4& truth) {
    const Matrix4 difference = Multiply(RigidInverse(recovered), truth);
    const double trace = difference[0] + difference[5] + difference[10];
    // A rotation's trace is 1 + 2·cos(angle): a trace of 1 gives cosine 0, hence 90°. The clamp
    // keeps rounding from making acos return NaN.
    const double cosine = std::clamp((trace - 1.0) / 2.0, -1.0, 1.0);
    TransformError error;
    error.angleDeg = std::acos(cosine) * kDegreesPerRadian;
    error.translationMm = std::sqrt(difference[3] * difference[3] + difference[7] * difference[7] +
                                    difference[11] * difference[11]);
    return error;
}

}  // namespace gyracal::cli
