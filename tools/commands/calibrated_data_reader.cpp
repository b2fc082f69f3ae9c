/*
 * Reads the retained samples back from a calibrated-data text file and measures how firmly their
 * plane normals hold a translation. ReadCalibratedData turns the P lines into samples,
 * AnalyseNormals reduces the normals of such samples to eigenvalues and a weakest direction, and
 * DescribeDirection puts a direction into words. The functions share no state, so each can be
 * called by itself.
 */
#include "commands/calibrated_data_reader.h"

#include <fmt/format.h>
#include <newmat/newmat.h>
#include <newmat/newmatap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "presentation/report_numbers.h"

namespace gyracal::cli {
namespace {

constexpr std::size_t kIndexFieldEnd = 6;        // "P" and the index in a field of five
constexpr std::size_t kPlaneLineNumbers = 8;     // point, normal, two distances
constexpr double kAxisAlignedCosine = 0.995;     // about 6 degrees

}  // namespace

std::optional<std::vector<RetainedSample>> ReadCalibratedData(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::vector<RetainedSample> samples;
    for (std::string line; std::getline(in, line);) {
        // The length test must come first: substr below throws when its start lies past the end of
        // the line.
        if (line.size() < kIndexFieldEnd || line[0] != 'P') continue;
        const auto numbers = ParseGeneralNumbers(std::string_view(line).substr(kIndexFieldEnd));
        // A short line is dropped silently, so the result can hold fewer samples than the file has
        // P lines.
        if (numbers.size() < kPlaneLineNumbers) continue;
        RetainedSample sample;
        // Only the five characters after the P are converted, so "P   12" gives 12; a field
        // without digits gives 0.
        sample.index = std::atoi(line.substr(1, kIndexFieldEnd - 1).c_str());
        sample.normal = {numbers[3], numbers[4], numbers[5]};
        sample.startDistance = numbers[6];
        sample.endDistance = numbers[7];
        samples.push_back(sample);
    }
    return samples;
}

NormalSpread AnalyseNormals(const std::vector<RetainedSample>& samples) {
    NEWMAT::SymmetricMatrix normalMatrix(3);
    normalMatrix = 0.0;
    // NEWMAT counts from 1 and a symmetric matrix stores one triangle, hence the + 1 and c <= r.
    for (const auto& sample : samples)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c <= r; ++c) normalMatrix(r + 1, c + 1) += sample.normal[r] * sample.normal[c];

    NEWMAT::DiagonalMatrix eigenvalues(3);
    NEWMAT::Matrix eigenvectors(3, 3);
    NEWMAT::Jacobi(normalMatrix, eigenvalues, eigenvectors);

    int order[3] = {1, 2, 3};
    std::sort(order, order + 3, [&](int a, int b) { return eigenvalues(a) < eigenvalues(b); });
    NormalSpread spread;
    for (int i = 0; i < 3; ++i) spread.eigenvalues[i] = eigenvalues(order[i]);
    for (int i = 0; i < 3; ++i) spread.weakestDirection[i] = eigenvectors(i + 1, order[0]);
    // Rounding can push a zero eigenvalue slightly below zero; clamping it gives infinity instead
    // of a negative ratio. Eigenvalues 2, 5 and 10 give 5, and no samples at all give infinity.
    const double smallest = std::max(spread.eigenvalues[0], 0.0);
    spread.conditionNumber =
        smallest > 0.0 ? spread.eigenvalues[2] / smallest : std::numeric_limits<double>::infinity();
    return spread;
}

std::string DescribeDirection(const std::array<double, 3>& d) {
    static const char* kAxes[3] = {"x", "y", "z"};
    // The sign is ignored because an eigenvector may point either way: (0, -0.998, 0.06) is "y".
    for (int i = 0; i < 3; ++i)
        if (std::fabs(d[i]) >= kAxisAlignedCosine) return kAxes[i];
    return fmt::format("({:.3f}, {:.3f}, {:.3f})", d[0], d[1], d[2]);
}

}  // namespace gyracal::cli
