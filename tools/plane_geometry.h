#ifndef GYRACAL_TOOLS_PLANE_GEOMETRY_H
#define GYRACAL_TOOLS_PLANE_GEOMETRY_H

#include <array>
#include <string>
#include <vector>

namespace gyracal::cli {

// A plane through the centroid of a point set with the normal of least spread (total least
// squares). The tool uses it to check plane files and to draw residuals; the calibration fits its
// planes its own way, so figures drawn from this fit are close to, not equal to, the library's.
struct PlaneFit {
    std::array<double, 3> centroid{};
    std::array<double, 3> normal{0.0, 0.0, 1.0};
    double rmsDistance = 0.0;
    bool degenerate = true;
};

PlaneFit FitPlaneTotalLeastSquares(const std::vector<std::array<double, 3>>& points);

// The points of a plane file (two integers, then triples), as the reader takes them.
bool ReadPlanePoints(const std::string& path, std::vector<std::array<double, 3>>* points);

}  // namespace gyracal::cli

#endif
