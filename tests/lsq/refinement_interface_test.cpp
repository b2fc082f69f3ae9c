// The refinement as hosts reach it: the plain C functions, their argument checks, the run status
// they leave alone, and the samples the file-based basic refinement picks.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic/basic_driver.h"
#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "gyracal/gyracal_c.h"
#include "basic/GyraCalibration.h"
#include "multifile/multifile_driver.h"
#include "platform/platform.h"
#include "lsq/basic_refinement.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/shared_library.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::ScratchDirectory;

constexpr const char* kInput = "refine_input.txt";

void WriteBasicInput(std::uint64_t seed, double* truth, double outlierFraction = 0.0) {
    gyracal::simulation::BasicSimulationOptions options;
    options.seed = seed;
    options.sampleCount = 200;
    options.pointNoiseMm = 0.005;
    options.directionNoise = 1e-4;
    options.outlierFraction = outlierFraction;
    const auto simulation = gyracal::simulation::SimulateBasicCalibration(options);
    ASSERT_TRUE(gyracal::simulation::WriteMeasurementInputFile(kInput, simulation));
    std::copy(simulation.truth, simulation.truth + 16, truth);
}

// The calibrated run's matrix, and its retained samples on the object.
std::unique_ptr<GyraCalibration> CalibratedRun(double* matrix) {
    auto calibration = std::make_unique<GyraCalibration>(0, 19.05, 1.0, kInput);
    gyracal::RunBasicCalibration(*calibration, matrix);
    std::copy(calibration->resultTransform, calibration->resultTransform + 16, matrix);
    return calibration;
}

TEST(RefinementInterface, SharedLibraryExportsTheRefinementUnderCNames) {
    const gyracal::testing::SharedLibrary library(GYRACAL_SHARED_LIBRARY_PATH);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    for (const char* name : {"gyracal_refine_basic", "gyracal_refine_multi", "gyracal_has_refinement"}) {
        EXPECT_NE(library.Symbol(name), nullptr) << name;
    }
    using HasRefinement = int (*)();
    const auto has = reinterpret_cast<HasRefinement>(library.Symbol("gyracal_has_refinement"));
    ASSERT_NE(has, nullptr);
    EXPECT_EQ(has(), 1);
}

// Every sample read counts, outliers too: the robust loss, not the distance filter, decides
// what each counts for (gross ones are rejected by the fit itself).
TEST(RefinementInterface, FileBasedBasicRefinementFitsEverySampleRead) {
    ScratchDirectory scratch;
    double truth[16], matrix[16];
    WriteBasicInput(3, truth, 0.05);
    const auto calibrated = CalibratedRun(matrix);
    ASSERT_LT(calibrated->validCount, calibrated->sampleCount);  // the filter did remove some
    gyracal_refinement result{};
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(gyracal_refine_basic(kInput, 0, matrix, &result), 1) << result.message;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.sample_count, calibrated->sampleCount);
    EXPECT_EQ(result.residual_count, 3 * calibrated->sampleCount);
    EXPECT_GT(result.downweighted_count, 0);
    // The outliers' points are rejected, and the RMS is that of the residuals kept: the noise's.
    EXPECT_GT(result.rejected_count, 0);
    EXPECT_LT(result.residual_rms_mm, 0.01);
}

TEST(RefinementInterface, CBasicRefinementMatchesTheLibraryAndLeavesTheRunStatus) {
    ScratchDirectory scratch;
    double truth[16], matrix[16];
    WriteBasicInput(4, truth);
    const auto calibrated = CalibratedRun(matrix);
    // What the C function does on its own intake: every sample read, from `matrix`, then graded.
    const auto expected = gyracal::refinement::RefineBasicCalibration(*calibrated, matrix);

    gyracal::SetRunResult(TROVA_CALIB_CURRENT_MATRIX_OK);
    gyracal::SetRunProgress(0.5f);
    std::vector<double> start(2000), refined(2000);
    std::vector<int> groups(2000, -1);
    gyracal_refinement result{};
    result.start_residuals = start.data();
    result.residuals = refined.data();
    result.residual_groups = groups.data();
    result.residual_capacity = static_cast<int>(refined.size());
    // The current matrix file "0-Trova.txt" is missing: the intake would set result code 5.
    ASSERT_EQ(gyracal_refine_basic(kInput, 0, matrix, &result), 1) << result.message;
    EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_CURRENT_MATRIX_OK);
    EXPECT_EQ(gyracal::GetRunProgress(), 0.5f);

    EXPECT_EQ(result.status, GYRACAL_REFINE_OK);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(result.matrix[k], expected.matrix[k]);
    EXPECT_EQ(result.residual_count, expected.residualCount);
    EXPECT_EQ(result.rotation_expanded_deg, expected.expandedRotationDeg);
    EXPECT_EQ(result.translation_expanded_mm, expected.expandedTranslationMm);
    EXPECT_EQ(result.start_within_uncertainty, 0);
    EXPECT_NE(std::string(result.verdict).find("not within U"), std::string::npos) << result.verdict;
    ASSERT_LE(result.residual_count, result.residual_capacity);
    EXPECT_EQ(refined[0], expected.residuals[0]);
    EXPECT_EQ(start[result.residual_count - 1], expected.startResiduals.back());
    EXPECT_EQ(groups[0], 0);
    EXPECT_EQ(groups[result.residual_count - 1], 2);
    EXPECT_EQ(groups[result.residual_count], -1);  // nothing written past the residuals

    // What the uncertainty rests on, and the grade: 8 planes, many samples, good data against the
    // identity as the current matrix.
    EXPECT_EQ(result.coverage_factor, expected.coverageFactor);
    EXPECT_EQ(result.effective_dof, expected.effectiveDof);
    EXPECT_GT(result.effective_dof, 50.0);
    EXPECT_NEAR(result.coverage_factor, 2.0, 0.05);
    EXPECT_EQ(result.group_count, 8);
    EXPECT_EQ(result.start_source, 0);
    EXPECT_EQ(result.result, GYRACAL_CALIB_NEW_MATRIX_OK);
    EXPECT_EQ(static_cast<int>(expected.result), GYRACAL_CALIB_NEW_MATRIX_OK);
    EXPECT_EQ(result.meets_limits, 1);
    const std::string grade = result.grade;
    EXPECT_EQ(grade.find("[pass] rotation: "), 0u) << grade;
    EXPECT_NE(grade.find("[FAIL] current matrix: "), std::string::npos) << grade;
    EXPECT_NE(grade.find("[pass] new matrix beats current: "), std::string::npos) << grade;
    EXPECT_STREQ(result.uncertainty_warning, "");

    // Without a start and without a current matrix, the closed form leads to the same optimum (the
    // loss scale settles to within 5 % on either path, which moves it by a hundredth of U at most).
    gyracal_refinement fromSamples{};
    ASSERT_EQ(gyracal_refine_basic(kInput, 0, nullptr, &fromSamples), 1) << fromSamples.message;
    EXPECT_EQ(fromSamples.start_source, 2);
    for (int k : {3, 7, 11}) EXPECT_NEAR(fromSamples.matrix[k], result.matrix[k], 0.01 * result.translation_expanded_mm) << k;
    EXPECT_NEAR(std::atan2(fromSamples.matrix[4], fromSamples.matrix[0]), std::atan2(result.matrix[4], result.matrix[0]),
                0.01 * result.rotation_expanded_deg * 3.141592653589793 / 180.0);
    EXPECT_NE(std::string(fromSamples.verdict).find("the closed-form estimate is"), std::string::npos)
        << fromSamples.verdict;
}

TEST(RefinementInterface, BadInputGivesAStatusNotACrash) {
    ScratchDirectory scratch;
    EXPECT_EQ(gyracal_refine_basic(kInput, 0, nullptr, nullptr), 0);
    gyracal_refinement result{};
    EXPECT_EQ(gyracal_refine_basic("missing.txt", 0, nullptr, &result), 0);
    EXPECT_EQ(result.status, GYRACAL_REFINE_NOT_ENOUGH_DATA);

    double truth[16];
    WriteBasicInput(5, truth);
    double bad[16];
    std::copy(truth, truth + 16, bad);
    bad[5] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(gyracal_refine_basic(kInput, 0, bad, &result), 0);
    EXPECT_EQ(result.status, GYRACAL_REFINE_BAD_ARGUMENTS);

    EXPECT_EQ(gyracal_refine_multi(nullptr, 1, truth, nullptr, &result), 0);
    EXPECT_EQ(result.status, GYRACAL_REFINE_BAD_ARGUMENTS);
    gyracal_data_file_description missing{};
    std::snprintf(missing.scan_file_name, sizeof missing.scan_file_name, "none.scan");
    std::snprintf(missing.plane_file_name, sizeof missing.plane_file_name, "none.txt");
    EXPECT_EQ(gyracal_refine_multi(&missing, 1, truth, nullptr, &result), 0);
    EXPECT_EQ(result.status, GYRACAL_REFINE_NOT_ENOUGH_DATA);
    EXPECT_EQ(gyracal_has_refinement(), 1);
}

TEST(RefinementInterface, CMultiFileRefinementReachesTheTruthAndLeavesTheProgress) {
    ScratchDirectory scratch;
    gyracal::simulation::MultiFileScenario scenario;
    scenario.seed = 11;
    scenario.recordsPerFile = 300;
    scenario.pointsPerRecord = 100;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.startRotationErrorDegrees = 0.3;
    scenario.startTranslationErrorMm = 0.5;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    double matrix[16];
    std::copy(data.start, data.start + 16, matrix);
    const int count = static_cast<int>(data.files.size());
    ::testing::internal::CaptureStdout();
    const bool calibrated = fnGyraCalibrationPro(data.files.data(), count, 0, matrix, nullptr);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(calibrated);
    const float progress = gyracal::GetRunProgress();

    gyracal_refinement result{};
    const auto* files = reinterpret_cast<const gyracal_data_file_description*>(data.files.data());
    ASSERT_EQ(gyracal_refine_multi(files, count, data.start, matrix, &result), 1) << result.message;
    EXPECT_EQ(gyracal::GetRunProgress(), progress);
    // Records 0, 15, …, 285 of each file, less any whose every sample the outlier test rejected.
    EXPECT_LE(result.cluster_count, 3 * 20);
    EXPECT_GE(result.cluster_count, 3 * 18);
    for (int k : {3, 7, 11}) EXPECT_NEAR(result.matrix[k], data.truth[k], 0.05);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(result.start_matrix[k], matrix[k]);
    EXPECT_GT(result.condition_number, 1.0);
    EXPECT_GT(result.iterations, 0);
    EXPECT_EQ(result.converged, 1) << result.termination;
    EXPECT_EQ(result.group_count, 3);
    EXPECT_EQ(result.result, GYRACAL_CALIB_NEW_MATRIX_OK);
    EXPECT_EQ(result.meets_limits, 1);
    EXPECT_EQ(std::string(result.grade).find("[pass] mean distance of the kept samples within limit"), 0u)
        << result.grade;
    EXPECT_GE(result.coverage_factor, 2.0);
}

}  // namespace

namespace {

// Scan points that are not finite numbers are a fault of the data: the refinement says so with
// "not enough data" and where, rather than failing inside the solver as an internal error.
TEST(RefinementInterface, NonFiniteScanPointsAreADataError) {
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ScratchDirectory scratch;
        gyracal::simulation::GeneratedMultiFileData data;
        ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
        {
            // The first point of record 0, which the sample grid visits.
            std::fstream scan(data.scanPaths[0], std::ios::in | std::ios::out | std::ios::binary);
            scan.seekp(12 * sizeof(float));
            scan.write(reinterpret_cast<const char*>(&bad), sizeof bad);
        }
        gyracal_refinement result{};
        const auto* files = reinterpret_cast<const gyracal_data_file_description*>(data.files.data());
        ::testing::internal::CaptureStdout();
        const int ok = gyracal_refine_multi(files, static_cast<int>(data.files.size()), data.start, nullptr, &result);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(result.status, GYRACAL_REFINE_NOT_ENOUGH_DATA) << result.message;
        EXPECT_NE(std::string(result.message).find("not a finite number"), std::string::npos) << result.message;
    }
}

}  // namespace
