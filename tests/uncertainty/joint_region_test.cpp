// The joint coverage region of the parameter vector: its coverage factor from published χ² and F
// quantiles, and the largest displacement of a point of the working volume against a search.

#include "uncertainty/joint_region.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "uncertainty/quantiles.h"

namespace gyracal::uncertainty {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct QuantileCase {
    int dimension;
    double dof;
    double expectedK;
    double tolerance;
};

// χ²₄(0.95) = 9.4877, χ²₆(0.95) = 12.5916, χ²₁(0.95) = 3.8415 (the normal's 1.96²); F₄,₁₀(0.95) =
// 3.478, F₆,₂₀(0.95) = 2.599 (standard tables): k = √(p·F).
TEST(JointRegion, CoverageFactorsFromPublishedQuantiles) {
    const QuantileCase cases[] = {
        {4, kInfinity, std::sqrt(9.4877), 2e-5},  {6, kInfinity, std::sqrt(12.5916), 2e-5},
        {1, kInfinity, 1.959964, 1e-6},           {4, 10.0, std::sqrt(4 * 3.478), 2e-4},
        {6, 20.0, std::sqrt(6 * 2.599), 2e-4},    {6, 1e9, std::sqrt(12.5916), 2e-5},
    };
    for (const QuantileCase& c : cases) {
        EXPECT_NEAR(JointCoverageFactor(c.dimension, c.dof, 0.95), c.expectedK, c.tolerance) << c.dimension << " " << c.dof;
    }
    // Fewer degrees of freedom widen the region.
    EXPECT_GT(JointCoverageFactor(6, 8.0, 0.95), JointCoverageFactor(6, 30.0, 0.95));
    EXPECT_NEAR(ChiSquaredCdf(12.5916, 6.0), 0.95, 1e-5);
    EXPECT_NEAR(FisherCdf(3.478, 4.0, 10.0), 0.95, 1e-4);
    EXPECT_TRUE(std::isnan(JointCoverageFactor(4, 0.0, 0.95)));
}

struct DisplacementCase {
    const char* name;
    int p;
    std::vector<double> covariance;
    double min[3];
    double max[3];
    double expected;  // < 0: found by search
};

// Searches the ellipsoid's surface and the box's corners for the largest displacement δ×w + δt.
double SearchLargest(const std::vector<double>& C, int p, const double* min, const double* max, double k) {
    // A Cholesky factor L (C = L·Lᵀ) maps the unit sphere onto the ellipsoid.
    std::vector<double> L(static_cast<std::size_t>(p * p), 0.0);
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c <= r; ++c) {
            double sum = C[static_cast<std::size_t>(r * p + c)];
            for (int j = 0; j < c; ++j) sum -= L[static_cast<std::size_t>(r * p + j)] * L[static_cast<std::size_t>(c * p + j)];
            L[static_cast<std::size_t>(r * p + c)] = r == c ? std::sqrt(sum) : sum / L[static_cast<std::size_t>(c * p + c)];
        }
    }
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal;
    double best = 0.0;
    for (int trial = 0; trial < 200000; ++trial) {
        std::vector<double> z(static_cast<std::size_t>(p));
        double length = 0.0;
        for (double& v : z) {
            v = normal(random);
            length += v * v;
        }
        std::vector<double> d(static_cast<std::size_t>(p), 0.0);
        for (int r = 0; r < p; ++r) {
            for (int c = 0; c <= r; ++c) d[static_cast<std::size_t>(r)] += L[static_cast<std::size_t>(r * p + c)] * z[static_cast<std::size_t>(c)] * k / std::sqrt(length);
        }
        for (int corner = 0; corner < 8; ++corner) {
            double w[3];
            for (int a = 0; a < 3; ++a) w[a] = (corner >> a & 1) != 0 ? max[a] : min[a];
            double rot[3] = {0.0, 0.0, 0.0};
            if (p == 4) {
                rot[2] = d[0];
            } else {
                for (int a = 0; a < 3; ++a) rot[a] = d[static_cast<std::size_t>(a)];
            }
            const double t0 = d[static_cast<std::size_t>(p - 3)], t1 = d[static_cast<std::size_t>(p - 2)], t2 = d[static_cast<std::size_t>(p - 1)];
            const double m[3] = {rot[1] * w[2] - rot[2] * w[1] + t0, rot[2] * w[0] - rot[0] * w[2] + t1,
                                 rot[0] * w[1] - rot[1] * w[0] + t2};
            best = std::fmax(best, std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
        }
    }
    return best;
}

TEST(JointRegion, LargestDisplacementOfTheWorkingVolume) {
    const double k4 = JointCoverageFactor(4, kInfinity, 0.95);
    const DisplacementCase cases[] = {
        // Translation alone: the longest axis of its ellipsoid, wherever the point is.
        {"translation only", 4, {0, 0, 0, 0, 0, 1e-4, 0, 0, 0, 0, 4e-4, 0, 0, 0, 0, 9e-6}, {-10, -10, -10}, {10, 10, 10}, k4 * 0.02},
        // The angle about Z alone moves a point by its distance from the Z axis.
        {"angle about Z only", 4, {1e-8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-30, -40, 0}, {30, 40, 500}, k4 * 1e-4 * 50},
        {"correlated basic", 4, {4e-8, 1e-6, -2e-6, 0, 1e-6, 1e-4, 1e-5, 0, -2e-6, 1e-5, 2e-4, 1e-6, 0, 0, 1e-6, 5e-5},
         {-100, -80, -20}, {150, 60, 40}, -1},
        {"multi-file", 6, {1e-9, 1e-10, 0, 1e-8, 0, 0, 1e-10, 2e-9, 0, 0, 1e-8, 0, 0, 0, 4e-9, 0, 0, 1e-7,
                           1e-8, 0, 0, 1e-4, 0, 0, 0, 1e-8, 0, 0, 2e-4, 0, 0, 0, 1e-7, 0, 0, 3e-4},
         {-50, -50, 100}, {50, 50, 300}, -1},
    };
    for (const DisplacementCase& c : cases) {
        const JointRegion region = ComputeJointRegion(c.covariance, c.p, kInfinity, c.min, c.max);
        ASSERT_TRUE(region.available) << c.name;
        if (c.expected >= 0.0) {
            EXPECT_NEAR(region.largest_displacement_mm, c.expected, 1e-9 * c.expected) << c.name;
            continue;
        }
        // No point of the region goes further, and a search comes within a percent of it.
        const double found = SearchLargest(c.covariance, c.p, c.min, c.max, region.coverage_factor);
        EXPECT_LE(found, region.largest_displacement_mm * (1 + 1e-12)) << c.name;
        EXPECT_GT(found, 0.99 * region.largest_displacement_mm) << c.name;
    }
}

}  // namespace
}  // namespace gyracal::uncertainty
