// `gyracal simulate` and `gyracal demo`: data sets with their truth, and the demo's comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

#ifdef GYRACAL_WITH_REFINEMENT
// The numbers of every line of `text` that starts with `label` (after its indent), line by line.
std::vector<std::vector<double>> RowNumbers(const std::string& text, const std::string& label) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    const std::regex number(R"(-?\d+\.\d+)");
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
        std::vector<double> row;
        const std::string rest = line.substr(start + label.size());
        for (std::sregex_iterator it(rest.begin(), rest.end(), number), end; it != end; ++it)
            row.push_back(std::stod(it->str()));
        rows.push_back(row);
    }
    return rows;
}
#endif

class CliSimulateDemo : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }
};

#ifndef _WIN32
// The "run it:" line is a command to copy: pasted into a shell as it is, it runs, also for folders
// whose names hold blanks and quotes, and writes the run beside the data set, not into it.
TEST_F(CliSimulateDemo, TheRunItHintRunsAsPrintedAndLeavesTheDataAlone) {
    namespace fs = std::filesystem;
    ScratchDirectory scratch;
    for (const std::vector<std::string>& simulate :
         {std::vector<std::string>{"simulate", "basic", "--out", "it's my data", "--samples", "200", "--current", "truth"},
          std::vector<std::string>{"simulate", "multi", "--out", "my scans/", "--files", "3", "--records", "40"}}) {
        SCOPED_TRACE(simulate[1]);
        const CliResult made = RunCli(simulate);
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const std::size_t at = made.out.find("run it: gyracal ");
        ASSERT_NE(at, std::string::npos) << made.out;
        const std::string hint = made.out.substr(at + 15, made.out.find('\n', at) - at - 15);
        const std::string data = simulate[3];
        std::vector<std::string> before;
        for (const auto& entry : fs::directory_iterator(data)) before.push_back(entry.path().filename().string());
        const std::string command = "'" + CliPath() + "'" + hint + " > hint.out 2>&1";
        // It ran on the inputs it names (whatever the calibration then says of them: below 4).
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 4) << hint << "\n" << ReadFile("hint.out");
        std::vector<std::string> after;
        for (const auto& entry : fs::directory_iterator(data)) after.push_back(entry.path().filename().string());
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << hint;
    }
}
#endif

TEST_F(CliSimulateDemo, SimulatedDataSetsRunThroughTheirCommands) {
    ScratchDirectory scratch;
    CliResult basic = RunCli({"simulate", "basic", "--out", "b", "--samples", "200", "--current", "truth",
                              "--current-number", "4", "--point-noise", "0.003"});
    ASSERT_EQ(basic.exitStatus, 0) << basic.err;
    EXPECT_TRUE(FileExists("b/basic_input.txt"));
    EXPECT_TRUE(FileExists("b/basic_truth.txt"));
    EXPECT_TRUE(FileExists("b/4-Trova.txt"));
    const CliResult check = RunCli({"check", "b/basic_input.txt"});
    EXPECT_EQ(check.exitStatus, 0) << check.out;
    EXPECT_NE(check.out.find("samples that would be read: 200"), std::string::npos) << check.out;
    // The truth is the current matrix: it meets the limits and is not beaten.
    const CliResult run = RunCli({"basic", "b/basic_input.txt", "--out", "b", "--current", "4"});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_NE(run.out.find("result 2 TROVA_CALIB_CURRENT_MATRIX_OK"), std::string::npos) << run.out;

    const CliResult multi = RunCli({"simulate", "multi", "--out", "m", "--files", "3", "--records", "40"});
    ASSERT_EQ(multi.exitStatus, 0) << multi.err;
    for (const char* file : {"m/multi_0.scan", "m/multi_2_plane.txt", "m/multi_pairs.txt", "m/multi_start.txt",
                             "m/multi_truth.txt"})
        EXPECT_TRUE(FileExists(file)) << file;
    const CliResult refined = RunCli({"multi", "--list", "m/multi_pairs.txt", "--start", "m/multi_start.txt", "--out",
                                      "m", "--no-progress"});
    // Forty records put three on the sample grid: too few samples for an angle residual in any file,
    // so the refinement has nothing to fit and the run fails.
    EXPECT_EQ(refined.exitStatus, 3) << refined.out << refined.err;
    EXPECT_NE(refined.out.find("gives no angle residual: 24 of its 24 samples on the grid are used"), std::string::npos)
        << refined.out;
    EXPECT_NE(refined.out.find("the run stopped before it completed"), std::string::npos) << refined.out;
}

TEST_F(CliSimulateDemo, DemoRecoversBothTruthsAndKeepsToItsOwnFolder) {
    ScratchDirectory scratch;
    const CliResult demo = RunCli({"demo", "--out", "demo", "--no-plot"});
    EXPECT_EQ(demo.exitStatus, 0) << demo.out << demo.err;
    for (const char* expected : {"basic calibration: 3000 samples", "multi-file calibration: 4 files",
                                 "result 1 TROVA_CALIB_NEW_MATRIX_OK", "error from truth", "(noise: 0.005 mm on points",
                                 "(noise: 0.01 mm on scan points"})
        EXPECT_NE(demo.out.find(expected), std::string::npos) << expected << "\n" << demo.out;
#ifdef GYRACAL_WITH_REFINEMENT
    // Each data set: the calibrated and the least-squares error (angle, translation), then the
    // least-squares uncertainty. The least-squares fit lands nearer the truth, within its uncertainty.
    const auto errors = RowNumbers(demo.out, "error from truth");
    const auto uncertainties = RowNumbers(demo.out, "uncertainty (k=2)");
    ASSERT_EQ(errors.size(), 2u) << demo.out;
    ASSERT_EQ(uncertainties.size(), 2u) << demo.out;
    for (std::size_t set = 0; set < 2; ++set) {
        ASSERT_EQ(errors[set].size(), 4u) << demo.out;
        ASSERT_EQ(uncertainties[set].size(), 2u) << demo.out;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_LT(errors[set][2 + k], errors[set][k]) << demo.out;
            EXPECT_LT(errors[set][2 + k], uncertainties[set][k]) << demo.out;
        }
    }
    EXPECT_TRUE(FileExists("demo/basic/gyracal_refinement_report.txt"));
    EXPECT_TRUE(FileExists("demo/multi/gyracal_refinement_report.txt"));
#else
    EXPECT_NE(demo.out.find("least squares: this build has no refinement"), std::string::npos) << demo.out;
#endif
    EXPECT_TRUE(FileExists("demo/basic/TrovaInfiledCalibration_Report_Basic.txt"));
    EXPECT_TRUE(FileExists("demo/multi/TrovaInfiledCalibration_Report_Final.txt"));
    // A second demo into the same folder starts afresh: one summary row, not two.
    ASSERT_EQ(RunCli({"demo", "--out", "demo", "--no-plot"}).exitStatus, 0);
    const std::string summary = ReadFile("demo/basic/GyraCalibration_Summery.txt");
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 2) << summary;
    // A folder the demo did not make is left alone.
    std::filesystem::create_directory("mine");
    WriteFile("mine/keep.txt", "mine\n");
    const CliResult refused = RunCli({"demo", "--out", "mine"});
    EXPECT_EQ(refused.exitStatus, 4);
    EXPECT_NE(refused.err.find("was not made by the demo"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile("mine/keep.txt"), "mine\n");
}

// Only the demo's own marker file makes a folder the demo's, and even then only the demo's own
// entries are replaced: a folder or a link named like the marker, or a marker with other text,
// leaves the user's folder alone.
TEST_F(CliSimulateDemo, TheDemoDeletesNothingItDidNotWrite) {
    ScratchDirectory scratch;
    WriteFile("outside.txt", "outside\n");
    const struct {
        const char* name;
        bool (*plant)(const std::string& folder);  // false: cannot be planted on this system
    } cases[] = {
        {"a folder named like the marker", [](const std::string& f) { return std::filesystem::create_directory(f + "/.gyracal-demo"); }},
        {"a link named like the marker",
         [](const std::string& f) { return CreateSymlink("../outside.txt", f + "/.gyracal-demo"); }},
        {"a marker with other text", [](const std::string& f) { WriteFile(f + "/.gyracal-demo", "mine\n"); return true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string("user-") + std::to_string(&c - cases);
        std::filesystem::create_directory(folder);
        WriteFile(folder + "/keep.txt", "mine\n");
        if (!c.plant(folder)) continue;
        const CliResult refused = RunCli({"demo", "--out", folder, "--no-plot"});
        EXPECT_EQ(refused.exitStatus, 4) << refused.err;
        EXPECT_EQ(ReadFile(folder + "/keep.txt"), "mine\n");
    }
    EXPECT_EQ(ReadFile("outside.txt"), "outside\n");
    // A real demo folder the user added a file to: the demo replaces its own entries only.
    ASSERT_EQ(RunCli({"demo", "--out", "demo", "--no-plot"}).exitStatus, 0);
    WriteFile("demo/notes.txt", "my notes\n");
    ASSERT_EQ(RunCli({"demo", "--out", "demo", "--no-plot"}).exitStatus, 0);
    EXPECT_EQ(ReadFile("demo/notes.txt"), "my notes\n");
}

// simulate writes new files only: a file (or a link) at one of its names is left as it is and the
// command says which, whether the user's or an earlier data set's.
TEST_F(CliSimulateDemo, SimulateNeverReplacesAFile) {
    ScratchDirectory scratch;
    std::filesystem::create_directory("b");
    WriteFile("b/basic_input.txt", "mine\n");
    const CliResult basic = RunCli({"simulate", "basic", "--out", "b"});
    EXPECT_EQ(basic.exitStatus, 4);
    EXPECT_NE(basic.err.find("basic_input.txt already exists"), std::string::npos) << basic.err;
    EXPECT_EQ(ReadFile("b/basic_input.txt"), "mine\n");
    EXPECT_FALSE(FileExists("b/basic_truth.txt"));

    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--files", "2", "--records", "30"}).exitStatus, 0);
    const std::string scan = ReadFileBytes("m/multi_0.scan");
    const CliResult again = RunCli({"simulate", "multi", "--out", "m", "--files", "2", "--records", "30", "--seed", "9"});
    EXPECT_EQ(again.exitStatus, 4);
    EXPECT_EQ(ReadFileBytes("m/multi_0.scan"), scan);
}

}  // namespace
}  // namespace gyracal::testing
