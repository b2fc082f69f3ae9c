/*
 * Fits a plane to points by eigenvalues of their scatter matrix, and reads such points from a text
 * file. The two functions share no state.
 */
#include "plane_geometry.h"

#include <newmat/newmat.h>
#include <newmat/newmatap.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace gyracal::cli {
namespace {
// Relative size of the middle eigenvalue below which the points lie on a line (or a point).
constexpr double kDegenerateRatio = 1e-12;
}  // namespace

PlaneFit FitPlaneTotalLeastSquares(const std::vector<std::array<double, 3>>& points) {
    PlaneFit fit;
    if (points.size() < 3) return fit;
    for (const auto& p : points)
        for (int i = 0; i < 3; ++i) fit.centroid[i] += p[i];
    for (int i = 0; i < 3; ++i) fit.centroid[i] /= static_cast<double>(points.size());

    NEWMAT::SymmetricMatrix scatter(3);
    scatter = 0.0;
    // The matrix is symmetric, so only the lower triangle is summed; newmat indices start at 1.
    for (const auto& p : points)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c <= r; ++c)
                scatter(r + 1, c + 1) += (p[r] - fit.centroid[r]) * (p[c] - fit.centroid[c]);
    NEWMAT::DiagonalMatrix values(3);
    NEWMAT::Matrix vectors(3, 3);
    try {
        NEWMAT::Jacobi(scatter, values, vectors);
    } catch (...) {
        // The centroid is valid here, but `degenerate` keeps its default true.
        return fit;
    }
    int order[3] = {1, 2, 3};
    // Sorts indices, not values, to keep each eigenvalue paired with its column in `vectors`.
    std::sort(order, order + 3, [&](int a, int b) { return values(a) < values(b); });
    for (int i = 0; i < 3; ++i) fit.normal[i] = vectors(i + 1, order[0]);
    const double largest = values(order[2]);
    // The negated test also catches a NaN.
    fit.degenerate = !(largest > 0.0) || values(order[1]) <= kDegenerateRatio * largest;
    // The smallest eigenvalue is the sum of squared distances from the plane; rounding can push it
    // slightly below zero.
    fit.rmsDistance = std::sqrt(std::max(values(order[0]), 0.0) / static_cast<double>(points.size()));
    return fit;
}

bool ReadPlanePoints(const std::string& path, std::vector<std::array<double, 3>>* points) {
    std::ifstream in(path);
    if (!in) return false;
    points->clear();
    int header = 0;
    in >> header >> header;
    std::array<double, 3> p{};
    while (in >> p[0] >> p[1] >> p[2]) points->push_back(p);
    return true;
}

}  // namespace gyracal::cli
