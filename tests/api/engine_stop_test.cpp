// A run whose caller asks it to stop: it ends at the next place it asks, says so, sets no result,
// writes nothing after that point and leaves the files written before it complete. A caller that
// never asks for a stop gets the run it would get without the question.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "simulation/multifile_simulation.h"
#include "support/basic_scenario.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

using gyracal::BasicOptions;
using gyracal::BasicRun;
using gyracal::Matrix4;
using gyracal::MultiFileOptions;
using gyracal::MultiFileRun;
using gyracal::ResultCode;
using gyracal::testing::FileExists;
using gyracal::testing::ReadFileBytes;

constexpr const char* kFinalReport = "TrovaInfiledCalibration_Report_Final.txt";

bool SameBits(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

// The progress a run reported and how often it asked whether to stop, with a stop requested once
// `stopAfter` progress calls were seen (never with a negative count).
struct StopProbe {
    int stopAfter = -1;
    std::vector<double> percents;
    int asked = 0;
    int progressAfterStop = 0;
    bool said = false;

    void Progress(double percent) {
        percents.push_back(percent);
        if (said) ++progressAfterStop;
    }
    bool Ask() {
        ++asked;
        said = said || (stopAfter >= 0 && static_cast<int>(percents.size()) >= stopAfter);
        return said;
    }
};

template <typename Options>
void Probe(Options& options, StopProbe& probe) {
    options.progress = [&probe](double percent) { probe.Progress(percent); };
    options.stop_requested = [&probe] { return probe.Ask(); };
}

// Every file the run says it wrote is complete and there, and none of `forbidden` is in the folder.
void ExpectOnlyCompleteFiles(const std::vector<gyracal::WrittenFile>& written, const std::string& folder,
                             const std::vector<std::string>& forbidden) {
    for (const gyracal::WrittenFile& file : written) {
        EXPECT_TRUE(file.complete) << file.path;
        EXPECT_TRUE(FileExists(file.path)) << file.path;
    }
    for (const std::string& name : forbidden) EXPECT_FALSE(FileExists(folder + "/" + name)) << name;
}

class EngineStopBasic : public ::testing::Test {
protected:
    void SetUp() override { gyracal::testing::WriteBasicScenario(gyracal::testing::AcceptedBasicOptions(), "input.txt"); }

    BasicOptions Options(const std::string& folder) const {
        BasicOptions options;
        options.input_path = "input.txt";
        options.current_matrix = gyracal::IdentityMatrix();
        options.output_folder = folder;
        options.refine = true;
        return options;
    }

    gyracal::testing::ScratchDirectory scratch;
};

TEST_F(EngineStopBasic, AQuestionAnsweredNoChangesNothing) {
    const BasicRun plain = gyracal::RunBasic(Options("plain"));
    StopProbe probe;
    BasicOptions asked = Options("asked");
    Probe(asked, probe);
    const BasicRun run = gyracal::RunBasic(asked);
    ASSERT_EQ(plain.result, ResultCode::NewMatrixOk);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.result, plain.result);
    EXPECT_TRUE(SameBits(run.matrix, plain.matrix));
    EXPECT_EQ(run.grade.size(), plain.grade.size());
    EXPECT_EQ(run.files_written.size(), plain.files_written.size());
    EXPECT_EQ(run.warnings, plain.warnings);
    ASSERT_TRUE(run.refinement && plain.refinement);
    EXPECT_TRUE(SameBits(run.refinement->matrix, plain.refinement->matrix));
    EXPECT_EQ(ReadFileBytes("asked/Gyra_Calibrated_Data.txt"), ReadFileBytes("plain/Gyra_Calibrated_Data.txt"));
    // Before the intake and after each of the stages 1, 99 (search and estimation) and 100.
    EXPECT_EQ(probe.asked, 5);
}

// A stop after each progress call in turn (the stages 0, 0, 1, 95, 99, 99, 100): the run ends at
// the next question, and the files of the stages after it are never written.
TEST_F(EngineStopBasic, EndsAtTheNextQuestionAndWritesNothingAfterIt) {
    const BasicRun plain = gyracal::RunBasic(Options("plain"));
    const std::vector<std::string> afterGrading = {"GyraCalibration_Error_Output.txt",
                                                   "TrovaInfiledCalibration_Report_Basic.txt",
                                                   "GyraCalibration_Summery.txt"};
    struct Case {
        int stopAfter;
        bool intake;             // the samples were read (and the plane-data file written)
        bool calibratedData;     // the estimation's file was written before the stop
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{3, true, false}, Case{4, true, false},
                          Case{5, true, false}, Case{6, true, true}, Case{7, true, true}}) {
        SCOPED_TRACE(c.stopAfter);
        const std::string folder = "stop" + std::to_string(c.stopAfter);
        StopProbe probe;
        probe.stopAfter = c.stopAfter;
        BasicOptions options = Options(folder);
        Probe(options, probe);
        const BasicRun run = gyracal::RunBasic(options);

        ASSERT_TRUE(run.ok()) << run.error;
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.result, ResultCode::None);
        EXPECT_FALSE(run.graded);
        EXPECT_FALSE(run.rotation_success);
        EXPECT_FALSE(run.translation_success);
        EXPECT_TRUE(run.grade.empty());
        EXPECT_FALSE(run.refinement.has_value());
        EXPECT_EQ(probe.progressAfterStop, 0);
        EXPECT_EQ(run.samples_read, c.intake ? plain.samples_read : 0);
        ASSERT_FALSE(run.warnings.empty());
        EXPECT_NE(run.warnings.back().find("stopped at the caller's request"), std::string::npos);
        EXPECT_NE(run.BriefReport().find("stopped at the caller's request"), std::string::npos);

        std::vector<std::string> absent = afterGrading;
        if (!c.calibratedData) absent.push_back("Gyra_Calibrated_Data.txt");
        ExpectOnlyCompleteFiles(run.files_written, folder, absent);
        EXPECT_EQ(FileExists(folder + "/plane_data_" + std::to_string(run.plane_data_number) + ".txt"), c.intake);
    }
}

class EngineStopMultiFile : public ::testing::Test {
protected:
    void SetUp() override {
        gyracal::simulation::GeneratedMultiFileData data;
        ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
        files_ = gyracal::testing::FilePairsOf(data);
        std::memcpy(start_.data(), data.start, sizeof start_);
    }

    MultiFileOptions Options(const std::string& folder) const {
        MultiFileOptions options;
        options.files = files_;
        options.start = start_;
        options.tolerance_mm = 1e9;
        options.output_folder = folder;
        options.refine = true;
        return options;
    }

    gyracal::testing::ScratchDirectory scratch;
    std::vector<gyracal::FilePair> files_;
    Matrix4 start_{};
};

// Asked before the intake, after it, after the spreads, before and after each pass and at the
// end: seven times, and once per solver iteration on top.
TEST_F(EngineStopMultiFile, AQuestionAnsweredNoChangesNothing) {
    const MultiFileRun plain = gyracal::RunMultiFile(Options("plain"));
    StopProbe probe;
    MultiFileOptions asked = Options("asked");
    Probe(asked, probe);
    const MultiFileRun run = gyracal::RunMultiFile(asked);
    ASSERT_TRUE(plain.completed);
    EXPECT_FALSE(run.stopped);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.result, plain.result);
    EXPECT_TRUE(SameBits(run.matrix, plain.matrix));
    EXPECT_EQ(run.first_pass.iterations, plain.first_pass.iterations);
    EXPECT_EQ(run.second_pass.iterations, plain.second_pass.iterations);
    EXPECT_EQ(run.second_pass.stop, plain.second_pass.stop);
    ASSERT_TRUE(run.refinement && plain.refinement);
    EXPECT_TRUE(SameBits(run.refinement->matrix, plain.refinement->matrix));
    EXPECT_EQ(ReadFileBytes("asked/" + std::string(kFinalReport)), ReadFileBytes("plain/" + std::string(kFinalReport)));
    EXPECT_EQ(probe.asked, 8 + plain.first_pass.iterations + plain.second_pass.iterations);
}

// A stop at the first progress call ends the run before its intake; one during a pass ends that
// pass at its next iteration; one at the end of the passes ends the run before the grading.
TEST_F(EngineStopMultiFile, EndsAtTheNextQuestionWithoutResultOrReport) {
    const MultiFileRun plain = gyracal::RunMultiFile(Options("plain"));
    ASSERT_GT(plain.first_pass.iterations, 3);
    ASSERT_GT(plain.second_pass.iterations, 3);
    // Progress calls: 0 %, the one before the first pass, one per iteration of the first pass, the
    // one before the second, one per iteration of the second, the end.
    const int firstPassStart = 2;
    const int secondPassStart = firstPassStart + plain.first_pass.iterations + 1;
    const int end = secondPassStart + plain.second_pass.iterations + 1;
    struct Case {
        const char* name;
        int stopAfter;
        bool intake;
        gyracal::SolverStop first, second;
        int firstIterations, secondIterations;
    };
    using gyracal::SolverStop;
    const Case cases[] = {
        {"before the intake", 1, false, SolverStop::NotRun, SolverStop::NotRun, 0, 0},
        {"in the first pass", firstPassStart + 2, true, SolverStop::Requested, SolverStop::NotRun, 2, 0},
        {"in the second pass", secondPassStart + 3, true, plain.first_pass.stop, SolverStop::Requested,
         plain.first_pass.iterations, 3},
        {"after the passes", end, true, plain.first_pass.stop, plain.second_pass.stop, plain.first_pass.iterations,
         plain.second_pass.iterations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "stop" + std::to_string(c.stopAfter);
        StopProbe probe;
        probe.stopAfter = c.stopAfter;
        MultiFileOptions options = Options(folder);
        Probe(options, probe);
        const MultiFileRun run = gyracal::RunMultiFile(options);

        ASSERT_TRUE(run.ok()) << run.error;
        EXPECT_TRUE(run.stopped);
        EXPECT_FALSE(run.completed);
        EXPECT_FALSE(run.result_set);
        EXPECT_EQ(run.result, ResultCode::None);
        EXPECT_FALSE(run.refined);
        EXPECT_TRUE(run.grade.empty());
        EXPECT_FALSE(run.refinement.has_value());
        EXPECT_TRUE(run.files_written.empty());
        EXPECT_FALSE(FileExists(folder + "/" + kFinalReport));
        EXPECT_EQ(probe.progressAfterStop, 0);
        EXPECT_EQ(static_cast<int>(probe.percents.size()), c.stopAfter);
        EXPECT_EQ(run.files.front().read, c.intake);
        EXPECT_EQ(run.first_pass.stop, c.first);
        EXPECT_EQ(run.second_pass.stop, c.second);
        EXPECT_EQ(run.first_pass.iterations, c.firstIterations);
        EXPECT_EQ(run.second_pass.iterations, c.secondIterations);
        ASSERT_FALSE(run.warnings.empty());
        EXPECT_NE(run.warnings.back().find("stopped at the caller's request"), std::string::npos);
        EXPECT_NE(run.BriefReport().find("stopped at the caller's request"), std::string::npos);
    }
}

}  // namespace
