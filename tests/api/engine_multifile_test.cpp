// The multi-file engine run: the same calibration as the exported function, told as a value, and
// the options only the engine has (output folder, files to write, start file), checked up front.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "gyracal/multifile.h"
#include "simulation/multifile_simulation.h"
#include "support/exported_multifile_call.h"
#include "support/generated_multifile_data.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using gyracal::Matrix4;
using gyracal::MultiFileOptions;
using gyracal::MultiFileRun;
using gyracal::simulation::GeneratedMultiFileData;
using gyracal::simulation::MultiFileScenario;
using gyracal::testing::FileExists;
using gyracal::testing::ReadFileBytes;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const std::string kReportName = "TrovaInfiledCalibration_Report_Final.txt";

// An engine run and everything it told on the way.
struct EngineRun {
    MultiFileRun run;
    std::string lines;
    std::vector<std::string> alerts;
    std::vector<double> percents;
};

EngineRun RunEngine(MultiFileOptions options) {
    EngineRun e;
    options.messages = gyracal::testing::MessageLog::Into(e.lines, e.alerts);
    options.progress = [&e](double percent) { e.percents.push_back(percent); };
    e.run = gyracal::RunMultiFile(options);
    return e;
}

Matrix4 MatrixOf(const double* m) {
    Matrix4 matrix{};
    std::copy(m, m + 16, matrix.begin());
    return matrix;
}

MultiFileOptions OptionsFor(const GeneratedMultiFileData& data, int count) {
    MultiFileOptions options;
    options.files = gyracal::testing::FilePairsOf(data.files, count);
    options.start = MatrixOf(data.start);
    return options;
}

bool SameBits(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every file under the working directory, to tell that a run wrote nothing.
std::set<std::string> FilesHere() {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(".")) files.insert(entry.path().string());
    return files;
}

// The report beside the first scan file, taken away so that the next run's is its own.
std::string TakeReport(const std::string& folder) {
    const std::string path = folder + "/" + kReportName;
    const std::string bytes = FileExists(path) ? ReadFileBytes(path) : std::string("<none>");
    fs::remove(path);
    return bytes;
}

class EngineMultiFile : public ::testing::Test {
protected:
    gyracal::testing::ScratchDirectory scratch;
};

// The exported function and the engine on the same data: the same matrix bits, result, spreads,
// report bytes, progress text and final progress, for completed runs, a rejection by the
// tolerance, a run without any readable pair and a run the matrix library stops.
TEST_F(EngineMultiFile, SaysAndWritesWhatTheExportedFunctionDoes) {
    const struct Case {
        const char* name;
        void (*scenario)(MultiFileScenario&);
        void (*damage)(GeneratedMultiFileData&);
        std::vector<double> tolerances;  // the exported call's buffer; empty: null
        std::optional<double> tolerance; // the engine's
        bool fileSpreads;
    } cases[] = {
        {"no tolerance", nullptr, nullptr, {}, std::nullopt, false},
        {"tolerance that passes", nullptr, nullptr, {1e9, -7.0, -7.0}, 1e9, true},
        {"spreads without a limit", nullptr, nullptr, {kInfinity, -7.0, -7.0}, std::nullopt, true},
        {"tolerance that rejects", nullptr, nullptr, {0.001, -7.0, -7.0}, 0.001, true},
        {"third pair missing", nullptr, [](GeneratedMultiFileData& d) { fs::remove(d.scanPaths[2]); },
         {1e9, -7.0, -7.0}, 1e9, true},
        {"first pair missing", nullptr, [](GeneratedMultiFileData& d) { fs::remove(d.planePaths[0]); },
         {1e9, -7.0, -7.0}, 1e9, true},
        {"cut scan file",  nullptr,
         [](GeneratedMultiFileData& d) { std::ofstream(d.scanPaths[1], std::ios::binary | std::ios::app) << "cut"; },
         {}, std::nullopt, false},
        {"empty plane file", nullptr, [](GeneratedMultiFileData& d) { gyracal::testing::WriteFile(d.planePaths[1], ""); },
         {1e9, -7.0, -7.0}, 1e9, true},
        {"no file gives an angle residual",
         [](MultiFileScenario& s) {
             s.recordsPerFile = 16;
             s.pointsPerRecord = 200;
         },
         nullptr, {}, std::nullopt, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
        scenario.directory = "case" + std::to_string(index++);
        if (c.scenario != nullptr) c.scenario(scenario);
        GeneratedMultiFileData data;
        ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
        if (c.damage != nullptr) c.damage(data);

        gyracal::SetRunResult(TROVA_CALIB_CURRENT_MATRIX_OK);  // what a run that sets none leaves
        const gyracal::testing::ExportedMultiFileCall call =
            gyracal::testing::CallExported(data.files, 3, data.start, c.tolerances);
        const std::string exportedReport = TakeReport(scenario.directory);

        MultiFileOptions options = OptionsFor(data, 3);
        options.tolerance_mm = c.tolerance;
        options.file_spreads = c.fileSpreads;
        const EngineRun e = RunEngine(options);
        const MultiFileRun& run = e.run;
        ASSERT_TRUE(run.ok()) << run.error;

        EXPECT_EQ(run.completed, call.returned);
        EXPECT_EQ(call.result, run.result_set ? static_cast<TROVA_CALIB_RESULT>(run.result)
                                              : TROVA_CALIB_CURRENT_MATRIX_OK);
        EXPECT_TRUE(SameBits(call.matrix, run.refined ? run.matrix : MatrixOf(data.start)));
        for (std::size_t i = 0; i < c.tolerances.size(); ++i) {
            const bool spread = i < run.files.size() && run.files[i].spread_computed;
            EXPECT_TRUE(SameBits(call.tolerances[i], spread ? run.files[i].spread_mm : c.tolerances[i])) << i;
        }
        EXPECT_EQ(TakeReport(scenario.directory), exportedReport);
        EXPECT_EQ(e.lines, call.output);
        EXPECT_TRUE(e.alerts.empty());
        ASSERT_FALSE(e.percents.empty());
        EXPECT_EQ(e.percents.front(), 0.0);
        EXPECT_EQ(static_cast<int>(e.percents.back()), call.progress);
        if (run.completed || run.rejected_by_tolerance) {
            EXPECT_EQ(e.percents.back(), 100.0);
        }
    }
}

// A run the matrix library stops ends cleanly: Failed, no error (it did start), a warning that says
// what happened, no report, and what was known before it.
TEST_F(EngineMultiFile, AnEmptyPlaneFileEndsInACleanFailure) {
    MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    gyracal::testing::WriteFile(data.planePaths[1], "");
    const EngineRun e = RunEngine(OptionsFor(data, 3));
    const MultiFileRun& run = e.run;
    EXPECT_TRUE(run.ok());
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.result_set);
    EXPECT_EQ(run.result, gyracal::ResultCode::Failed);
    EXPECT_FALSE(run.refined);
    EXPECT_TRUE(run.files[1].read);
    EXPECT_EQ(run.files[1].plane_points, 0u);
    EXPECT_FALSE(run.files[1].plane_fitted);
    EXPECT_TRUE(run.initial_kept.computed);
    EXPECT_TRUE(run.files_written.empty());
    EXPECT_FALSE(FileExists("data/" + kReportName));
    ASSERT_FALSE(run.warnings.empty());
    EXPECT_EQ(run.warnings.back().rfind("the run stopped: the matrix library raised an exception: ", 0), 0u)
        << run.warnings.back();
    EXPECT_NE(run.FullReport().find(run.warnings.back()), std::string::npos);
}

#ifndef _WIN32  // /dev/zero
// A device or a pipe given as a scan or plane file would be read without end: it counts as a
// file that cannot be opened, so reading stops at its pair, in the engine and the exported call.
TEST_F(EngineMultiFile, EndlessSourcesCountAsFilesThatCannotBeOpened) {
    MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    for (const bool asScan : {true, false}) {
        MultiFileOptions options = OptionsFor(data, 3);
        (asScan ? options.files[1].scan : options.files[1].plane) = "/dev/zero";
        const EngineRun e = RunEngine(options);
        EXPECT_TRUE(e.run.files[0].read) << asScan;
        EXPECT_FALSE(e.run.files[1].read) << asScan;
        EXPECT_FALSE(e.run.files[2].read) << asScan;
        EXPECT_TRUE(e.run.completed) << asScan;
    }
}
#endif

TEST_F(EngineMultiFile, OutputFolderAndFilesToWrite) {
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    const EngineRun beside = RunEngine(OptionsFor(data, 3));
    ASSERT_TRUE(beside.run.completed);
    const std::string besideReport = TakeReport("data");

    MultiFileOptions options = OptionsFor(data, 3);
    options.output_folder = "results/run 2";
    const EngineRun elsewhere = RunEngine(options);
    ASSERT_EQ(elsewhere.run.files_written.size(), 1u);
    EXPECT_EQ(elsewhere.run.files_written[0].path, gyracal::platform::JoinPath("results/run 2", kReportName));
    EXPECT_EQ(ReadFileBytes("results/run 2/" + kReportName), besideReport);
    EXPECT_FALSE(FileExists("data/" + kReportName));
    EXPECT_TRUE(SameBits(elsewhere.run.matrix, beside.run.matrix));

    options.output_folder = "results/none";
    options.write_files = gyracal::kAllFiles & ~gyracal::kFinalReportFile;
    const EngineRun none = RunEngine(options);
    EXPECT_TRUE(none.run.completed);
    EXPECT_TRUE(none.run.files_written.empty());
    EXPECT_FALSE(FileExists("results/none"));
    EXPECT_FALSE(FileExists("data/" + kReportName));
    EXPECT_TRUE(SameBits(none.run.matrix, beside.run.matrix));
}

// Options out of range stop the run before it starts: an error, no message, no progress, no file.
TEST_F(EngineMultiFile, InvalidOptionsGiveAnErrorAndWriteNothing) {
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    gyracal::testing::WriteFile("nan_start.txt", "nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
    const struct {
        const char* name;
        void (*spoil)(MultiFileOptions&);
    } cases[] = {
        {"no pairs", [](MultiFileOptions& o) { o.files.clear(); }},
        {"empty scan name", [](MultiFileOptions& o) { o.files[1].scan.clear(); }},
        {"empty plane name", [](MultiFileOptions& o) { o.files[2].plane.clear(); }},
        {"NUL in a name", [](MultiFileOptions& o) { o.files[0].plane += std::string(1, '\0') + "x"; }},
        {"start not finite", [](MultiFileOptions& o) { o.start[5] = std::numeric_limits<double>::quiet_NaN(); }},
        {"negative tolerance", [](MultiFileOptions& o) { o.tolerance_mm = -0.5; }},
        {"tolerance not a number", [](MultiFileOptions& o) { o.tolerance_mm = std::numeric_limits<double>::quiet_NaN(); }},
        {"infinite tolerance", [](MultiFileOptions& o) { o.tolerance_mm = kInfinity; }},
        {"start file missing", [](MultiFileOptions& o) { o.start_file = "absent_start.txt"; }},
        {"start file not finite", [](MultiFileOptions& o) { o.start_file = "nan_start.txt"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MultiFileOptions options = OptionsFor(data, 3);
        options.output_folder = "results";
        c.spoil(options);
        const std::set<std::string> before = FilesHere();
        const EngineRun e = RunEngine(options);
        EXPECT_FALSE(e.run.ok());
        EXPECT_FALSE(e.run.error.empty());
        EXPECT_FALSE(e.run.result_set);
        EXPECT_TRUE(e.run.files.empty());
        EXPECT_EQ(e.lines, "");
        EXPECT_TRUE(e.percents.empty());
        EXPECT_EQ(FilesHere(), before);
        EXPECT_EQ(e.run.BriefReport(), "multi-file run did not start: " + e.run.error);
    }
}

// A start file is read in single precision, as the current-matrix file of a basic run: the run
// equals the exported one from the rounded matrix. A file short of numbers is warned about.
TEST_F(EngineMultiFile, StartFromAFile) {
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    // Read with every digit, as every client reads a named matrix file.
    std::string text;
    double exact[16];
    for (int k = 0; k < 16; ++k) {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", data.start[k]);
        text += std::string(number) + (k % 4 == 3 ? "\n" : " ");
        exact[k] = data.start[k];
    }
    gyracal::testing::WriteFile("start.txt", text);
    const gyracal::testing::ExportedMultiFileCall call = gyracal::testing::CallExported(data.files, 3, exact);
    MultiFileOptions options = OptionsFor(data, 3);
    options.start = gyracal::IdentityMatrix();
    options.start_file = "start.txt";
    const EngineRun e = RunEngine(options);
    ASSERT_TRUE(e.run.completed) << e.run.error;
    EXPECT_TRUE(SameBits(e.run.start, MatrixOf(exact)));
    EXPECT_TRUE(SameBits(e.run.matrix, call.matrix));
    EXPECT_EQ(e.lines, call.output);
    EXPECT_TRUE(e.run.warnings.empty());

    gyracal::testing::WriteFile("short.txt", "1 0 0 0 0 1");
    options.start_file = "short.txt";
    // Six numbers are no matrix: the run does not start, rather than start from half the identity.
    const EngineRun partial = RunEngine(options);
    EXPECT_FALSE(partial.run.ok());
    EXPECT_NE(partial.run.error.find("short.txt: 6 numbers, 16 are needed"), std::string::npos) << partial.run.error;
}

// Two runs on two threads, each with its own data and output folder, give what each gives alone:
// no state of one reaches the other.
TEST_F(EngineMultiFile, RunsOnTwoThreadsGiveWhatTheyGiveAlone) {
    MultiFileOptions options[2];
    for (int k = 0; k < 2; ++k) {
        MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
        scenario.seed = 21 + static_cast<unsigned>(k);
        scenario.directory = "data" + std::to_string(k);
        scenario.startRotationErrorDegrees = 0.2 + 0.3 * k;
        GeneratedMultiFileData data;
        ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
        options[k] = OptionsFor(data, 3);
        options[k].tolerance_mm = 1e9;
    }
    EngineRun alone[2], together[2];
    std::string aloneReports[2];
    for (int k = 0; k < 2; ++k) {
        options[k].output_folder = "alone" + std::to_string(k);
        alone[k] = RunEngine(options[k]);
        aloneReports[k] = ReadFileBytes(options[k].output_folder + "/" + kReportName);
        options[k].output_folder = "together" + std::to_string(k);
    }
    std::thread other([&] { together[1] = RunEngine(options[1]); });
    together[0] = RunEngine(options[0]);
    other.join();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(together[k].run.completed);
        EXPECT_TRUE(SameBits(together[k].run.matrix, alone[k].run.matrix));
        EXPECT_EQ(together[k].run.result, alone[k].run.result);
        EXPECT_EQ(together[k].lines, alone[k].lines);
        EXPECT_EQ(together[k].percents, alone[k].percents);
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_TRUE(SameBits(together[k].run.files[f].spread_mm, alone[k].run.files[f].spread_mm));
        EXPECT_EQ(ReadFileBytes(options[k].output_folder + "/" + kReportName), aloneReports[k]);
    }
    EXPECT_FALSE(SameBits(alone[0].run.matrix, alone[1].run.matrix));
}

// The reports in words carry what a person judges the run by: its result, every grade check and
// every warning.
TEST_F(EngineMultiFile, ReportsNameTheResultEveryCheckAndEveryWarning) {
    MultiFileScenario scenario = gyracal::testing::SmallMultiFileScenario();
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    std::ofstream(data.scanPaths[2], std::ios::binary | std::ios::app) << "cut";
    MultiFileOptions options = OptionsFor(data, 3);
    options.tolerance_mm = 1e9;
    const MultiFileRun run = RunEngine(options).run;
    ASSERT_TRUE(run.completed);
    const std::string brief = run.BriefReport();
    EXPECT_EQ(brief.rfind(std::string("multi-file run: ") + gyracal::ResultName(run.result), 0), 0u) << brief;
    EXPECT_EQ(brief.find('\n'), std::string::npos);
    const std::string full = run.FullReport();
    ASSERT_EQ(run.grade.size(), 5u);
    for (const gyracal::GradeCheck& check : run.grade) EXPECT_NE(full.find(check.name), std::string::npos) << check.name;
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_NE(full.find("warning: " + run.warnings[0]), std::string::npos) << full;
    EXPECT_NE(full.find(run.files_written[0].path), std::string::npos);
    EXPECT_NE(full.find(run.first_pass.BriefReport()), std::string::npos);
    EXPECT_EQ(run.first_pass.BriefReport().rfind(std::to_string(run.first_pass.iterations) + " iterations (", 0), 0u);
}

}  // namespace

namespace {

#ifndef _WIN32  // symbolic links
// Written safely, the report goes in under a temporary name and is renamed into place: a link planted
// at its name is replaced, not followed, and the bytes are those of the report written in place.
TEST_F(EngineMultiFile, ASafelyWrittenReportReplacesAPlantedLink) {
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    MultiFileOptions options = OptionsFor(data, 3);
    options.output_folder = "plain";
    ASSERT_TRUE(RunEngine(options).run.completed);

    fs::create_directories("safe");
    gyracal::testing::WriteFile("victim.txt", "not the run's\n");
    fs::create_symlink(fs::absolute("victim.txt"), "safe/" + kReportName);
    options.output_folder = "safe";
    options.replace_files_safely = true;
    const EngineRun safe = RunEngine(options);
    ASSERT_TRUE(safe.run.completed);
    ASSERT_EQ(safe.run.files_written.size(), 1u);
    EXPECT_TRUE(safe.run.files_written[0].complete);
    EXPECT_EQ(ReadFileBytes("victim.txt"), "not the run's\n");
    EXPECT_FALSE(fs::is_symlink("safe/" + kReportName));
    EXPECT_EQ(ReadFileBytes("safe/" + kReportName), ReadFileBytes("plain/" + kReportName));
    for (const auto& entry : fs::directory_iterator("safe"))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The residuals of every grid sample under the start and the refined matrix are those the two
// evaluations over all samples averaged.
#endif

TEST_F(EngineMultiFile, EveryGridSamplesResidualIsInTheValue) {
    GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(gyracal::testing::SmallMultiFileScenario(), data));
    const EngineRun e = RunEngine(OptionsFor(data, 3));
    ASSERT_TRUE(e.run.completed);
    const struct {
        const char* name;
        const std::vector<double>& residuals;
        const gyracal::Evaluation& evaluation;
    } cases[] = {{"start", e.run.initial_all_residuals_mm, e.run.initial_all},
                 {"refined", e.run.final_all_residuals_mm, e.run.final_all}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.residuals.size(), e.run.samples_total);
        double sum = 0.0;
        for (double r : c.residuals) sum += r;
        EXPECT_DOUBLE_EQ(sum / static_cast<double>(c.residuals.size()), c.evaluation.mean_distance_mm);
    }

    // Each file says how many grid samples each visited record gave, so a sample number names its
    // record: 400 points give every 25th, 16 a record.
    const auto scenario = gyracal::testing::SmallMultiFileScenario();
    const std::uint32_t perRecord =
        static_cast<std::uint32_t>((scenario.pointsPerRecord + gyracal::kGridSampleStep - 1) / gyracal::kGridSampleStep);
    for (const gyracal::FileOutcome& file : e.run.files) {
        ASSERT_EQ(file.grid_record_samples.size(), file.grid_records);
        std::size_t total = 0;
        for (std::uint32_t n : file.grid_record_samples) {
            EXPECT_EQ(n, perRecord);
            total += n;
        }
        EXPECT_EQ(total, file.grid_samples);
    }

    // A run the tolerance rejects makes neither evaluation.
    MultiFileOptions options = OptionsFor(data, 3);
    options.tolerance_mm = 0.0;
    const EngineRun rejected = RunEngine(options);
    ASSERT_TRUE(rejected.run.rejected_by_tolerance);
    EXPECT_TRUE(rejected.run.initial_all_residuals_mm.empty());
    EXPECT_TRUE(rejected.run.final_all_residuals_mm.empty());
}

}  // namespace
