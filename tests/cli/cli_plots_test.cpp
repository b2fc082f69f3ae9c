// The pictures of `--plot`: a run rejected by --tolerance still gets its spreads chart, a large run's
// pictures stay small (their points reduced, saying so), and residual pictures keep the bulk of the
// residuals in view (what lies beyond drawn at the edge) with the limit lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

class CliPlots : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    static bool HaveGnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

    // The y range a script sets before its first plot.
    static std::pair<double, double> FirstYRange(const std::string& script) {
        std::smatch m;
        if (!std::regex_search(script, m, std::regex(R"(set yrange \[([-0-9.e+]+):([-0-9.e+]+)\])"))) return {0, 0};
        return {std::stod(m[1]), std::stod(m[2])};
    }

    // Data lines of a plot data file whose third column (a point beyond the range) is set.
    static int PointsAtTheEdge(const std::string& data) {
        std::istringstream lines(data);
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string x, inside, outside;
            words >> x >> inside >> outside;
            count += outside != "?" && !outside.empty();
        }
        return count;
    }
};

TEST_F(CliPlots, ARunRejectedByTheToleranceDrawsItsSpreads) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "d", "--files", "3"}).exitStatus, 0);
    const CliResult result = RunCli({"multi", "--list", "d/multi_pairs.txt", "--start", "d/multi_start.txt",
                                     "--tolerance", "0.0001", "--out", "run", "--plot", "--no-progress"});
    EXPECT_EQ(result.exitStatus, 3) << result.out << result.err;
    EXPECT_NE(result.out.find("note: no multi_residuals.svg: the run evaluated no residual"), std::string::npos)
        << result.out;
    EXPECT_FALSE(fs::exists("run/multi_residuals.dat"));
    if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    EXPECT_EQ(result.out.find("gnuplot failed"), std::string::npos) << result.out << ReadFile("run/multi_plots.gp.log");
    EXPECT_TRUE(fs::exists("run/multi_spreads.svg"));
    EXPECT_NE(result.out.find("  " + scratch.path() + "/run/multi_spreads.svg\n"), std::string::npos) << result.out;
}

TEST_F(CliPlots, ALargeRunsPicturesAreReducedAndStaySmall) {
    ScratchDirectory scratch;
    // 8 files of 20 grid records × 32 grid points: 5120 samples per matrix.
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "d", "--files", "8", "--records", "300", "--points", "800",
                      "--scan-noise", "0.01"})
                  .exitStatus,
              0);
    const CliResult result = RunCli({"multi", "--list", "d/multi_pairs.txt", "--start", "d/multi_start.txt", "--out",
                                     "run", "--plot", "--refine", "--no-progress"});
    ASSERT_LE(result.exitStatus, 3) << result.out << result.err;
    // The folder as the platform writes it (backslashes on Windows).
    const std::string picture = (fs::path(scratch.path()) / "run" / "multi_residuals.svg").string();
    EXPECT_NE(result.out.find("note: " + picture + ": 5120 samples per matrix, drawn as the lowest and highest of "
                              "2000 runs of consecutive samples"),
              std::string::npos)
        << result.out;
    EXPECT_NE(ReadFile("run/multi_plots.gp").find("; 5120 points as 2000 min/max pairs"), std::string::npos);
    // At most two points per run and matrix reach the data file.
    std::istringstream lines(ReadFile("run/multi_residuals.dat"));
    int points = 0;
    for (std::string line; std::getline(lines, line);) points += !line.empty() && line[0] != '#';
    EXPECT_LE(points, 2 * 4000 + 16);
    EXPECT_GT(points, 2 * 1000);
    if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    for (const char* picture : {"run/multi_residuals.svg", "run/refinement_residuals.svg"}) {
        ASSERT_TRUE(fs::exists(picture)) << result.out;
        EXPECT_LT(fs::file_size(picture), 2'000'000u) << picture;
    }
}

TEST_F(CliPlots, ResidualPicturesShowTheBulkWithOutliersAtTheEdgeAndTheLimitLines) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--files", "4", "--outliers", "0.03", "--outlier-offset", "5",
                      "--scan-noise", "0.01", "--start-angle", "0.02", "--start-offset", "0.02"})
                  .exitStatus,
              0);
    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "b", "--outliers", "0.03", "--outlier-offset", "5",
                      "--point-noise", "0.005"})
                  .exitStatus,
              0);
    ASSERT_LE(RunCli({"multi", "--list", "m/multi_pairs.txt", "--start", "m/multi_start.txt", "--out", "mrun", "--plot",
                      "--refine", "--no-progress"})
                  .exitStatus,
              3);
    ASSERT_LE(RunCli({"basic", "b/basic_input.txt", "--out", "brun", "--plot", "--refine"}).exitStatus, 3);
    struct Case {
        std::string script;
        std::string data;
        std::string limitLine;
        double limit;
        bool outliers;  // the multi-file refinement works on the samples the outlier test kept
    };
    const std::vector<Case> cases = {
        {"mrun/multi_plots.gp", "mrun/multi_residuals.dat", "title 'limit of the mean, 0.1 mm'", 0.1, true},
        {"mrun/refinement_residuals.gp", "mrun/refinement_residuals.dat", "title '±0.1 mm (distance limit)'", 0.1, false},
        {"brun/refinement_residuals.gp", "brun/refinement_residuals.dat", "title '±0.05 mm (distance limit)'", 0.05, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string script = ReadFile(c.script);
        EXPECT_NE(script.find(c.limitLine), std::string::npos) << script;
        const auto [low, high] = FirstYRange(script);
        // The outliers lie 5 mm off: the range holds the bulk and the limit lines, not them.
        EXPECT_LT(high, 2.0) << script;
        EXPECT_GE(high, c.limit);
        EXPECT_LT(low, high);
        if (!c.outliers) continue;
        EXPECT_GT(PointsAtTheEdge(ReadFile(c.data)), 0);
        EXPECT_NE(script.find("beyond, as triangles at the edge"), std::string::npos) << script;
    }
}

}  // namespace
}  // namespace gyracal::testing
