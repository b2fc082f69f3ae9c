#ifndef GYRACAL_TOOLS_COMMANDS_CALIBRATED_DATA_READER_H
#define GYRACAL_TOOLS_COMMANDS_CALIBRATED_DATA_READER_H

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace gyracal::cli {

// One retained sample of "Gyra_Calibrated_Data.txt": its index, the plane normal and the signed
// start/end point-to-plane distances after calibration.
struct RetainedSample {
    int index = 0;
    std::array<double, 3> normal{};
    double startDistance = 0.0;
    double endDistance = 0.0;
};

// The "P" lines of the file; nullopt when it cannot be opened.
std::optional<std::vector<RetainedSample>> ReadCalibratedData(const std::string& path);

// How well the retained planes pin the translation down: the eigenvalues of Σ nᵢnᵢᵀ (ascending),
// their ratio, and the direction the translation is least constrained along.
struct NormalSpread {
    std::array<double, 3> eigenvalues{};
    std::array<double, 3> weakestDirection{};
    double conditionNumber = 0.0;  // infinity when the smallest eigenvalue is zero
};
NormalSpread AnalyseNormals(const std::vector<RetainedSample>& samples);

// "x", "y", "z" when the direction lies within a few degrees of an axis, else the components.
std::string DescribeDirection(const std::array<double, 3>& direction);

}  // namespace gyracal::cli

#endif
