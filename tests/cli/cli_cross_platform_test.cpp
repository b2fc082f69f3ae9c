// The same runs give the same matrices on Linux and Windows: fixed generated data sets, calibrated
// and refined by the tool, against the numbers the Linux build gives (reference/cross_platform.json).
// The calibration matrices must match to the last bit on both systems (the Windows build computes
// with glibc's own maths functions). The least-squares figures come from the solver and the
// linear algebra it is built with (on Linux Debian's Ceres and whichever BLAS Debian picks: ATLAS,
// OpenBLAS or the reference one; on Windows Ceres on Eigen), whose sums differ in their last bits,
// so those are held to a few hundred ulps instead. A run whose numbers changed on purpose gets a new
// reference: GYRACAL_WRITE_CROSS_PLATFORM_REFERENCE=FILE makes the Linux test write what it got.
// Also: paths with spaces (and on Windows backslashes and a drive letter) reach the runs intact.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

// Least-squares figures only: relative, a few hundred ulps.
constexpr double kLeastSquaresRelativeTolerance = 1e-13;

bool IsLeastSquaresFigure(const std::string& where) {
    return where.find("refined_matrix") != std::string::npos || where.find("uncertainty") != std::string::npos;
}

class CliCrossPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
#ifndef GYRACAL_WITH_REFINEMENT
        GTEST_SKIP() << "the library is built without the refinement";
#endif
    }
};

// The numbers the comparison covers, from one run's --json object.
nlohmann::json Compared(const nlohmann::json& run) {
    nlohmann::json picked = {{"matrix", run["matrix"]},
                             {"refined_matrix", run["refinement"]["refined_matrix"]},
                             {"uncertainty", run["refinement"]["uncertainty"]}};
    if (run.contains("solved_matrix")) picked["solved_matrix"] = run["solved_matrix"];
    return picked;
}

struct Comparison {
    int numbers = 0;
    int identical = 0;
    double largestDifference = 0.0;
};

void Compare(const nlohmann::json& expected, const nlohmann::json& actual, const std::string& where,
             Comparison& comparison) {
    ASSERT_EQ(expected.type(), actual.type()) << where;
    if (expected.is_object()) {
        for (const auto& [key, value] : expected.items()) {
            ASSERT_TRUE(actual.contains(key)) << where << "." << key;
            Compare(value, actual[key], where + "." + key, comparison);
        }
        return;
    }
    if (expected.is_array()) {
        ASSERT_EQ(expected.size(), actual.size()) << where;
        const bool matrix = expected.size() == 16 && where.find("matrix") != std::string::npos;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string element = where + "[" + std::to_string(i) + "]";
            if (!matrix || !expected[i].is_number()) {
                Compare(expected[i], actual[i], element, comparison);
                continue;
            }
            const double e = expected[i].get<double>(), a = actual[i].get<double>();
            ++comparison.numbers;
            comparison.identical += e == a;
            comparison.largestDifference = std::max(comparison.largestDifference, std::abs(e - a));
            if (IsLeastSquaresFigure(where))
                EXPECT_LE(std::abs(e - a), kLeastSquaresRelativeTolerance * std::max(1.0, std::abs(e))) << element;
            else
                EXPECT_EQ(e, a) << element;
        }
        return;
    }
    if (expected.is_number()) {
        const double e = expected.get<double>(), a = actual.get<double>();
        ++comparison.numbers;
        comparison.identical += e == a;
        if (IsLeastSquaresFigure(where))
            EXPECT_LE(std::abs(e - a), kLeastSquaresRelativeTolerance * std::abs(e)) << where;
        else
            EXPECT_EQ(e, a) << where;
        return;
    }
    EXPECT_EQ(expected, actual) << where;
}

TEST_F(CliCrossPlatform, FixedRunsGiveTheReferenceMatrices) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "b", "--seed", "7", "--samples", "500", "--point-noise", "0.005",
                      "--direction-noise", "0.0001", "--outliers", "0.02"})
                  .exitStatus,
              0);
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--seed", "4", "--files", "4", "--scan-noise", "0.01",
                      "--plane-noise", "0.005", "--start-angle", "0.2", "--start-offset", "0.2"})
                  .exitStatus,
              0);
    const CliResult basic = RunCli({"basic", "b/basic_input.txt", "--out", "rb", "--refine", "--json", "--no-current"});
    const CliResult multi = RunCli({"multi", "--list", "m/multi_pairs.txt", "--start", "m/multi_start.txt", "--out",
                                    "rm", "--refine", "--json", "--no-progress"});
    ASSERT_EQ(basic.exitStatus, 0) << basic.err;
    ASSERT_EQ(multi.exitStatus, 0) << multi.err;
    const nlohmann::json actual = {{"basic", Compared(JsonOutput(basic))}, {"multi", Compared(JsonOutput(multi))}};
    if (const char* write = std::getenv("GYRACAL_WRITE_CROSS_PLATFORM_REFERENCE")) WriteFile(write, actual.dump(1) + "\n");

    const nlohmann::json expected =
        nlohmann::json::parse(ReadFile(std::string(GYRACAL_SOURCE_DIR) + "/tests/cli/reference/cross_platform.json"));
    Comparison comparison;
    Compare(expected, actual, "", comparison);
    EXPECT_GT(comparison.numbers, 60);
    // What the Windows log shows: how many numbers came out bit for bit.
    std::printf("%d of %d numbers identical to the reference; largest matrix difference %.3g\n", comparison.identical,
                comparison.numbers, comparison.largestDifference);
}

// Input and output folders whose names hold spaces, given relative and absolute (on Windows also
// with backslashes, forward slashes mixed in, and the drive letter): the runs read and write them.
TEST_F(CliCrossPlatform, PathsWithSpacesAndBackslashesReachTheRun) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "my data", "--seed", "3", "--samples", "200"}).exitStatus, 0);
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "my scans", "--seed", "4", "--files", "3"}).exitStatus, 0);
    const std::string absolute = fs::absolute("my data").string();
    struct Case {
        std::vector<std::string> args;
        std::string written;  // a file the run must leave
    };
    std::vector<Case> cases = {
        {{"basic", "my data/basic_input.txt", "--out", "run one", "--refine", "--json", "--no-current"},
         "run one/gyracal_refinement_report.txt"},
        {{"basic", absolute + "/basic_input.txt", "--out", fs::absolute("run two").string(), "--json", "--no-current"},
         "run two/TrovaInfiledCalibration_Report_Basic.txt"},
        {{"multi", "--list", "my scans/multi_pairs.txt", "--start", "my scans/multi_start.txt", "--out", "run three",
          "--refine", "--json", "--no-progress"},
         "run three/TrovaInfiledCalibration_Report_Final.txt"},
    };
#ifdef _WIN32
    cases.push_back({{"basic", "my data\\basic_input.txt", "--out", "run four\\inner", "--json", "--no-current"},
                     "run four/inner/TrovaInfiledCalibration_Report_Basic.txt"});
    cases.push_back({{"multi", "--pair", "my scans\\multi_0.scan", "my scans/multi_0_plane.txt", "--pair",
                      fs::absolute("my scans\\multi_1.scan").string(),
                      fs::absolute("my scans").string() + "\\multi_1_plane.txt", "--start", "my scans\\multi_start.txt",
                      "--out", fs::absolute("run five").string(), "--json", "--no-progress"},
                     "run five/TrovaInfiledCalibration_Report_Final.txt"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliResult result = RunCli(c.args);
        EXPECT_LT(result.exitStatus, 4) << result.out << result.err;
        const nlohmann::json j = JsonOutput(result);
        EXPECT_TRUE(FileExists(c.written)) << c.written << "\n" << result.out;
        for (const auto& file : j["files_written"]) EXPECT_TRUE(fs::exists(file.get<std::string>())) << file;
    }
    // The check command reads such paths too.
    EXPECT_EQ(RunCli({"check", NativePath("my data/basic_input.txt")}).exitStatus, 0);
}

// --gnuplot names the program to draw with; it is started with the script's folder (spaces and
// a quote in its name) and the script as separate arguments, its output kept in the script's log.
TEST_F(CliCrossPlatform, TheGnuplotGivenIsStartedWithTheFolderAndScript) {
    const std::string gnuplot = FakeGnuplotPath();
    if (gnuplot.empty()) GTEST_SKIP() << "no stand-in gnuplot built";
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "data", "--seed", "3", "--samples", "200"}).exitStatus, 0);
    const std::string out = "plot's run";
    const CliResult result = RunCli(
        {"basic", "data/basic_input.txt", "--out", out, "--plot", "--json", "--gnuplot", gnuplot});
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
    const nlohmann::json j = JsonOutput(result);
    ASSERT_EQ(j["plots"]["pictures"].size(), 2u) << j["plots"].dump(1);
    EXPECT_TRUE(j["plots"]["messages"].empty()) << j["plots"].dump(1);
    const std::string folder = fs::absolute(out).string();
    EXPECT_EQ(ReadFile(out + "/basic_plots.gp.log"), "-e\ncd '" + folder.substr(0, folder.find('\'')) + "''" +
                                                         folder.substr(folder.find('\'') + 1) + "'\nbasic_plots.gp\n");

    // A --gnuplot that is not there: the data and the script are kept, and the tool says so.
    const CliResult missing =
        RunCli({"basic", "data/basic_input.txt", "--out", "bare", "--plot", "--gnuplot", "no-such-gnuplot"});
    EXPECT_EQ(missing.exitStatus, 0);
    EXPECT_NE(missing.out.find("gnuplot is not installed"), std::string::npos) << missing.out;
    EXPECT_TRUE(FileExists("bare/basic_plots.gp"));
}

}  // namespace
}  // namespace gyracal::testing
