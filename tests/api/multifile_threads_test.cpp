// The multi-file run on any number of threads gives the one-thread run's every byte: matrices,
// figures, residual lists, pass summaries, messages in their order, progress and the report file.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/multifile.h"
#include "multifile/MultiFileCalibration.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using gyracal::FilePair;
using gyracal::MultiFileOptions;
using gyracal::MultiFileRun;
using gyracal::simulation::GeneratedMultiFileData;
using gyracal::simulation::MultiFileScenario;
using gyracal::testing::ScratchDirectory;

// RunOn opens the report under this name in the output folder. The test asserts that the
// one-thread report is not empty, so a name that matches no written file is noticed there.
const std::string kReportName = "TrovaInfiledCalibration_Report_Final.txt";

// Everything a run tells, as bytes, so that one comparison covers it all.
struct Told {
    MultiFileRun run;
    std::string lines;
    std::vector<std::string> alerts;
    std::vector<double> percents;
    std::string report;
};

// The options come by value, so the thread count, folder and callbacks set here stay out of the
// caller's copy. Both callbacks write into the local `told`, which lives until RunMultiFile has
// returned.
Told RunOn(MultiFileOptions options, int threads, const std::string& folder) {
    Told told;
    options.threads = threads;
    options.output_folder = folder;
    options.messages = gyracal::testing::MessageLog::Into(told.lines, told.alerts);
    options.progress = [&told](double percent) { told.percents.push_back(percent); };
    told.run = gyracal::RunMultiFile(options);
    told.report = gyracal::testing::ReadFileBytes(folder + "/" + kReportName);
    return told;
}

// Compares bit patterns instead of values: 0.0 and -0.0 count as different, and two NaNs with the
// same bits as equal. T must therefore be a plain type without padding, such as double.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // An empty vector's data() may be null, which memcmp must not be given even for zero bytes,
    // hence the test for empty first.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Uses EXPECT throughout, so that one run shows all its differences at once; the trace adds the
// thread count to each of them.
void ExpectSameBytes(const Told& one, const Told& many, int threads) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const MultiFileRun& a = one.run;
    const MultiFileRun& b = many.run;
    EXPECT_EQ(std::memcmp(a.matrix.data(), b.matrix.data(), sizeof(a.matrix)), 0);
    EXPECT_EQ(std::memcmp(a.recommendation.matrix.data(), b.recommendation.matrix.data(), sizeof(a.matrix)), 0);
    EXPECT_EQ(a.result, b.result);
    // The pairs hold pointers, so no summary is copied. The first one spells out std::pair, which
    // fixes the list's element type for the bare braces after it.
    for (const auto& [x, y] : {std::pair{&a.initial_all, &b.initial_all}, {&a.initial_kept, &b.initial_kept},
                               {&a.final_all, &b.final_all}, {&a.final_kept, &b.final_kept}}) {
        // Gathering the three figures in an array leaves no padding between them, so memcmp sees
        // nothing but the figures.
        const double ex[3] = {x->mean_distance_mm, x->mean_angle_deg, x->spread_mm};
        const double ey[3] = {y->mean_distance_mm, y->mean_angle_deg, y->spread_mm};
        EXPECT_EQ(std::memcmp(ex, ey, sizeof ex), 0);
    }
    for (const auto& [x, y] : {std::pair{&a.first_pass, &b.first_pass}, {&a.second_pass, &b.second_pass}}) {
        EXPECT_EQ(x->model_evaluations, y->model_evaluations);
        EXPECT_EQ(x->accepted_steps, y->accepted_steps);
        const double cx[3] = {x->initial_chi_square, x->final_chi_square, x->final_damping};
        const double cy[3] = {y->initial_chi_square, y->final_chi_square, y->final_damping};
        EXPECT_EQ(std::memcmp(cx, cy, sizeof cx), 0);
    }
    EXPECT_TRUE(SameBytes(a.final_residuals_mm, b.final_residuals_mm));
    EXPECT_TRUE(SameBytes(a.initial_all_residuals_mm, b.initial_all_residuals_mm));
    EXPECT_TRUE(SameBytes(a.final_all_residuals_mm, b.final_all_residuals_mm));
    EXPECT_TRUE(SameBytes(a.kept_sample_numbers, b.kept_sample_numbers));
    EXPECT_TRUE(SameBytes(one.percents, many.percents));
    EXPECT_EQ(one.lines, many.lines);
    EXPECT_EQ(one.alerts, many.alerts);
    // FullReport is built from the run in memory, while `report` below was read back from disk, so
    // the text and the written file are checked separately.
    EXPECT_EQ(a.FullReport(), b.FullReport());
    EXPECT_EQ(one.report, many.report);
}

// The first record of `source` with its first point in every place: the file's samples keep the
// residual of a sample of `source`, so they are kept, but they lie in no plane, so every evaluation
// of the model says so for this file, in its place among the files.
void WriteDegenerateScan(const std::string& source, const std::string& path) {
    std::vector<ScanRecord> records(1);
    ScanRecord& record = records.front();
    std::FILE* in = std::fopen(source.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const std::size_t got = std::fread(&record, sizeof record, 1, in);
    // Closed before the count is checked, because a failing ASSERT returns from the function at
    // once and would leave the file open.
    std::fclose(in);
    ASSERT_EQ(got, 1u);
    // Point 0 is first assigned to itself and so keeps its value for all the copies that follow.
    for (ScanPoint& point : record.points) point = record.points[0];
    // The count is set to the whole array, whatever number of points the source record had.
    record.pointCount = kScanPointsPerRecord;
    ASSERT_TRUE(gyracal::simulation::WriteScanFile(path, records));
}

struct DataSet {
    const char* name;
    MultiFileScenario scenario;
    bool degenerateSecondFile;
    bool tolerance;
};

std::vector<DataSet> DataSets() {
    MultiFileScenario small = gyracal::testing::SmallMultiFileScenario();
    MultiFileScenario noisy = small;
    noisy.seed = 23;
    // Six files are more than the two and three threads compared below and fewer than the eight.
    noisy.files = 6;
    noisy.recordsPerFile = 60;
    noisy.pointsPerRecord = 300;
    noisy.poseNoiseMm = 0.01;
    noisy.poseNoiseDegrees = 0.002;
    noisy.outlierFraction = 0.02;
    noisy.startRotationErrorDegrees = 0.5;
    return {{"small", small, false, false},
            {"noisy with outliers", noisy, false, true},
            {"a degenerate file among them", small, true, false}};
}

TEST(MultiFileThreads, EveryOutputIsTheSameBytesOnOneTwoThreeAndEightThreads) {
    for (const DataSet& set : DataSets()) {
        SCOPED_TRACE(set.name);
        ScratchDirectory scratch;
        GeneratedMultiFileData data;
        ASSERT_TRUE(gyracal::testing::GenerateFiles(set.scenario, data));
        MultiFileOptions options;
        options.files = gyracal::testing::FilePairsOf(data);
        std::copy(data.start, data.start + 16, options.start.begin());
        if (set.degenerateSecondFile) {
            WriteDegenerateScan(data.scanPaths[0], scratch.File("flat.scan"));
            // Inserted at place 1, between intact files. It takes the first file's plane because
            // its one point comes from the first file's scan.
            options.files.insert(options.files.begin() + 1, FilePair{scratch.File("flat.scan"), data.planePaths[0]});
        }
        if (set.tolerance) options.tolerance_mm = 10.0;

        // One folder for all, so that the reports name the same place; each is read before the
        // next run replaces it.
        const std::string folder = scratch.File("run");
        const Told one = RunOn(options, 1, folder);
        // Without these checks two runs that failed alike, or two missing reports read as empty,
        // would compare as equal.
        ASSERT_TRUE(one.run.completed) << one.run.error;
        ASSERT_FALSE(one.report.empty());
        if (set.degenerateSecondFile) {
            // These two messages prove that the flat file got past the sample filter and into the
            // model's evaluations, where the order of messages is at stake.
            ASSERT_NE(one.lines.find("interesting error!"), std::string::npos);
            ASSERT_NE(one.lines.find("singular matrix"), std::string::npos);
        }
        for (int threads : {2, 3, 8})
            ExpectSameBytes(one, RunOn(options, threads, folder), threads);
    }
}

TEST(MultiFileThreads, ANegativeCountIsRefused) {
    MultiFileOptions options;
    // The made-up pair fills the file list, so that the refusal is about the thread count; the
    // search for "threads" confirms it.
    options.files = {{"a.scan", "a.txt"}};
    options.threads = -1;
    std::string why;
    EXPECT_FALSE(options.IsValid(&why));
    EXPECT_NE(why.find("threads"), std::string::npos);
    EXPECT_FALSE(gyracal::RunMultiFile(options).ok());
}

}  // namespace
