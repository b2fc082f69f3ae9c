// Reduced study of the joint region: over simulated basic calibrations with a known truth, the
// 95 % region of the four parameters (its k from the effective degrees of freedom) holds the truth
// at its stated rate. The bounds are binomial at that rate, so any seed window passes when the
// claim holds.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/budget.h"
#include "lsq/basic_refinement.h"
#include "lsq/refinement_result.h"
#include "lsq/study_bounds.h"
#include "simulation/basic_simulation.h"
#include "uncertainty/joint_region.h"

namespace gyracal::testing {
namespace {

constexpr int kRuns = 240;
constexpr double kAlpha = 1e-3;

// The squared Mahalanobis distance xᵀC⁻¹x of a 4-vector by Gauss–Jordan elimination.
double Mahalanobis(std::vector<double> C, std::vector<double> x) {
    const int n = 4;
    std::vector<double> y = x;
    for (int c = 0; c < n; ++c) {
        const double pivot = C[static_cast<std::size_t>(c * n + c)];
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = C[static_cast<std::size_t>(r * n + c)] / pivot;
            for (int k = 0; k < n; ++k) C[static_cast<std::size_t>(r * n + k)] -= f * C[static_cast<std::size_t>(c * n + k)];
            y[static_cast<std::size_t>(r)] -= f * y[static_cast<std::size_t>(c)];
        }
    }
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += x[static_cast<std::size_t>(k)] * y[static_cast<std::size_t>(k)] / C[static_cast<std::size_t>(k * n + k)];
    return sum;
}

TEST(JointRegionStudy, TheRegionHoldsTheTruthAtItsStatedRate) {
    const int first = study::FirstSeedOf(7001, kRuns);
    int inside = 0;
    int runs = 0;
    for (int s = 0; s < kRuns; ++s) {
        simulation::BasicSimulationOptions options;
        options.seed = static_cast<std::uint64_t>(first + s);
        options.sampleCount = 300;
        options.planeCount = 30;
        options.pointNoiseMm = 0.005;
        options.directionNoise = 1e-4;
        options.planeOffsetMm = 0.002;
        const simulation::BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
        refinement::BasicRefinementInput input;
        input.hasEndPoints = simulation.endPoints;
        input.smrRadius = options.smrRadius;
        for (const auto& sample : simulation.samples) {
            refinement::BasicSample b{};
            const Vec3* from[5] = {&sample.startPoint, &sample.direction, &sample.endPoint, &sample.planePoint, &sample.planeNormal};
            double* to[5] = {b.start, b.direction, b.end, b.planePoint, b.normal};
            for (int v = 0; v < 5; ++v) {
                to[v][0] = from[v]->x;
                to[v][1] = from[v]->y;
                to[v][2] = from[v]->z;
            }
            input.samples.push_back(b);
        }
        const refinement::RefinementResult r = refinement::RefineBasic(input, nullptr);
        if (r.status != refinement::RefinementStatus::Refined) continue;
        ++runs;
        const double* m = r.matrix;
        const double* t = simulation.truth;
        const std::vector<double> error = {std::atan2(m[4], m[0]) - std::atan2(t[4], t[0]), m[3] - t[3], m[7] - t[7], m[11] - t[11]};
        const double k = uncertainty::JointCoverageFactor(4, r.effectiveDof, 0.95);
        if (Mahalanobis(r.robustCovariance, error) <= k * k) ++inside;
    }
    ASSERT_EQ(runs, kRuns);
    EXPECT_GE(inside, study::BinomialLeast(runs, 0.95, kAlpha)) << inside << " of " << runs;
    EXPECT_LE(inside, study::BinomialMost(runs, 0.95, kAlpha)) << inside << " of " << runs;
}

}  // namespace
}  // namespace gyracal::testing
