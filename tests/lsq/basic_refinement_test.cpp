// The basic refinement on generated data with a known truth: exact recovery without noise, honest
// uncertainty and an error far below the calibration's with noise and with gross outliers.

#include "lsq/basic_refinement.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "basic/basic_driver.h"
#include "basic/GyraCalibration.h"
#include "lsq/refinement_accuracy.h"
#include "lsq/refinement_result.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

using refinement::RefinementStatus;
using simulation::BasicSimulation;
using simulation::BasicSimulationOptions;

constexpr const char* kInput = "refine_input.txt";
constexpr int kSeeds = 10;
constexpr int kNeededCoverage = 8;
constexpr double kGain = 10.0;  // how many times closer the refinement's median errors must be

// Realistic noise: on the points and directions the accessory measures and on each sample's plane.
constexpr double kPointNoiseMm = 0.005;
constexpr double kDirectionNoise = 1e-4;
constexpr double kPlaneOffsetNoiseMm = 0.003;
constexpr double kPlaneTiltNoise = 5e-5;

MatrixErrors ErrorsAgainst(const double* truth, const double* matrix) {
    const double angle = std::atan2(matrix[4], matrix[0]) - std::atan2(truth[4], truth[0]);
    const double dx = matrix[3] - truth[3], dy = matrix[7] - truth[7], dz = matrix[11] - truth[11];
    return {std::fabs(angle) * kDegreesPerRadian, std::sqrt(dx * dx + dy * dy + dz * dz)};
}

// Moves each sample's plane a little along and about its normal, as a plane measured anew per
// sample would be.
void AddPlaneNoise(BasicSimulation& simulation, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> offset(0.0, kPlaneOffsetNoiseMm), tilt(0.0, kPlaneTiltNoise);
    for (auto& sample : simulation.samples) {
        auto& n = sample.planeNormal;
        const double shift = offset(random);
        sample.planePoint.x += shift * n.x;
        sample.planePoint.y += shift * n.y;
        sample.planePoint.z += shift * n.z;
        n.x += tilt(random);
        n.y += tilt(random);
        n.z += tilt(random);
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n.x /= length;
        n.y /= length;
        n.z /= length;
    }
}

// The calibrated basic run on a calibration object, then the refinement of every sample it read
// from its matrix.
CalibratedAndRefined CalibratedThenRefined(const BasicSimulationOptions& options, bool planeNoise) {
    BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
    if (planeNoise) AddPlaneNoise(simulation, options.seed);
    EXPECT_TRUE(simulation::WriteMeasurementInputFile(kInput, simulation));
    CalibratedAndRefined run{};
    std::copy(simulation.truth, simulation.truth + 16, run.truth);
    const auto calibration = std::make_unique<GyraCalibration>(0, 19.05, 1.0, kInput);
    double caller[16];
    RunBasicCalibration(*calibration, caller);
    std::copy(calibration->resultTransform, calibration->resultTransform + 16, run.calibrated);
    run.refined = refinement::RefineBasic(refinement::SamplesRead(*calibration), run.calibrated);
    return run;
}

BasicSimulationOptions Scenario(std::uint64_t seed, double outliers) {
    BasicSimulationOptions options;
    options.seed = seed;
    options.sampleCount = 300;
    options.angleZ = 0.03;
    options.translation[0] = 0.4;
    options.translation[1] = -0.25;
    options.translation[2] = 0.7;
    options.pointNoiseMm = kPointNoiseMm;
    options.directionNoise = kDirectionNoise;
    options.outlierFraction = outliers;
    return options;
}

TEST(BasicRefinement, RecoversTheTruthFromNoiseFreeData) {
    ScratchDirectory scratch;
    for (bool endPoints : {true, false}) {
        BasicSimulationOptions options = Scenario(7, 0.0);
        options.pointNoiseMm = options.directionNoise = 0.0;
        options.endPoints = endPoints;
        const CalibratedAndRefined run = CalibratedThenRefined(options, false);
        ASSERT_EQ(run.refined.status, RefinementStatus::Refined) << run.refined.message;
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(run.refined.matrix[k], run.truth[k], 1e-9) << "element " << k;
        EXPECT_TRUE(run.refined.solver.converged) << run.refined.solver.termination;
        EXPECT_LT(run.refined.residualRms, 1e-9);
    }
}

struct NoisyCase {
    const char* name;
    double outliers;
};

class BasicRefinementOnNoisyData : public ::testing::TestWithParam<NoisyCase> {};

TEST_P(BasicRefinementOnNoisyData, TruthWithinExpandedUncertaintyAndFarCloserThanTheCalibratedMatrix) {
    ScratchDirectory scratch;
    AccuracyTally tally;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const CalibratedAndRefined run =
            CalibratedThenRefined(Scenario(static_cast<std::uint64_t>(seed), GetParam().outliers), true);
        ASSERT_EQ(run.refined.status, RefinementStatus::Refined) << run.refined.message;
        tally.Add(seed, ErrorsAgainst(run.truth, run.calibrated), ErrorsAgainst(run.truth, run.refined.matrix),
                  run.refined, Line("w %.3g", run.refined.directionWeightMm));
    }
    tally.ExpectHonestAndCloser(kNeededCoverage, kGain);
}

INSTANTIATE_TEST_SUITE_P(Noise, BasicRefinementOnNoisyData,
                         ::testing::Values(NoisyCase{"Gaussian", 0.0}, NoisyCase{"FivePercentOutliers", 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gyracal::testing
