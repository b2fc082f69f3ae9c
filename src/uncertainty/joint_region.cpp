/*
 * Finds how far a point of a box can move when all parameters of a rigid transform vary together
 * within their joint confidence region. The parameter covariance is carried to each corner of the
 * box through the Jacobian of the point's displacement, and the largest eigenvalue there, scaled
 * by the joint coverage factor, gives the displacement. The result counts as available only once
 * every check and corner has been passed.
 */
#include "uncertainty/joint_region.h"

#include <cmath>
#include <limits>

#include "uncertainty/quantiles.h"
#include "uncertainty/symmetric_eigen.h"

namespace gyracal::uncertainty {

namespace {

constexpr int kTranslationCount = 3;
constexpr int kCorners = 8;
// Beyond this many degrees of freedom the F quantile is the χ² one to far better than the dof
// themselves are known.
constexpr double kLargeDof = 1e7;

// The displacement of the point w per parameter: G (3 × p, row-major).
std::vector<double> DisplacementJacobian(const double w[3], int p) {
    std::vector<double> G(static_cast<std::size_t>(3 * p), 0.0);
    const int rotations = p - kTranslationCount;
    const auto at = [&](int row, int column) -> double& { return G[static_cast<std::size_t>(row * p + column)]; };
    // e_axis × w for each small rotation; a single rotation is the one about Z.
    for (int r = 0; r < rotations; ++r) {
        // For the single rotation about Z the cross product leaves the column (−w_y, w_x, 0), so
        // height does not matter.
        const int axis = rotations == 1 ? 2 : r;
        const double e[3] = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
        at(0, r) = e[1] * w[2] - e[2] * w[1];
        at(1, r) = e[2] * w[0] - e[0] * w[2];
        at(2, r) = e[0] * w[1] - e[1] * w[0];
    }
    for (int k = 0; k < kTranslationCount; ++k) at(k, rotations + k) = 1.0;
    return G;
}

}  // namespace

double JointCoverageFactor(int dimension, double dof, double probability) {
    const double p = dimension;
    // NaN dof also lands here; ComputeJointRegion tests the NaN result and returns an unavailable
    // region.
    if (!(dof > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    // For 4 parameters at 0.95 the χ² quantile is 9.49, giving a factor of 3.08.
    if (std::isinf(dof) || dof > kLargeDof) return std::sqrt(ChiSquaredQuantile(probability, p));
    return std::sqrt(p * FisherQuantile(probability, p, dof));
}

JointRegion ComputeJointRegion(const std::vector<double>& covariance, int dimension, double dof,
                               const double volumeMin[3], const double volumeMax[3], double probability) {
    JointRegion region;
    const int p = dimension;
    if (p <= kTranslationCount || covariance.size() != static_cast<std::size_t>(p * p)) return region;
    for (double value : covariance) {
        if (!std::isfinite(value)) return region;
    }
    region.probability = probability;
    region.dimension = p;
    region.dof = dof;
    // This test must stay the same as the one in JointCoverageFactor, or the name would not match
    // the quantile used.
    region.distribution = std::isinf(dof) || dof > kLargeDof ? "chi-squared" : "F";
    region.coverage_factor = JointCoverageFactor(p, dof, probability);
    if (!std::isfinite(region.coverage_factor)) return region;
    for (int a = 0; a < 3; ++a) {
        region.volume_min_mm[static_cast<std::size_t>(a)] = volumeMin[a];
        region.volume_max_mm[static_cast<std::size_t>(a)] = volumeMax[a];
    }
    for (int corner = 0; corner < kCorners; ++corner) {
        double w[3];
        // Bit a of the corner number picks the upper bound on axis a: corner 5 (binary 101) is max
        // x, min y, max z.
        for (int a = 0; a < 3; ++a) w[a] = (corner >> a & 1) != 0 ? volumeMax[a] : volumeMin[a];
        const std::vector<double> G = DisplacementJacobian(w, p);
        std::vector<double> S(9, 0.0);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int i = 0; i < p; ++i) {
                    for (int j = 0; j < p; ++j) {
                        sum += G[static_cast<std::size_t>(r * p + i)] * covariance[static_cast<std::size_t>(i * p + j)] *
                               G[static_cast<std::size_t>(c * p + j)];
                    }
                }
                S[static_cast<std::size_t>(r * 3 + c)] = sum;
            }
        }
        const SymmetricEigen eigen = Decompose(S, 3);
        // The last eigenvalue is taken as the largest, so this relies on Decompose's ascending
        // order. Clamping at 0 keeps a slightly negative rounding result out of the square root.
        const double largest = region.coverage_factor * std::sqrt(std::fmax(eigen.values.back(), 0.0));
        // Corner 0 seeds the result, so a point is reported even when every displacement is 0; on
        // a tie the earlier corner stays.
        if (corner == 0 || largest > region.largest_displacement_mm) {
            region.largest_displacement_mm = largest;
            for (int a = 0; a < 3; ++a) region.at_point_mm[static_cast<std::size_t>(a)] = w[a];
        }
    }
    region.available = true;
    return region;
}

}  // namespace gyracal::uncertainty
