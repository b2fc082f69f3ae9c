// The basic refinement on generated data with a known truth: exact recovery without noise, honest
// uncertainty and an error far below the specified method's with noise and with gross outliers.

#include "refinement/basic_refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/basic_driver.h"
#include "measurement/GyraCalibration.h"
#include "refinement/refinement_result.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace {

using gyracal::refinement::BasicRefinementInput;
using gyracal::refinement::RefinementResult;
using gyracal::refinement::RefinementStatus;
using gyracal::simulation::BasicSimulation;
using gyracal::simulation::BasicSimulationOptions;
using gyracal::testing::ScratchDirectory;

constexpr double kDegrees = 180.0 / 3.14159265358979323846;
constexpr const char* kInput = "refine_input.txt";
// Coverage is counted over ten seeds, and eight must hold. An expanded uncertainty is a
// statistical bound, so a miss or two is no failure.
constexpr int kSeeds = 10;
constexpr int kNeededCoverage = 8;

// Realistic noise: on the points and directions the accessory measures and on each sample's plane.
constexpr double kPointNoiseMm = 0.005;
constexpr double kDirectionNoise = 1e-4;
constexpr double kPlaneOffsetNoiseMm = 0.003;
constexpr double kPlaneTiltNoise = 5e-5;

struct Errors {
    double angleDeg;
    double distanceMm;
};

// Compares the rotation about z only, from elements 4 and 0 of the row-major matrices; a tilt
// about x or y would not show. The difference is not wrapped at 180 degrees, so it suits the small
// angles used here.
Errors ErrorsAgainst(const double* truth, const double* matrix) {
    const double angle = std::atan2(matrix[4], matrix[0]) - std::atan2(truth[4], truth[0]);
    const double dx = matrix[3] - truth[3], dy = matrix[7] - truth[7], dz = matrix[11] - truth[11];
    return {std::fabs(angle) * kDegrees, std::sqrt(dx * dx + dy * dy + dz * dz)};
}

// Moves each sample's plane a little along and about its normal, as a plane measured anew per
// sample would be.
void AddPlaneNoise(BasicSimulation& simulation, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> offset(0.0, kPlaneOffsetNoiseMm), tilt(0.0, kPlaneTiltNoise);
    for (auto& sample : simulation.samples) {
        auto& n = sample.planeNormal;
        // The point moves along the normal before that normal is tilted, so the shift is exactly
        // the drawn offset.
        const double shift = offset(random);
        sample.planePoint.x += shift * n.x;
        sample.planePoint.y += shift * n.y;
        sample.planePoint.z += shift * n.z;
        n.x += tilt(random);
        n.y += tilt(random);
        n.z += tilt(random);
        // The added noise changes the length; scaling back to 1 keeps distances projected onto the
        // normal true.
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n.x /= length;
        n.y /= length;
        n.z /= length;
    }
}

// Holds copies of the truth and the specified matrix, since the simulation and the calibration
// object are gone once SpecifiedThenRefined returns.
struct BasicRunPair {
    double truth[16];
    double specified[16];
    RefinementResult refined;
};

// The specified basic run on a calibration object, then the refinement of its retained samples
// from its matrix.
BasicRunPair SpecifiedThenRefined(const BasicSimulationOptions& options, bool planeNoise) {
    BasicSimulation simulation = gyracal::simulation::SimulateBasicCalibration(options);
    // Has to come before the file is written, so that both methods work from the same disturbed
    // planes. The truth is not touched.
    if (planeNoise) AddPlaneNoise(simulation, options.seed);
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
    // void.
    EXPECT_TRUE(gyracal::simulation::WriteMeasurementInputFile(kInput, simulation));
    BasicRunPair run{};
    std::copy(simulation.truth, simulation.truth + 16, run.truth);
    const auto calibration = std::make_unique<GyraCalibration>(0, 19.05, 1.0, kInput);
    double caller[16];
    gyracal::RunBasicCalibration(*calibration, caller);
    std::copy(calibration->resultTransform, calibration->resultTransform + 16, run.specified);
    // Must follow the calibration run: it needs the samples that run retained and starts from the
    // matrix it found.
    run.refined = gyracal::refinement::RefineBasic(gyracal::refinement::RetainedSamples(*calibration), run.specified);
    return run;
}

// Sets only a z angle, which suits ErrorsAgainst, and a translation about 0.84 mm long.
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

// Text beyond 511 characters is cut off, still terminated.
template <typename... Args>
std::string Line(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Works on its own copy, so the caller's order survives the sort. Ten values average v[4] and
// v[5]; an odd count takes the middle one twice. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return 0.5 * (v[(v.size() - 1) / 2] + v[v.size() / 2]);
}

TEST(BasicRefinement, RecoversTheTruthFromNoiseFreeData) {
    ScratchDirectory scratch;
    for (bool endPoints : {true, false}) {
        BasicSimulationOptions options = Scenario(7, 0.0);
        // With both noises off and no plane noise, only rounding separates the result from the
        // truth, which is what allows the 1e-9 limits.
        options.pointNoiseMm = options.directionNoise = 0.0;
        options.endPoints = endPoints;
        const BasicRunPair run = SpecifiedThenRefined(options, false);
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

// Each seed gives one run of both methods on the same data. The refined error must lie within its
// own expanded uncertainty for enough seeds, and its median must be at least ten times smaller
// than that of the specified method. Medians keep a single unlucky seed from deciding the
// comparison.
TEST_P(BasicRefinementOnNoisyData, TruthWithinExpandedUncertaintyAndFarCloserThanTheSpecifiedMatrix) {
    ScratchDirectory scratch;
    int rotationCovered = 0, translationCovered = 0;
    std::string table;  // shown when an expectation fails
    std::vector<double> specifiedAngle, specifiedDistance, refinedAngle, refinedDistance;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const BasicRunPair run = SpecifiedThenRefined(Scenario(static_cast<std::uint64_t>(seed), GetParam().outliers), true);
        ASSERT_EQ(run.refined.status, RefinementStatus::Refined) << run.refined.message;
        const Errors specified = ErrorsAgainst(run.truth, run.specified);
        const Errors refined = ErrorsAgainst(run.truth, run.refined.matrix);
        specifiedAngle.push_back(specified.angleDeg);
        specifiedDistance.push_back(specified.distanceMm);
        refinedAngle.push_back(refined.angleDeg);
        refinedDistance.push_back(refined.distanceMm);
        if (refined.angleDeg <= run.refined.expandedRotationDeg) ++rotationCovered;
        if (refined.distanceMm <= run.refined.expandedTranslationMm) ++translationCovered;
        // One row per seed; the formal figures are printed doubled.
        table += Line("seed %d: spec %.3g deg %.3g mm | ref %.3g deg (U %.3g, formal %.3g) %.3g mm (U %.3g, formal %.3g) "
                    "w %.3g cond %.3g it %d pass %d down %d\n",
                    seed, specified.angleDeg, specified.distanceMm, refined.angleDeg, run.refined.expandedRotationDeg,
                    2 * run.refined.formal.rotationDeg, refined.distanceMm, run.refined.expandedTranslationMm,
                    2 * run.refined.formal.translationMm, run.refined.directionWeightMm, run.refined.conditionNumber,
                    run.refined.solver.iterations, run.refined.solver.passes, run.refined.downweightedCount);
    }
    EXPECT_GE(rotationCovered, kNeededCoverage) << table;
    EXPECT_GE(translationCovered, kNeededCoverage) << table;
    EXPECT_LE(10.0 * Median(refinedAngle), Median(specifiedAngle)) << table;
    EXPECT_LE(10.0 * Median(refinedDistance), Median(specifiedDistance)) << table;
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Noise, BasicRefinementOnNoisyData,
                         ::testing::Values(NoisyCase{"Gaussian", 0.0}, NoisyCase{"FivePercentOutliers", 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
