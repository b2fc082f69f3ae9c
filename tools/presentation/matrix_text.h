#ifndef GYRACAL_TOOLS_PRESENTATION_MATRIX_TEXT_H
#define GYRACAL_TOOLS_PRESENTATION_MATRIX_TEXT_H

#include <array>
#include <string>

namespace gyracal::cli {

using Matrix4 = std::array<double, 16>;  // row-major, element (r, c) at 4r + c

Matrix4 IdentityMatrix4();

// Rotation angle (radians) and unit axis of the upper-left 3×3 block, the way the reports derive
// them (quaternion from the matrix, then angle and axis; identity: angle 0, axis (0, 0, 1)).
struct AxisAngle {
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    double angleRad = 0.0;
};
AxisAngle RotationOf(const Matrix4& matrix);

// Four lines, one per row, fixed notation.
std::string FormatMatrix(const Matrix4& matrix, const std::string& indent);
// The same with its four numbers a row marked as a table's cells (text_fit.h), for what is printed.
std::string FormatMatrixTable(const Matrix4& matrix, const std::string& indent);

// Composition and inverse of rigid transforms, for comparing a recovered with a true transform.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
Matrix4 RigidInverse(const Matrix4& m);

// The rotation angle (degrees) and translation distance (mm) of recovered⁻¹ · truth.
struct TransformError {
    double angleDeg = 0.0;
    double translationMm = 0.0;
};
TransformError CompareTransforms(const Matrix4& recovered, const Matrix4& truth);

}  // namespace gyracal::cli

#endif
