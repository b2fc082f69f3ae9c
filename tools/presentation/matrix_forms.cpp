/*
 * Derives the quaternion, Euler angles, axis and angle, translation and inverse of a rigid 4×4
 * transform, and writes them as text or JSON. FormsOf does the computing, and the two writers only
 * lay out its result. The Euler angles come straight from the matrix, while the axis and angle
 * come from the quaternion. The upper-left 3×3 block must already be a rotation, since it is not
 * corrected here. The frame names are labels only, and are swapped for the inverse.
 */
#include "presentation/matrix_forms.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "presentation/json_output.h"

namespace gyracal::cli {

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

double R(const Matrix4& m, int r, int c) { return m[static_cast<std::size_t>(4 * r + c)]; }

// Shepperd's method: the largest of the four candidate diagonals keeps the division well away from 0.
std::array<double, 4> QuaternionOf(const Matrix4& m) {
    // The trace stands for w and the diagonal elements for x, y and z: the largest of the four
    // picks the component to compute first, and the others are divided by it.
    const double trace = R(m, 0, 0) + R(m, 1, 1) + R(m, 2, 2);
    std::array<double, 4> q{};
    if (trace >= R(m, 0, 0) && trace >= R(m, 1, 1) && trace >= R(m, 2, 2)) {
        // Here s is 4w. For the identity the trace is 3, s = 2·√4 = 4 and q = (1, 0, 0, 0). The
        // max keeps a rounding error from putting a negative number under the root.
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + trace));
        q = {0.25 * s, (R(m, 2, 1) - R(m, 1, 2)) / s, (R(m, 0, 2) - R(m, 2, 0)) / s, (R(m, 1, 0) - R(m, 0, 1)) / s};
    } else if (R(m, 0, 0) >= R(m, 1, 1) && R(m, 0, 0) >= R(m, 2, 2)) {
        // Here s is 4x. A half turn about x has the diagonal (1, −1, −1), so s = 2·√4 = 4, x = 1
        // and w = 0.
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + R(m, 0, 0) - R(m, 1, 1) - R(m, 2, 2)));
        q = {(R(m, 2, 1) - R(m, 1, 2)) / s, 0.25 * s, (R(m, 0, 1) + R(m, 1, 0)) / s, (R(m, 0, 2) + R(m, 2, 0)) / s};
    } else if (R(m, 1, 1) >= R(m, 2, 2)) {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + R(m, 1, 1) - R(m, 0, 0) - R(m, 2, 2)));
        q = {(R(m, 0, 2) - R(m, 2, 0)) / s, (R(m, 0, 1) + R(m, 1, 0)) / s, 0.25 * s, (R(m, 1, 2) + R(m, 2, 1)) / s};
    } else {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + R(m, 2, 2) - R(m, 0, 0) - R(m, 1, 1)));
        q = {(R(m, 1, 0) - R(m, 0, 1)) / s, (R(m, 0, 2) + R(m, 2, 0)) / s, (R(m, 1, 2) + R(m, 2, 1)) / s, 0.25 * s};
    }
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // q and −q are the same rotation; the sign is chosen so that w is not negative, which keeps
    // the angle in FormsOf within 0 to 180°.
    const double sign = q[0] < 0.0 ? -1.0 : 1.0;
    for (double& v : q) v = norm > 0.0 ? sign * v / norm : v;
    return q;
}

}  // namespace

MatrixForms FormsOf(const Matrix4& m) {
    MatrixForms f;
    f.quaternion = QuaternionOf(m);
    // The clamp matters because rounding can push the element slightly past ±1, where asin gives
    // NaN.
    f.pitchDeg = std::asin(std::clamp(-R(m, 2, 0), -1.0, 1.0)) * kDegrees;
    f.rollDeg = std::atan2(R(m, 2, 1), R(m, 2, 2)) * kDegrees;
    f.yawDeg = std::atan2(R(m, 1, 0), R(m, 0, 0)) * kDegrees;
    // Length of the vector part, the sine of half the angle. For a quarter turn s and w are both
    // √½, so the angle is 2·45° = 90°.
    const double s = std::sqrt(f.quaternion[1] * f.quaternion[1] + f.quaternion[2] * f.quaternion[2] +
                               f.quaternion[3] * f.quaternion[3]);
    f.angleDeg = 2.0 * std::atan2(s, f.quaternion[0]) * kDegrees;
    // Without a rotation there is no axis to divide out, and the default (0, 0, 1) stays.
    if (s > 0.0) f.axis = {f.quaternion[1] / s, f.quaternion[2] / s, f.quaternion[3] / s};
    f.translationMm = {R(m, 0, 3), R(m, 1, 3), R(m, 2, 3)};
    f.inverse = RigidInverse(m);
    return f;
}

std::string FormatMatrixForms(const MatrixForms& f, const std::string& from, const std::string& to,
                              const std::string& indent) {
    std::string s;
    s += fmt::format("{}quaternion (w, x, y, z)   ({:.12f}, {:.12f}, {:.12f}, {:.12f})\n", indent, f.quaternion[0],
                     f.quaternion[1], f.quaternion[2], f.quaternion[3]);
    s += fmt::format("{}Euler angles (deg)        roll {:.9f}, pitch {:.9f}, yaw {:.9f}\n", indent, f.rollDeg,
                     f.pitchDeg, f.yawDeg);
    s += fmt::format("{}  (R = Rz(yaw)·Ry(pitch)·Rx(roll): about the fixed x, then y, then z axes)\n", indent);
    s += fmt::format("{}axis and angle            ({:.9f}, {:.9f}, {:.9f}), {:.9f}°\n", indent, f.axis[0], f.axis[1],
                     f.axis[2], f.angleDeg);
    s += fmt::format("{}translation (mm)          ({:.9f}, {:.9f}, {:.9f})\n", indent, f.translationMm[0],
                     f.translationMm[1], f.translationMm[2]);
    s += fmt::format("{}inverse ({} → {}):\n", indent, to, from) + FormatMatrixTable(f.inverse, indent + "  ");
    return s;
}

// Figures that are not finite become null through JsonNumber, so the keys stay the same for any
// matrix.
nlohmann::json MatrixFormsJson(const MatrixForms& f, const std::string& from, const std::string& to) {
    nlohmann::json q = nlohmann::json::array();
    for (double v : f.quaternion) q.push_back(JsonNumber(v));
    return {{"frames", {{"from", from}, {"to", to}}},
            {"quaternion_wxyz", q},
            {"euler_deg",
             {{"convention", "R = Rz(yaw) Ry(pitch) Rx(roll), about the fixed x, then y, then z axes"},
              {"roll", JsonNumber(f.rollDeg)},
              {"pitch", JsonNumber(f.pitchDeg)},
              {"yaw", JsonNumber(f.yawDeg)}}},
            {"axis", JsonVector(f.axis)},
            {"angle_deg", JsonNumber(f.angleDeg)},
            {"translation_mm", JsonVector(f.translationMm)},
            {"inverse", {{"frames", {{"from", to}, {"to", from}}}, {"matrix", JsonMatrix(f.inverse)}}}};
}

}  // namespace gyracal::cli
