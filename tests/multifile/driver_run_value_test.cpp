// What the driver puts into its run value: the intake file by file, the evaluations and the grade,
// the progress it reports and the hook it calls, and where its report goes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include <newmat/newmat.h>

#include "multifile/MultiFileCalibration.h"
#include "multifile/multifile_driver.h"
#include "multifile/residual_model.h"
#include "multifile/rotation_conversions.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using gyracal::MultiFileJob;
using gyracal::MultiFileRun;
using gyracal::testing::FileExists;
using gyracal::testing::JobFor;

// The tests append this to "data/" for the default place of the report, or join it to the output
// folder of a job.
const std::string kReportName = "TrovaInfiledCalibration_Report_Final.txt";

// One driver run with everything it told: the value, its lines and alerts, every progress value,
// and what the hook saw of the context.
struct DriverRun {
    MultiFileRun run;
    std::string lines;
    std::vector<std::string> alerts;
    std::vector<float> progress;
    int hookCalls = 0;
    // Row by row. It keeps its initial value when the hook is not called, so the hook count and
    // the matrix are both worth checking.
    gyracal::Matrix4 hookMatrix{};
    std::vector<int> hookKept;
};

// Takes the job by value, so the hook is set on a copy and the caller's job stays as it was. An
// afterEvaluation the caller had set is replaced.
DriverRun Drive(MultiFileJob job) {
    DriverRun d;
    // The hook writes into d by reference. That holds because the run is over before d is
    // returned.
    job.afterEvaluation = [&d](const MultiFileCalibration& context) {
        ++d.hookCalls;
        const NEWMAT::Matrix T = gyracal::BuildTransform(context);
        // NEWMAT counts rows and columns from 1, the flat array from 0: k = 6 reads T(2, 3), since
        // 6 / 4 + 1 = 2 and 6 % 4 + 1 = 3.
        for (int k = 0; k < 16; ++k) d.hookMatrix[static_cast<std::size_t>(k)] = T(k / 4 + 1, k % 4 + 1);
        d.hookKept = context.keptSamples;
    };
    gyracal::testing::MessageLog log;
    gyracal::RunMultiFileCalibration(job, log.observer(), d.run);
    d.lines = log.lines();
    d.alerts = log.alerts();
    d.progress = log.progress();
    return d;
}

// Compares bytes, which is stricter than ==: 0.0 and -0.0 differ here, and any difference in the
// last bit counts. It suits checks that two runs did the same arithmetic.
bool SameBits(const gyracal::Matrix4& a, const gyracal::Matrix4& b) {
    return std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

class DriverRunValue : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on files that
    // were not generated.
    void SetUp() override { ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data)); }

    // Declared first, so it is in place before SetUp generates the files and is destroyed after
    // the scenario and the data.
    gyracal::testing::ScratchDirectory scratch;
    gyracal::simulation::MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
    gyracal::simulation::GeneratedMultiFileData data;
};

// The tolerance of 1e9 makes the driver compute each file's spread, which the test needs, while
// being far too wide to reject the run.
TEST_F(DriverRunValue, IntakeFileByFile) {
    const DriverRun d = Drive(JobFor(data, 3, nullptr, 1e9));
    ASSERT_TRUE(d.run.completed);
    const MultiFileRun& run = d.run;
    ASSERT_EQ(run.files.size(), 3u);
    // 90 records: the grid visits 0, 15, …, 75; of 400 points 0, 25, …, 375.
    std::size_t first = 0;
    // Here first is the number of grid samples in the files before f. With 96 per file the
    // stretches are 0 to 95, 96 to 191 and 192 to 287.
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        SCOPED_TRACE(f);
        const gyracal::FileOutcome& file = run.files[f];
        EXPECT_TRUE(file.read);
        EXPECT_EQ(file.files.scan, data.scanPaths[f]);
        EXPECT_EQ(file.records, 90u);
        EXPECT_EQ(file.trailing_bytes, 0u);
        EXPECT_EQ(file.grid_records, 6u);
        // 6 records of 16 points each.
        EXPECT_EQ(file.grid_samples, 96u);
        EXPECT_EQ(file.plane_points, static_cast<std::size_t>(scenario.planePointsPerFile));
        EXPECT_FALSE(file.plane_stopped_early);
        EXPECT_TRUE(file.plane_fitted);
        const auto& n = file.plane_normal;
        // The squared length of the plane normal, so the fit must hand back a unit vector.
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
        EXPECT_TRUE(file.spread_computed);
        EXPECT_GE(file.spread_mm, 0.0);
        // The file's kept samples are the kept numbers within its stretch of the grid.
        const auto& numbers = run.kept_sample_numbers;
        // Sample numbers run on across the files, so a file's share is found by its half-open
        // range: number 96 belongs to the second file, not the first.
        const auto inFile = std::count_if(numbers.begin(), numbers.end(), [&](long long s) {
            return s >= static_cast<long long>(first) && s < static_cast<long long>(first + file.grid_samples);
        });
        EXPECT_EQ(file.kept_samples, static_cast<std::size_t>(inFile));
        // Advances by every grid sample of the file, kept or not, because the numbering counts the
        // dropped ones too. After the loop it is the total.
        first += file.grid_samples;
    }
    EXPECT_EQ(run.samples_total, first);
    EXPECT_EQ(run.samples_kept, run.kept_sample_numbers.size());
    // Strictly fewer: the scenario has to lose at least one sample, or the checks on kept numbers
    // would not tell kept from all.
    EXPECT_LT(run.samples_kept, run.samples_total);
    EXPECT_TRUE(std::is_sorted(run.kept_sample_numbers.begin(), run.kept_sample_numbers.end()));
    // The run stores wider integers than the context, so they are converted before comparing.
    // Equality covers the order as well as the values.
    EXPECT_EQ(d.hookKept, std::vector<int>(run.kept_sample_numbers.begin(), run.kept_sample_numbers.end()));
    // The final residuals are the ones the kept figures were formed from.
    ASSERT_EQ(run.final_residuals_mm.size(), run.samples_kept);
    // Compared exactly, with no margin: averaging the stored residuals again must give the very
    // same double.
    EXPECT_EQ(gyracal::MeanOf(run.final_residuals_mm), run.final_kept.mean_distance_mm);
    for (const gyracal::Evaluation* e : {&run.initial_all, &run.initial_kept, &run.final_all, &run.final_kept})
        EXPECT_TRUE(e->computed);
    EXPECT_TRUE(d.alerts.empty());
}

TEST_F(DriverRunValue, GradeIsTheKeptFiguresOfTheRefinedMatrixAndEachFilesTolerance) {
    const DriverRun d = Drive(JobFor(data, 3, nullptr, 1e9));
    const MultiFileRun& run = d.run;
    // Two limits on the final kept figures come first, then one check per file, so file f is found
    // at index 2 + f.
    ASSERT_EQ(run.grade.size(), 2u + 3u);
    EXPECT_EQ(run.grade[0].figure, run.final_kept.mean_distance_mm);
    EXPECT_EQ(run.grade[0].limit, 0.1);
    EXPECT_EQ(run.grade[1].figure, run.final_kept.mean_angle_deg);
    EXPECT_EQ(run.grade[1].limit, 0.05);
    // The two limits alone decide here, since every file passes a tolerance of 1e9. The expected
    // code is derived from them, so the test holds whether or not the refined matrix meets the
    // limits.
    const bool accepted = run.grade[0].passed && run.grade[1].passed;
    EXPECT_EQ(run.result, accepted ? gyracal::ResultCode::NewMatrixOk : gyracal::ResultCode::Failed);
    EXPECT_TRUE(run.result_set);
    for (std::size_t f = 0; f < 3; ++f) {
        const gyracal::GradeCheck& check = run.grade[2 + f];
        EXPECT_EQ(check.figure, run.files[f].spread_mm);
        EXPECT_EQ(check.limit, 1e9);
        EXPECT_TRUE(check.passed && check.tested);
        EXPECT_FALSE(check.reason.empty());
    }
    // Without a tolerance only the two limits are graded.
    EXPECT_EQ(Drive(JobFor(data, 3)).run.grade.size(), 2u);
}

// 0 at the start, 0 again before the first pass, one step of 0.0025 per iteration (formed as the
// run status forms it), 0.5 before the second pass, its steps, 1 at the end; then the hook, once.
TEST_F(DriverRunValue, ProgressFollowsThePassesAndTheHookSeesTheRefinedContext) {
    const DriverRun d = Drive(JobFor(data, 3));
    ASSERT_TRUE(d.run.completed);
    const int first = d.run.first_pass.iterations;
    const int second = d.run.second_pass.iterations;
    // The four fixed values are the two zeros, 0.5 and 1. With 3 and 4 iterations there are 11
    // values, 0.5 at index 5 and 1 at index 10.
    ASSERT_EQ(d.progress.size(), static_cast<std::size_t>(4 + first + second));
    EXPECT_EQ(d.progress[0], 0.0f);
    EXPECT_EQ(d.progress[1], 0.0f);
    EXPECT_EQ(d.progress[static_cast<std::size_t>(2 + first)], 0.5f);
    EXPECT_EQ(d.progress.back(), 1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        // Index of the value a pass starts from: 1 for the second zero, 2 + first for the 0.5. Its
        // steps follow directly after it.
        const std::size_t begin = pass == 0 ? 1 : static_cast<std::size_t>(2 + first);
        const std::size_t steps = static_cast<std::size_t>(pass == 0 ? first : second);
        // The sum is formed in double and rounded to float at every step; adding in another
        // precision could differ in the last bit and fail the exact comparison. The largest k + 1
        // is 2 + first + second, just before the closing 1.
        for (std::size_t k = begin; k < begin + steps; ++k)
            EXPECT_EQ(d.progress[k + 1], static_cast<float>(static_cast<double>(d.progress[k]) + 0.0025)) << k;
    }
    EXPECT_EQ(d.hookCalls, 1);
    // The transform built from the context inside the hook equals the returned matrix bit for bit,
    // so the hook has to run after the refined parameters are in the context.
    EXPECT_TRUE(SameBits(d.hookMatrix, d.run.matrix));
    EXPECT_TRUE(d.run.refined);
}

TEST_F(DriverRunValue, ASpreadAboveTheToleranceStopsTheRunBeforeTheRefinement) {
    // A first run that cannot be rejected measures the spreads, from which the second run's
    // tolerance is chosen.
    const DriverRun all = Drive(JobFor(data, 3, nullptr, 1e9));
    double smallest = all.run.files[0].spread_mm;
    for (const gyracal::FileOutcome& f : all.run.files) smallest = std::min(smallest, f.spread_mm);
    // A report left by the first run would make the check below, that the rejected run wrote none,
    // fail.
    std::filesystem::remove("data/" + kReportName);

    // Half the smallest spread puts every file above the tolerance: spreads of 0.04, 0.05 and 0.06
    // would give 0.02, and all three checks fail.
    const DriverRun d = Drive(JobFor(data, 3, nullptr, smallest / 2));
    const MultiFileRun& run = d.run;
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.rejected_by_tolerance);
    EXPECT_TRUE(run.result_set);
    EXPECT_EQ(run.result, gyracal::ResultCode::Failed);
    EXPECT_FALSE(run.refined);
    // Only the start and the end are reported, as neither pass begins.
    EXPECT_EQ(d.progress, (std::vector<float>{0.0f, 1.0f}));
    // The spreads do not depend on the tolerance, so both runs must give identical values.
    for (std::size_t f = 0; f < 3; ++f) EXPECT_EQ(run.files[f].spread_mm, all.run.files[f].spread_mm);
    ASSERT_EQ(run.grade.size(), 5u);
    // The two limits keep their places in the grade but are marked untested, because a rejected
    // run has no final figures to hold against them.
    EXPECT_FALSE(run.grade[0].tested);
    EXPECT_FALSE(run.grade[1].tested);
    EXPECT_TRUE(std::all_of(run.grade.begin() + 2, run.grade.end(),
                            [](const gyracal::GradeCheck& c) { return !c.passed; }));
    EXPECT_FALSE(run.initial_all.computed);
    EXPECT_TRUE(run.files_written.empty());
    EXPECT_FALSE(FileExists("data/" + kReportName));
    EXPECT_EQ(d.hookCalls, 0);
}

TEST_F(DriverRunValue, NoReadablePairSetsNoResult) {
    // Losing one file of the first pair is enough: the other two pairs are intact, yet none is
    // read, and there is a single warning rather than one per file.
    std::filesystem::remove(data.planePaths[0]);
    const DriverRun d = Drive(JobFor(data, 3, nullptr, 1e9));
    EXPECT_FALSE(d.run.completed);
    // Distinct from a rejected run, which does set Failed. Here nothing was graded, so no result
    // is set.
    EXPECT_FALSE(d.run.result_set);
    ASSERT_EQ(d.run.files.size(), 3u);
    for (const gyracal::FileOutcome& f : d.run.files) EXPECT_FALSE(f.read);
    ASSERT_EQ(d.run.warnings.size(), 1u);
    EXPECT_NE(d.run.warnings[0].find("cannot be opened"), std::string::npos) << d.run.warnings[0];
    EXPECT_EQ(d.progress, std::vector<float>{0.0f});
    EXPECT_EQ(d.lines, "");
    EXPECT_EQ(d.hookCalls, 0);
}

// The report goes beside the first scan file, or into the output folder (made with its parents);
// without its bit nothing is written and no folder made. The matrix is the same whatever is written.
TEST_F(DriverRunValue, ReportPlaceAndWriteFlags) {
    // The matrix every case below must reproduce. This run's report is removed next, so that the
    // cases start without one.
    const gyracal::Matrix4 alone = Drive(JobFor(data, 3)).run.matrix;
    std::filesystem::remove("data/" + kReportName);
    const struct {
        const char* outputFolder;
        unsigned writeFiles;
        const char* report;  // null: none anywhere
    } cases[] = {
        {"", gyracal::kAllFiles, "data/"},
        {"out/run 1", gyracal::kAllFiles, "out/run 1"},
        {"", gyracal::kAllFiles & ~gyracal::kFinalReportFile, nullptr},
        {"out/none", gyracal::kBasicReportFile | gyracal::kSummaryTableFile, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.outputFolder) + "/" + std::to_string(c.writeFiles));
        MultiFileJob job = JobFor(data, 3);
        job.outputFolder = c.outputFolder;
        job.writeFiles = c.writeFiles;
        const DriverRun d = Drive(job);
        EXPECT_TRUE(d.run.completed);
        EXPECT_TRUE(SameBits(d.run.matrix, alone));
        if (c.report == nullptr) {
            EXPECT_TRUE(d.run.files_written.empty());
            EXPECT_FALSE(FileExists("data/" + kReportName));
            // An empty output folder names no folder, so there is nothing to look for.
            if (*c.outputFolder != '\0') {
                EXPECT_FALSE(FileExists(c.outputFolder));
            }
            continue;
        }
        // Exactly one file, even with all the write flags set.
        ASSERT_EQ(d.run.files_written.size(), 1u);
        const std::string expected = gyracal::platform::JoinPath(c.report, kReportName);
        EXPECT_EQ(d.run.files_written[0].path, expected);
        EXPECT_TRUE(d.run.files_written[0].complete);
        EXPECT_TRUE(FileExists(expected));
        // Removed so that neither a later case nor the final check on the data folder finds an old
        // report.
        std::filesystem::remove(expected);
    }
    EXPECT_FALSE(FileExists("data/" + kReportName));
}

TEST_F(DriverRunValue, ACutScanFileAndAPlaneFileThatStopsBecomeWarnings) {
    {
        // Both streams append, so the 90 whole records and the valid points stay in front of the
        // damage. The block closes them, which flushes the bytes to disk before the driver reads
        // the files.
        std::ofstream scan(data.scanPaths[1], std::ios::binary | std::ios::app);
        scan << std::string(100, '\0');
        std::ofstream plane(data.planePaths[2], std::ios::app);
        // Two numbers and then a word: reading stops on this line, and the points before it still
        // count.
        plane << "1 2 oops\n";
    }
    const DriverRun d = Drive(JobFor(data, 3));
    ASSERT_TRUE(d.run.completed);
    EXPECT_EQ(d.run.files[1].trailing_bytes, 100u);
    EXPECT_TRUE(d.run.files[2].plane_stopped_early);
    EXPECT_EQ(d.run.files[2].plane_points, static_cast<std::size_t>(scenario.planePointsPerFile));
    ASSERT_EQ(d.run.warnings.size(), 2u);
    // Warnings number the files from 1 and come in file order, so index 1 is "file 2" and index 2
    // is "file 3".
    EXPECT_NE(d.run.warnings[0].find("file 2"), std::string::npos) << d.run.warnings[0];
    EXPECT_NE(d.run.warnings[0].find("100 bytes"), std::string::npos) << d.run.warnings[0];
    EXPECT_NE(d.run.warnings[1].find("file 3"), std::string::npos) << d.run.warnings[1];
    EXPECT_NE(d.run.warnings[1].find("stopped"), std::string::npos) << d.run.warnings[1];

    // The run's own reading says where and why, as `check` would.
    ASSERT_FALSE(d.run.files[1].scan_findings.empty());
    EXPECT_EQ(d.run.files[1].scan_findings[0].kind, "trailing");
    EXPECT_TRUE(d.run.files[1].scan_findings[0].problem);
    // Reads the damaged file again on its own, so the run's findings are compared with the
    // reader's and no wording is fixed here.
    const gyracal::ScanFile scan = gyracal::ReadScanFile(data.scanPaths[1], {false});
    ASSERT_EQ(d.run.files[1].scan_findings.size(), scan.findings.size());
    for (std::size_t i = 0; i < scan.findings.size(); ++i)
        EXPECT_EQ(d.run.files[1].scan_findings[i].text, scan.findings[i].text);
    ASSERT_FALSE(d.run.files[2].plane_findings.empty());
    const gyracal::ReadFinding& stop = d.run.files[2].plane_findings[0];
    const gyracal::PlaneFile plane = gyracal::ReadPlaneFile(data.planePaths[2]);
    EXPECT_EQ(stop.kind, "stop");
    EXPECT_EQ(stop.line, plane.stop_line);
    EXPECT_EQ(stop.column, plane.stop_column);
    EXPECT_EQ(stop.text, plane.stop_reason);
    EXPECT_NE(d.run.warnings[1].find("line " + std::to_string(plane.stop_line) + ", column "), std::string::npos)
        << d.run.warnings[1];
    // The untouched first file must have no findings, so the damage to the others is not reported
    // against it.
    EXPECT_TRUE(d.run.files[0].plane_findings.empty());
    EXPECT_TRUE(d.run.files[0].scan_findings.empty());
}

}  // namespace
