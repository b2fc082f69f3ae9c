#ifndef GYRACAL_TOOLS_PRESENTATION_MATRIX_FORMS_H
#define GYRACAL_TOOLS_PRESENTATION_MATRIX_FORMS_H

// The other ways calibration engineers write a rigid transform: a unit quaternion, Euler angles
// with their convention named, axis and angle, and the inverse (tracker → accessory).

#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "presentation/matrix_text.h"

namespace gyracal::cli {

struct MatrixForms {
    // w, x, y, z with w ≥ 0 (the rotation of the upper-left 3×3 block).
    std::array<double, 4> quaternion{1.0, 0.0, 0.0, 0.0};
    // R = Rz(yaw) · Ry(pitch) · Rx(roll): rotations about the fixed x, then y, then z axes (equally:
    // intrinsic z, y′, x″), in degrees; pitch in [−90°, 90°].
    double rollDeg = 0.0, pitchDeg = 0.0, yawDeg = 0.0;
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    double angleDeg = 0.0;
    std::array<double, 3> translationMm{};
    Matrix4 inverse{};
};

MatrixForms FormsOf(const Matrix4& matrix);

// Several lines, each form named with its convention and the frames it maps.
std::string FormatMatrixForms(const MatrixForms& forms, const std::string& from, const std::string& to,
                              const std::string& indent);
nlohmann::json MatrixFormsJson(const MatrixForms& forms, const std::string& from, const std::string& to);

}  // namespace gyracal::cli

#endif
