// The multi-file refinement on generated scan and plane files with a known accessory transform.

#include "lsq/multifile_refinement.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/residual_model.h"
#include "multifile/multifile_driver.h"
#include "lsq/refinement_accuracy.h"
#include "lsq/refinement_result.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

using refinement::RefinementResult;
using refinement::RefinementStatus;
using simulation::GeneratedMultiFileData;
using simulation::MultiFileScenario;

constexpr int kSeeds = 10;
constexpr int kNeededCoverage = 8;
constexpr double kGain = 10.0;  // how many times closer the refinement's median errors must be

MatrixErrors ErrorsAgainst(const double* truth, const double* m) {
    // The angle of M·Tᵀ from its skew part and trace.
    double D[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            D[3 * r + c] = m[4 * r] * truth[4 * c] + m[4 * r + 1] * truth[4 * c + 1] + m[4 * r + 2] * truth[4 * c + 2];
        }
    }
    const double sx = D[7] - D[5], sy = D[2] - D[6], sz = D[3] - D[1];
    const double angle = std::atan2(0.5 * std::sqrt(sx * sx + sy * sy + sz * sz), 0.5 * (D[0] + D[4] + D[8] - 1.0));
    const double dx = m[3] - truth[3], dy = m[7] - truth[7], dz = m[11] - truth[11];
    return {angle * kDegreesPerRadian, std::sqrt(dx * dx + dy * dy + dz * dz)};
}

MultiFileScenario Scenario(std::uint64_t seed) {
    MultiFileScenario scenario;
    scenario.seed = seed;
    scenario.files = 3;
    scenario.recordsPerFile = 300;
    scenario.pointsPerRecord = 100;
    scenario.planePointsPerFile = 40;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.poseNoiseMm = 0.005;
    scenario.poseNoiseDegrees = 0.001;
    scenario.startRotationErrorDegrees = 0.3;
    scenario.startTranslationErrorMm = 0.5;
    scenario.directory = "data";
    return scenario;
}

// The calibrated run from the scenario's start, then the refinement from its matrix over every grid
// sample.
CalibratedAndRefined CalibratedThenRefined(const MultiFileScenario& scenario) {
    GeneratedMultiFileData data;
    EXPECT_TRUE(GenerateFiles(scenario, data));
    CalibratedAndRefined run{};
    std::copy(data.truth, data.truth + 16, run.truth);
    std::copy(data.start, data.start + 16, run.calibrated);
    const int count = static_cast<int>(data.files.size());
    MultiFileRun calibration;
    RunMultiFileCalibration(JobFor(data, count), SilentObserver(), calibration);
    EXPECT_TRUE(calibration.completed);
    std::copy(calibration.matrix.begin(), calibration.matrix.end(), run.calibrated);
    run.refined = refinement::RefineMultiFileFromFiles(data.files.data(), count, data.start, run.calibrated);
    return run;
}

TEST(MultiFileRefinement, RecoversTheTruthFromNoiseFreeDataToTheFloatLimit) {
    ScratchDirectory scratch;
    MultiFileScenario scenario = Scenario(5);
    scenario.scanNoiseMm = scenario.planeNoiseMm = scenario.poseNoiseMm = scenario.poseNoiseDegrees = 0.0;
    const CalibratedAndRefined run = CalibratedThenRefined(scenario);
    ASSERT_EQ(run.refined.status, RefinementStatus::Refined) << run.refined.message;
    const MatrixErrors refined = ErrorsAgainst(run.truth, run.refined.matrix);
    EXPECT_LT(refined.angleDeg, 1e-5);
    EXPECT_LT(refined.distanceMm, 1e-4);
}

// The refinement's residuals under a matrix are the run's distance residuals with their sign over
// every grid sample, in the same order, against the same planes: not only the samples the run's
// outlier test kept (it judges them by the start, and removes clean ones), and the gross errors are
// rejected by the fit itself.
TEST(MultiFileRefinement, FitsEveryGridSampleAndRejectsTheGrossErrorsItself) {
    ScratchDirectory scratch;
    MultiFileScenario scenario = Scenario(3);
    scenario.outlierFraction = 0.05;
    GeneratedMultiFileData data;
    ASSERT_TRUE(GenerateFiles(scenario, data));
    MultiFileCalibration context;
    ASSERT_TRUE(ReadIntoContext(data, data.start, context));
    ASSERT_FALSE(context.keptSamples.empty());

    std::vector<double> distances, angles;
    double spread = 0.0;
    ASSERT_TRUE(ComputeResiduals(context, context.parameters, false, distances, angles, spread, SilentObserver()));
    ASSERT_LT(context.keptSamples.size(), distances.size());
    const RefinementResult refined = refinement::RefineMultiFile(context, data.start);
    ASSERT_EQ(refined.status, RefinementStatus::Refined) << refined.message;
    ASSERT_EQ(refined.startResiduals.size(), distances.size());
    EXPECT_EQ(refined.sampleCount, static_cast<int>(distances.size()));
    for (std::size_t i = 0; i < distances.size(); ++i) {
        EXPECT_NEAR(std::fabs(refined.startResiduals[i]), distances[i], 1e-9) << "sample " << i;
    }
    EXPECT_EQ(refined.residualGroups.front(), 0);
    EXPECT_EQ(refined.residualGroups.back(), scenario.files - 1);
    // The outliers (5 % of the scan points, 5–15 mm along their ray) are beyond 8 robust σ.
    EXPECT_GT(refined.rejectedCount, 0);
}

// Graded on the calibration's own matrix, the refinement's grading gives the run's own two limit
// checks and result; the files are the groups.
TEST(MultiFileRefinement, GradingTheRunsMatrixGivesTheRunsOwnGrade) {
    ScratchDirectory scratch;
    // Without offsets the run accepts its matrix (1); with these it fails the mean distance (3).
    for (const auto& [offset, expected] : {std::pair{0.0, ResultCode::NewMatrixOk}, std::pair{0.5, ResultCode::Failed}}) {
        MultiFileScenario scenario = Scenario(4);
        scenario.fileOffsetMm = offset;
        GeneratedMultiFileData data;
        ASSERT_TRUE(GenerateFiles(scenario, data));
        MultiFileRun run;
        RunMultiFileCalibration(JobFor(data, scenario.files), SilentObserver(), run);
        ASSERT_TRUE(run.completed);
        MultiFileCalibration context;
        ASSERT_TRUE(ReadIntoContext(data, data.start, context));
        RefinementResult result = refinement::RefineMultiFile(context, run.matrix.data());
        ASSERT_EQ(result.status, RefinementStatus::Refined) << result.message;
        EXPECT_EQ(result.groupCount, scenario.files);
        std::copy(run.matrix.begin(), run.matrix.end(), result.matrix);
        refinement::GradeMultiFileRefinement(context, result);
        ASSERT_EQ(result.grade.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(result.grade[i].name, run.grade[i].name);
            EXPECT_NEAR(result.grade[i].figure, run.grade[i].figure, 1e-9 * std::fabs(run.grade[i].figure));
            EXPECT_EQ(result.grade[i].passed, run.grade[i].passed) << run.grade[i].reason;
        }
        EXPECT_EQ(run.result, expected) << "offset " << offset;
        EXPECT_EQ(result.result, run.result) << "offset " << offset;
    }
}

class MultiFileRefinementOnNoisyData : public ::testing::TestWithParam<double> {};

TEST_P(MultiFileRefinementOnNoisyData, TruthWithinExpandedUncertaintyAndFarCloserThanTheCalibratedMatrix) {
    ScratchDirectory scratch;
    AccuracyTally tally;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        MultiFileScenario scenario = Scenario(static_cast<std::uint64_t>(seed));
        scenario.outlierFraction = GetParam();
        const CalibratedAndRefined run = CalibratedThenRefined(scenario);
        ASSERT_EQ(run.refined.status, RefinementStatus::Refined) << run.refined.message;
        tally.Add(seed, ErrorsAgainst(run.truth, run.calibrated), ErrorsAgainst(run.truth, run.refined.matrix),
                  run.refined, Line("n %d clusters %d", run.refined.residualCount, run.refined.clusterCount));
    }
    tally.ExpectHonestAndCloser(kNeededCoverage, kGain);
}

INSTANTIATE_TEST_SUITE_P(Noise, MultiFileRefinementOnNoisyData, ::testing::Values(0.0, 0.05),
                         [](const auto& info) { return info.param == 0.0 ? std::string("Gaussian") : std::string("FivePercentOutliers"); });

}  // namespace
}  // namespace gyracal::testing
