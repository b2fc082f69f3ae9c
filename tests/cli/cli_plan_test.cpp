// `gyracal plan`: a plan file, the geometry of a basic input file and of multi-file pairs, a
// degenerate plan named with its own exit status, and plan files that are not plans.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

// Runs the `plan` command through `RunCli` and checks its exit status, its text and its JSON
// against plan files written here and data sets made by `simulate`. Files are named relative to
// the working directory, so each test creates its `ScratchDirectory` before it writes or runs
// anything. Most tests start from one valid three-plane plan and, where they need a bad one, edit
// a copy of its text. Across the tests, status 0 goes with a usable plan, 1 with a degenerate one,
// 2 with wrong arguments and 4 with unusable input.
class CliPlan : public ::testing::Test {
protected:
    // A skip raised in `SetUp` keeps the test body from running, so no test calls `RunCli` without
    // a program path.
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next `RunCli` reads it. A failed open is not reported here.
    static void Write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
};

// Three normals in clearly different directions, which fix all four parameters. They are only
// roughly unit length (0.42² + 0.91² = 1.0045). Other tests search this text for the exact
// spelling of the normals and of `"samples": 40`, so a change here must be made there too.
constexpr const char* kThreePlanes = R"({
  "job": "basic",
  "planes": [
    {"point": [100, -50, 30], "normal": [0.42, 0.0, 0.91], "samples": 40},
    {"point": [-80, 120, -40], "normal": [0.0, 0.64, 0.77], "samples": 40},
    {"point": [40, 90, 110], "normal": [-0.58, -0.58, 0.57], "samples": 40}
  ],
  "noise": {"point_mm": 0.005, "direction": 0.0001}
})";

TEST_F(CliPlan, APlanFileGivesTheUncertaintiesAndTheNextBestPlane) {
    ScratchDirectory scratch;
    Write("plan.json", kThreePlanes);
    const CliResult text = RunCli({"plan", "plan.json"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    for (const char* part : {"rotation about z", "worst-case displacement", "weakest direction: a point at", "next best plane: add"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
    const nlohmann::json j = JsonOutput(RunCli({"plan", "plan.json", "--json"}));
    EXPECT_EQ(j["parameters"], nlohmann::json({"rz_rad", "tx_mm", "ty_mm", "tz_mm"}));
    ASSERT_EQ(j["covariance"].size(), 16u);
    // The covariance is a flat 4 × 4 array in parameter order, so index 5 = 1 · 4 + 1 is the
    // variance of `tx_mm`, and its root must equal the reported standard uncertainty.
    EXPECT_NEAR(std::sqrt(j["covariance"][5].get<double>()), j["uncertainty"]["translation x"]["standard"].get<double>(), 1e-15);
    EXPECT_FALSE(j["degenerate"].get<bool>());
    EXPECT_GT(j["next_best"]["gain"].get<double>(), 0.0);
    EXPECT_EQ(j["candidates"].size(), 25u);
}

TEST_F(CliPlan, AnAllParallelPlanNamesWhatItLeavesFree) {
    ScratchDirectory scratch;
    std::string parallel = kThreePlanes;
    // Gives all planes the same normal. A spelling not found in the text would make `replace`
    // throw, as `find` then returns `npos`.
    for (const char* normal : {"[0.42, 0.0, 0.91]", "[0.0, 0.64, 0.77]", "[-0.58, -0.58, 0.57]"})
        parallel.replace(parallel.find(normal), std::string(normal).size(), "[0, 0.6, 0.8]");
    Write("parallel.json", parallel);
    const CliResult r = RunCli({"plan", "parallel.json"});
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    // Parallel planes fix the translation along their normal and, since this normal is tilted from
    // z, the rotation about z; the two translations within the planes stay free.
    EXPECT_NE(r.out.find("DEGENERATE: the plan fixes 2 of the 4 parameters"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("translation along any direction perpendicular to (0.000, 0.600, 0.800)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("all planes are parallel"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
}

TEST_F(CliPlan, TheGeometryOfExistingDataSets) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "b", "--samples", "200"}).exitStatus, 0);
    const nlohmann::json basic = JsonOutput(RunCli({"plan", "--from", "b/basic_input.txt", "--json"}));
    EXPECT_EQ(basic["job"], "basic");
    EXPECT_EQ(basic["samples"], 200);
    EXPECT_GT(basic["uncertainty"]["rotation about z"]["standard"].get<double>(), 0.0);
    // A next plane is proposed for measured data too, and it lowers the worst case it names.
    ASSERT_TRUE(basic["next_best"].is_object()) << basic.dump(2);
    EXPECT_LT(basic["next_best"]["worst_after_mm"].get<double>(), basic["next_best"]["worst_before_mm"].get<double>());
    // Rank 4 is full rank for the four parameters of a basic job.
    EXPECT_EQ(basic["next_best"]["rank_after"], 4);

    // A plan file without planes gives the noise for --from; alone it says what is missing.
    Write("noise.json", R"({"job": "basic", "noise": {"point_mm": 0.05}})");
    const nlohmann::json noisier = JsonOutput(RunCli({"plan", "noise.json", "--from", "b/basic_input.txt", "--json"}));
    EXPECT_GT(noisier["uncertainty"]["rotation about z"]["standard"].get<double>(),
              basic["uncertainty"]["rotation about z"]["standard"].get<double>());
    const CliResult alone = RunCli({"plan", "noise.json"});
    EXPECT_EQ(alone.exitStatus, 4);
    EXPECT_NE(alone.err.find("no planes"), std::string::npos) << alone.err;

    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--files", "3", "--records", "60"}).exitStatus, 0);
    const CliResult multi = RunCli({"plan", "--from-list", "m/multi_pairs.txt", "--start", "m/multi_truth.txt", "--json"});
    EXPECT_EQ(multi.exitStatus, 0) << multi.err;
    const nlohmann::json j = JsonOutput(multi);
    EXPECT_EQ(j["job"], "multi");
    EXPECT_EQ(j["parameters"].size(), 6u);
    EXPECT_EQ(j["samples"], 3 * 4 * 8);  // 4 grid records of 8 grid points per file
}

TEST_F(CliPlan, PlanFilesThatAreNotPlansAreRefused) {
    ScratchDirectory scratch;
    std::string typo = kThreePlanes;
    // `find` returns the first match, so only the first plane changes, hence `planes[0]` in the
    // expected message. 13 is the length of `"samples": 40`.
    typo.replace(typo.find("\"samples\": 40"), 13, "\"sample\": 40");
    Write("typo.json", typo);
    Write("job.json", R"({"job": "other"})");
    Write("empty.json", R"({"job": "multi", "files": []})");
    std::string zero = kThreePlanes;
    // 17 is the length of the replaced normal. The expected message counts planes from one, while
    // field paths such as `planes[0]` count from zero.
    zero.replace(zero.find("[0.42, 0.0, 0.91]"), 17, "[0, 0, 0]");
    Write("zero.json", zero);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"plan", "typo.json"}, 4, "planes[0].sample: is not a field"},
        {{"plan", "job.json"}, 4, "job: must be"},
        {{"plan", "empty.json"}, 4, "files: is not a list"},
        {{"plan", "zero.json"}, 4, "plane 1: its point and normal"},
        {{"plan", "missing.json"}, 4, "missing.json"},
        {{"plan"}, 2, "give a plan file"},
        {{"plan", "--from", "x.txt", "--from-list", "y.txt"}, 2, "exclude each other"},
    };
    // The checks are `EXPECT`s, so one failing case does not hide those after it.
    for (const auto& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(CliPlan, PlotWritesThePictureOrSaysHow) {
    ScratchDirectory scratch;
    Write("plan.json", kThreePlanes);
    const CliResult r = RunCli({"plan", "plan.json", "--plot", "--out", "pictures"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(fs::exists("pictures/plan_plots.gp"));
    // The script must exist either way; the picture may be absent if the output mentions gnuplot,
    // so the test also passes where gnuplot is not installed.
    EXPECT_TRUE(fs::exists("pictures/plan.svg") || r.out.find("gnuplot") != std::string::npos) << r.out;
}

}  // namespace
}  // namespace gyracal::testing
