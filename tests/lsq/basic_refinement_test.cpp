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
#include "basic/basic_grading.h"
#include "basic/GyraCalibration.h"
#include "lsq/refinement_accuracy.h"
#include "lsq/refinement_result.h"
#include "core/run_status.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

using refinement::RefinementStatus;
using simulation::BasicSimulation;
using simulation::BasicSimulationOptions;

constexpr const char* kInput = "refine_input.txt";
constexpr int kSeeds = 10;
// At least 8 of the 10 seeds must have the truth within the stated uncertainty. An expanded
// uncertainty covers most draws but not all, so asking for all ten would fail an honest one now
// and then.
constexpr int kNeededCoverage = 8;
constexpr double kGain = 10.0;  // how many times closer the refinement's median errors must be

// Realistic noise: on the points and directions the accessory measures and on each sample's plane.
constexpr double kPointNoiseMm = 0.005;
constexpr double kDirectionNoise = 1e-4;
constexpr double kPlaneOffsetNoiseMm = 0.003;
// Added to each component of a unit normal, so it is nearly an angle in radians: 5e-5 moves the
// plane by about 0.005 mm at 100 mm from its point, the same size as the point noise.
constexpr double kPlaneTiltNoise = 5e-5;

// Matrices are row-major: elements 0 and 4 are the first column, whose atan2 is the turn about Z,
// and 3, 7, 11 are the translation. The angle difference is not wrapped, so both turns must stay
// away from ±180°; the scenario's 0.03 does.
MatrixErrors ErrorsAgainst(const double* truth, const double* matrix) {
    const double angle = std::atan2(matrix[4], matrix[0]) - std::atan2(truth[4], truth[0]);
    const double dx = matrix[3] - truth[3], dy = matrix[7] - truth[7], dz = matrix[11] - truth[11];
    return {std::fabs(angle) * kDegreesPerRadian, std::sqrt(dx * dx + dy * dy + dz * dz)};
}

// Moves each sample's plane a little along and about its normal, as a plane measured anew per
// sample would be.
void AddPlaneNoise(BasicSimulation& simulation, std::uint64_t seed) {
    // A generator of its own, seeded by the caller, makes the same seed give the same planes on
    // every run.
    std::mt19937_64 random(seed);
    std::normal_distribution<double> offset(0.0, kPlaneOffsetNoiseMm), tilt(0.0, kPlaneTiltNoise);
    for (auto& sample : simulation.samples) {
        auto& n = sample.planeNormal;
        // The shift comes before the tilt so that the point moves along the normal as stated, not
        // along the disturbed one.
        const double shift = offset(random);
        sample.planePoint.x += shift * n.x;
        sample.planePoint.y += shift * n.y;
        sample.planePoint.z += shift * n.z;
        n.x += tilt(random);
        n.y += tilt(random);
        n.z += tilt(random);
        // The tilts change the length as well: (0, 0, 1) with 5e-5 on each component becomes about
        // 1.00005 long. Scaling back keeps the normal a unit vector, so distances to the plane
        // stay in millimetres.
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n.x /= length;
        n.y /= length;
        n.z /= length;
    }
}

// The calibrated basic run on a calibration object, then the refinement of every sample it read
// from its matrix.
CalibratedAndRefined CalibratedThenRefined(const BasicSimulationOptions& options, bool planeNoise) {
    // Writes its input into the current directory, so the calling test must hold a
    // ScratchDirectory.
    BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
    // The noise has to be in before the file is written, because the calibration sees only the
    // file and the refinement takes the samples that the calibration read. Both thus work on the
    // same disturbed planes.
    if (planeNoise) AddPlaneNoise(simulation, options.seed);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(simulation::WriteMeasurementInputFile(kInput, simulation));
    CalibratedAndRefined run{};
    std::copy(simulation.truth, simulation.truth + 16, run.truth);
    const auto calibration = std::make_unique<GyraCalibration>(0, 19.05, 1.0, kInput);
    double caller[16];
    RunBasicCalibration(*calibration, caller);
    // Taken from the calibration object; what the run leaves in the caller's array is not looked
    // at. The copy must precede the refinement, which starts from it.
    std::copy(calibration->resultTransform, calibration->resultTransform + 16, run.calibrated);
    run.refined = refinement::RefineBasic(refinement::SamplesRead(*calibration), run.calibrated);
    return run;
}

// The truth and the noise are the same for every seed; only the draw and the share of outliers
// vary. Plane noise is not part of the options and is added separately by AddPlaneNoise.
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

// The samples of a simulation as the refinement takes them.
refinement::BasicRefinementInput InputOf(const BasicSimulation& simulation) {
    // Hands the samples over directly, with no input file and no calibration run. The radius is
    // the 19.05 that the calibration objects here are built with, so both routes describe the same
    // target.
    refinement::BasicRefinementInput input;
    input.hasEndPoints = simulation.endPoints;
    input.smrRadius = 19.05;
    for (const auto& s : simulation.samples) {
        refinement::BasicSample sample{};
        // The two arrays are paired by index, so their orders must match: entry 2 copies endPoint
        // into end. Swapping entries in one of them would still compile.
        const Vec3* from[5] = {&s.startPoint, &s.direction, &s.endPoint, &s.planePoint, &s.planeNormal};
        double* to[5] = {sample.start, sample.direction, sample.end, sample.planePoint, sample.normal};
        for (int v = 0; v < 5; ++v) {
            to[v][0] = from[v]->x;
            to[v][1] = from[v]->y;
            to[v][2] = from[v]->z;
        }
        input.samples.push_back(sample);
    }
    return input;
}

TEST(BasicRefinement, RecoversTheTruthFromNoiseFreeData) {
    ScratchDirectory scratch;
    for (bool endPoints : {true, false}) {
        BasicSimulationOptions options = Scenario(7, 0.0);
        // The scenario always sets noise, so it is cleared here; outliers and plane noise are
        // already off through the arguments.
        options.pointNoiseMm = options.directionNoise = 0.0;
        options.endPoints = endPoints;
        const CalibratedAndRefined run = CalibratedThenRefined(options, false);
        ASSERT_EQ(run.refined.status, RefinementStatus::Refined) << run.refined.message;
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(run.refined.matrix[k], run.truth[k], 1e-9) << "element " << k;
        EXPECT_TRUE(run.refined.solver.converged) << run.refined.solver.termination;
        EXPECT_LT(run.refined.residualRms, 1e-9);

        // The closed form is exact on such data, and the fit from it stays there.
        const BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
        const refinement::BasicRefinementInput input = InputOf(simulation);
        double closed[16];
        ASSERT_TRUE(refinement::ClosedFormStart(input, closed));
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(closed[k], run.truth[k], 1e-9) << "closed form, element " << k;
        // With no starting matrix the refinement has to find its own, which startKind then
        // confirms was the closed form.
        const refinement::RefinementResult fromSamples = refinement::RefineBasic(input, nullptr);
        ASSERT_EQ(fromSamples.status, RefinementStatus::Refined) << fromSamples.message;
        EXPECT_EQ(fromSamples.startKind, refinement::StartKind::ClosedForm);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(fromSamples.matrix[k], run.truth[k], 1e-9) << "element " << k;
    }
}

TEST(BasicRefinement, ClosedFormWantsEnoughFiniteSamples) {
    BasicSimulationOptions options = Scenario(3, 0.0);
    // One sample short of the five that the closed form needs. With no starting matrix given
    // either, the refinement has nothing to begin from.
    options.sampleCount = 4;
    refinement::BasicRefinementInput input = InputOf(simulation::SimulateBasicCalibration(options));
    double matrix[16];
    EXPECT_FALSE(refinement::ClosedFormStart(input, matrix));
    EXPECT_EQ(refinement::RefineBasic(input, nullptr).status, RefinementStatus::NotEnoughData);
    options.sampleCount = 20;
    input = InputOf(simulation::SimulateBasicCalibration(options));
    // Twenty samples are enough by number, so the single NaN alone causes the refusal. The message
    // counts from one: index 7 is reported as sample 8.
    input.samples[7].end[1] = std::nan("");
    EXPECT_FALSE(refinement::ClosedFormStart(input, matrix));
    const refinement::RefinementResult result = refinement::RefineBasic(input, nullptr);
    EXPECT_EQ(result.status, RefinementStatus::NotEnoughData);
    EXPECT_NE(result.message.find("sample 8 of 20"), std::string::npos) << result.message;
}

// Every sample counts; the outliers' start and end points, millimetres off their planes, are
// the residuals the fit rejects, and no other.
TEST(BasicRefinement, RejectsTheGrossErrorsAndNothingElse) {
    BasicSimulationOptions options = Scenario(9, 0.05);
    const BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
    int outliers = 0;
    for (const auto& s : simulation.samples) outliers += s.outlier ? 1 : 0;
    // About 15 of 300 samples are expected at 5 percent. Without this floor, a draw with hardly
    // any outliers would let the rejection check pass while proving little.
    ASSERT_GT(outliers, 5);
    // Starting at the truth takes the quality of the start out of the test, leaving only the
    // choice of residuals.
    const refinement::RefinementResult result = refinement::RefineBasic(InputOf(simulation), simulation.truth);
    ASSERT_EQ(result.status, RefinementStatus::Refined) << result.message;
    EXPECT_EQ(result.sampleCount, options.sampleCount);
    // Each outlier gives two residuals, one for its start and one for its end point, so 15
    // outliers would mean 30 rejections. The exact match fails on a missed outlier as well as on a
    // good residual thrown out.
    EXPECT_EQ(result.rejectedCount, 2 * outliers);
    // Strictly more, so some residuals must have lost weight without being rejected outright.
    EXPECT_GT(result.downweightedCount, result.rejectedCount);
}

struct PlaneGroupCase {
    const char* name;
    bool planePerSample;
    int expectedGroups;
};

// Samples share a plane when their planes are stated alike; a plane measured anew for each sample
// makes each its own group.
TEST(BasicRefinement, GroupsTheSamplesByTheirPlanes) {
    // As stated, the 300 samples lie on 8 shared planes. Continuous noise leaves no two planes
    // alike, which gives 300 groups.
    const PlaneGroupCase cases[] = {{"planes as stated", false, 8}, {"a plane per sample", true, 300}};
    for (const PlaneGroupCase& c : cases) {
        BasicSimulation simulation = simulation::SimulateBasicCalibration(Scenario(2, 0.0));
        if (c.planePerSample) AddPlaneNoise(simulation, 2);
        const refinement::RefinementResult result = refinement::RefineBasic(InputOf(simulation), simulation.truth);
        ASSERT_EQ(result.status, RefinementStatus::Refined) << c.name;
        EXPECT_EQ(result.groupCount, c.expectedGroups) << c.name;
        // Clusters follow the samples and not the planes, so their count stays at 300 in both
        // cases.
        EXPECT_EQ(result.clusterCount, 300) << c.name;
    }
}

// Graded on the calibration's own matrix, the refinement's grading gives the run's own checks: the
// same statistics, limits and words.
TEST(BasicRefinement, GradingTheCalibratedMatrixGivesTheRunsOwnGrade) {
    ScratchDirectory scratch;
    for (std::uint64_t seed : {1, 2, 3}) {
        const BasicSimulation simulation = simulation::SimulateBasicCalibration(Scenario(seed, 0.05));
        ASSERT_TRUE(simulation::WriteMeasurementInputFile(kInput, simulation));
        const auto calibration = std::make_unique<GyraCalibration>(0, 19.05, 1.0, kInput);
        double caller[16];
        RunBasicCalibration(*calibration, caller);
        const std::vector<GradeCheck> own = ExplainBasicGrade(*calibration);
        // No fit runs here: the result is filled by hand with the calibration's matrix and marked
        // as refined, so any difference in the grades comes from the grading alone.
        refinement::RefinementResult result;
        result.status = RefinementStatus::Refined;
        std::copy(calibration->resultTransform, calibration->resultTransform + 16, result.matrix);
        refinement::GradeBasicRefinement(*calibration, result);
        // Fatal, because the loop below indexes both lists by the length of one.
        ASSERT_EQ(result.grade.size(), own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(result.grade[i].name, own[i].name);
            // The tolerance is relative: a figure of 0.02 may differ by 2e-14, and a figure of
            // zero must match exactly.
            EXPECT_NEAR(result.grade[i].figure, own[i].figure, 1e-12 * std::fabs(own[i].figure)) << own[i].name;
            EXPECT_EQ(result.grade[i].passed, own[i].passed) << own[i].name;
            EXPECT_EQ(result.grade[i].tested, own[i].tested) << own[i].name;
        }
        // GetRunResult takes no object and tells what the latest run left, so it must be read
        // before the next seed's run replaces it.
        EXPECT_EQ(static_cast<int>(result.result), static_cast<int>(gyracal::GetRunResult())) << "seed " << seed;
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
    // Each seed is a fresh draw of points, directions and planes. The tally collects the errors of
    // both matrices, and judgement waits until after the loop because medians and coverage need
    // all seeds.
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const CalibratedAndRefined run =
            CalibratedThenRefined(Scenario(static_cast<std::uint64_t>(seed), GetParam().outliers), true);
        ASSERT_EQ(run.refined.status, RefinementStatus::Refined) << run.refined.message;
        tally.Add(seed, ErrorsAgainst(run.truth, run.calibrated), ErrorsAgainst(run.truth, run.refined.matrix),
                  run.refined, Line("w %.3g", run.refined.directionWeightMm));
    }
    tally.ExpectHonestAndCloser(kNeededCoverage, kGain);
}

// The names become part of the test names, where GoogleTest accepts no spaces, hence the joined
// words.
INSTANTIATE_TEST_SUITE_P(Noise, BasicRefinementOnNoisyData,
                         ::testing::Values(NoisyCase{"Gaussian", 0.0}, NoisyCase{"FivePercentOutliers", 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gyracal::testing
