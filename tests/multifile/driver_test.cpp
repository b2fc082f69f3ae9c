#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <newmat/newmat.h>

#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/data_files.h"
#include "multifile/evaluation.h"
#include "multifile/final_report.h"
#include "multifile/multifile_driver.h"
#include "multifile/rotation_conversions.h"
#include "platform/platform.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using gyracal::MultiFileRun;
using gyracal::SilentObserver;
using gyracal::testing::JobFor;
using gyracal::simulation::GeneratedMultiFileData;
using gyracal::simulation::MultiFileScenario;
using gyracal::testing::FileExists;
using gyracal::testing::ReadFile;
using gyracal::testing::ScratchDirectory;

const std::string kReportPath = "data/TrovaInfiledCalibration_Report_Final.txt";

// Three files of 6 used records × 16 used points: enough kept samples per file for an angle residual.
MultiFileScenario SmallScenario() { return gyracal::testing::SmallMultiFileScenario(); }

GeneratedMultiFileData Generate(const MultiFileScenario& scenario) {
    GeneratedMultiFileData data;
    EXPECT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    return data;
}

NEWMAT::Matrix ToNewmat(const double* m) {
    NEWMAT::Matrix T(4, 4);
    T << m;
    return T;
}

// The evaluations the run should have made, recomputed from the files on their own.
struct Evaluations {
    std::vector<double> initialRaw, initialKept, finalRaw, finalKept, spreads;
};

Evaluations Recompute(GeneratedMultiFileData& data, const double* start, const double* refined, int count) {
    MultiFileCalibration context;
    const gyracal::RunObserver& quiet = SilentObserver();
    EXPECT_TRUE(gyracal::SetParametersFromMatrix(context, ToNewmat(start)));
    EXPECT_TRUE(gyracal::ReadDataFiles(context, "", gyracal::testing::FilePairsOf(data.files, count), quiet));
    Evaluations e;
    EXPECT_TRUE(gyracal::EvaluateTransform(context, ToNewmat(start), false, e.initialRaw, quiet));
    EXPECT_TRUE(gyracal::EvaluateTransform(context, ToNewmat(start), true, e.initialKept, quiet));
    EXPECT_TRUE(gyracal::EvaluateFileSpread(context, ToNewmat(start), e.spreads, quiet));
    if (refined != nullptr) {
        EXPECT_TRUE(gyracal::EvaluateTransform(context, ToNewmat(refined), false, e.finalRaw, quiet));
        EXPECT_TRUE(gyracal::EvaluateTransform(context, ToNewmat(refined), true, e.finalKept, quiet));
    }
    return e;
}

std::vector<double> Triple(const gyracal::Evaluation& e) {
    return e.computed ? std::vector<double>{e.mean_distance_mm, e.mean_angle_deg, e.spread_mm} : std::vector<double>{};
}

// The driver's run of a job, its messages dropped.
MultiFileRun Drive(const gyracal::MultiFileJob& job) {
    MultiFileRun run;
    gyracal::testing::MessageLog log;
    gyracal::RunMultiFileCalibration(job, log.observer(), run);
    return run;
}

// Angle of R_a⁻¹·R_b in degrees.
double RotationDifferenceDegrees(const double* a, const double* b) {
    double trace = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) trace += a[4 * k + i] * b[4 * k + i];
    return std::acos(std::fmin(1.0, std::fmax(-1.0, (trace - 1.0) * 0.5))) * 180.0 / M_PI;
}

struct Silenced {
    Silenced() { testing::internal::CaptureStdout(); }
    ~Silenced() { output = testing::internal::GetCapturedStdout(); }
    std::string output;
};

TEST(MultiFileDriver, RunFromAPerturbedStartCompletesAndReports) {
    ScratchDirectory scratch;
    GeneratedMultiFileData data = Generate(SmallScenario());
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    gyracal::SetRunResult(TROVA_CALIB_NONE);

    bool ok = false;
    {
        Silenced quiet;
        ok = fnGyraCalibrationPro(data.files.data(), 3, 0, matrix, nullptr);
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(fnGyraCalibProgress(), 100);

    const Evaluations e = Recompute(data, data.start, matrix, 3);
    const bool withinLimits = e.finalKept[0] < 0.1 && e.finalKept[1] < 0.05;
    EXPECT_EQ(gyracal::GetRunResult(), withinLimits ? TROVA_CALIB_NEW_MATRIX_OK : TROVA_CALIB_FAILED);
    // The report holds exactly the figures of the evaluations and the matrix handed back.
    EXPECT_EQ(ReadFile(kReportPath), gyracal::FormatFinalReport(gyracal::platform::CurrentDirectory(), e.initialRaw,
                                                                e.initialKept, matrix, e.finalRaw, e.finalKept));
    // The refinement moved the rotation towards the truth and brought the kept samples closer to
    // their planes. (The method stops on small relative steps, so it does not reach the truth.)
    EXPECT_LT(RotationDifferenceDegrees(matrix, data.truth), RotationDifferenceDegrees(data.start, data.truth));
    EXPECT_LT(e.finalKept[0], e.initialKept[0]);
    EXPECT_EQ(matrix[12], 0.0);
    EXPECT_EQ(matrix[15], 1.0);

    // The same run seen from inside: both passes end no worse than they began, the second moves the
    // translation, and the result is the same bit for bit.
    const MultiFileRun seen = Drive(JobFor(data, 3));
    ASSERT_TRUE(seen.completed);
    EXPECT_EQ(std::memcmp(seen.matrix.data(), matrix, sizeof(matrix)), 0);
    for (const gyracal::SolverSummary* pass : {&seen.first_pass, &seen.second_pass}) {
        EXPECT_GE(pass->iterations, 3);
        EXPECT_LE(pass->final_chi_square, pass->initial_chi_square);
        EXPECT_NE(pass->stop, gyracal::SolverStop::NotRun);
    }
    EXPECT_EQ(Triple(seen.final_kept), e.finalKept);
    ASSERT_EQ(seen.files_written.size(), 1u);
    EXPECT_TRUE(seen.files_written[0].complete);
    EXPECT_EQ(seen.files_written[0].path, kReportPath);
}

TEST(MultiFileDriver, GrossOutliersAreLeftOut) {
    ScratchDirectory scratch;
    MultiFileScenario scenario = SmallScenario();
    scenario.outlierFraction = 0.05;
    scenario.outlierOffsetMm = 10.0;
    GeneratedMultiFileData data = Generate(scenario);
    const MultiFileRun seen = Drive(JobFor(data, 3));
    ASSERT_TRUE(seen.completed);
    // Outliers of 5 to 15 mm pull the mean of all samples up; the kept samples do not see them.
    EXPECT_GT(seen.initial_all.mean_distance_mm, seen.initial_kept.mean_distance_mm + 0.2);
    EXPECT_GT(seen.final_all.mean_distance_mm, seen.final_kept.mean_distance_mm + 0.2);
    EXPECT_LT(seen.final_kept.mean_distance_mm, 0.1);
}

TEST(MultiFileDriver, ToleranceCheck) {
    ScratchDirectory scratch;
    GeneratedMultiFileData data = Generate(SmallScenario());
    const Evaluations e = Recompute(data, data.start, nullptr, 3);
    ASSERT_EQ(e.spreads.size(), 3u);
    const double smallest = std::fmin(e.spreads[0], std::fmin(e.spreads[1], e.spreads[2]));
    const double largest = std::fmax(e.spreads[0], std::fmax(e.spreads[1], e.spreads[2]));

    // Below the largest spread: rejected before anything is refined.
    {
        double matrix[16];
        std::memcpy(matrix, data.start, sizeof(matrix));
        double tolerances[3] = {(smallest + largest) / 2, -7.0, -7.0};
        gyracal::SetRunResult(TROVA_CALIB_NEW_MATRIX_OK);
        Silenced quiet;
        EXPECT_FALSE(fnGyraCalibrationPro(data.files.data(), 3, 0, matrix, tolerances));
        EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_FAILED);
        EXPECT_EQ(fnGyraCalibProgress(), 100);
        EXPECT_EQ(std::memcmp(matrix, data.start, sizeof(matrix)), 0);
        EXPECT_FALSE(FileExists(kReportPath));
        EXPECT_EQ(std::vector<double>(tolerances, tolerances + 3), e.spreads);
    }
    // Exactly the largest spread passes (the test is strict), and the spreads come back.
    {
        double matrix[16];
        std::memcpy(matrix, data.start, sizeof(matrix));
        double tolerances[3] = {largest, -7.0, -7.0};
        Silenced quiet;
        EXPECT_TRUE(fnGyraCalibrationPro(data.files.data(), 3, 0, matrix, tolerances));
        EXPECT_EQ(std::vector<double>(tolerances, tolerances + 3), e.spreads);
        EXPECT_TRUE(FileExists(kReportPath));
    }
}

TEST(MultiFileDriver, MissingThirdFileContinuesWithTwo) {
    ScratchDirectory scratch;
    GeneratedMultiFileData data = Generate(SmallScenario());
    std::remove(data.scanPaths[2].c_str());
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    double tolerances[3] = {1e9, -7.0, -7.0};
    {
        Silenced quiet;
        ASSERT_TRUE(fnGyraCalibrationPro(data.files.data(), 3, 0, matrix, tolerances));
    }
    const MultiFileRun seen = Drive(JobFor(data, 3, nullptr, 1e9));
    const Evaluations e = Recompute(data, data.start, matrix, 2);
    ASSERT_EQ(e.spreads.size(), 2u);
    EXPECT_EQ(tolerances[0], e.spreads[0]);
    EXPECT_EQ(tolerances[1], e.spreads[1]);
    EXPECT_EQ(tolerances[2], -7.0);
    EXPECT_EQ(Triple(seen.final_kept), e.finalKept);
    // The run value tells the same: two files read with their spreads, the third not read.
    ASSERT_EQ(seen.files.size(), 3u);
    EXPECT_EQ(seen.files[0].spread_mm, e.spreads[0]);
    EXPECT_EQ(seen.files[1].spread_mm, e.spreads[1]);
    EXPECT_FALSE(seen.files[2].read);
    EXPECT_FALSE(seen.files[2].spread_computed);
}

TEST(MultiFileDriver, NothingReadableLeavesEverythingAlone) {
    ScratchDirectory scratch;
    GeneratedMultiFileData data = Generate(SmallScenario());
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    double tolerances[3] = {1e9, -7.0, -7.0};
    for (int count : {0, -1}) {
        gyracal::SetRunResult(TROVA_CALIB_CURRENT_MATRIX_OK);
        EXPECT_FALSE(fnGyraCalibrationPro(data.files.data(), count, 0, matrix, tolerances));
        EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_CURRENT_MATRIX_OK);
    }
    std::remove(data.planePaths[0].c_str());  // the first pair unreadable: nothing is read at all
    EXPECT_FALSE(fnGyraCalibrationPro(data.files.data(), 3, 0, matrix, tolerances));
    EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_CURRENT_MATRIX_OK);
    EXPECT_EQ(std::memcmp(matrix, data.start, sizeof(matrix)), 0);
    EXPECT_EQ(tolerances[0], 1e9);
    EXPECT_FALSE(FileExists(kReportPath));
}

TEST(MultiFileDriver, UndefinedModelFailsTheRunWithoutTouchingTheMatrix) {
    // Two used records of 8 points per file: no file reaches the 31 samples of an angle residual,
    // the mean angle is 0/0 and the refinement cannot start. The run fails instead of crashing.
    ScratchDirectory scratch;
    MultiFileScenario scenario = SmallScenario();
    scenario.recordsPerFile = 16;
    scenario.pointsPerRecord = 200;
    GeneratedMultiFileData data = Generate(scenario);
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    gyracal::SetRunResult(TROVA_CALIB_NEW_MATRIX_OK);
    bool ok = true;
    {
        Silenced quiet;
        ok = fnGyraCalibrationPro(data.files.data(), 3, 0, matrix, nullptr);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_FAILED);
    EXPECT_EQ(std::memcmp(matrix, data.start, sizeof(matrix)), 0);
    EXPECT_FALSE(FileExists(kReportPath));
}

}  // namespace
