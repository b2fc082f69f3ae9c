// The reflector radius and the grading's limits set on the command line, and samples, planes, file
// pairs and records left out by hand: what the run does with them, and that every output says so.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

// Largest distance of the run's solved translation from the truth's (mm).
double TranslationError(const nlohmann::json& result, const double truth[16]) {
    const nlohmann::json& t = result["translation_mm"];
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) largest = std::fmax(largest, std::fabs(t[k].get<double>() - truth[4 * k + 3]));
    return largest;
}

class CliSettings : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }
};

// Data measured with a 12.7 mm sphere: told the radius, the run finds the truth; at the default
// 19.05 mm it puts every line 6.35 mm too far from its plane and misses it. Every output names the
// radius as not the default.
TEST_F(CliSettings, ARunAtTheSimulatedRadiusRecoversTheTruthAndSaysTheRadiusIsNotTheDefault) {
    ScratchDirectory scratch;
    simulation::BasicSimulationOptions simulated;
    simulated.sampleCount = 400;
    simulated.smrRadius = 12.7;
    simulated.pointNoiseMm = 0.002;
    const simulation::BasicSimulation data = simulation::SimulateBasicCalibration(simulated);
    ASSERT_TRUE(simulation::WriteMeasurementInputFile("small sphere.txt", data));

    const nlohmann::json told =
        JsonOutput(RunCli({"basic", "small sphere.txt", "--radius", "12.7", "--out", "told", "--json"}));
    EXPECT_LT(TranslationError(told, data.truth), 0.1) << told["translation_mm"];
    EXPECT_EQ(told["result_code"], 1) << told["grade"];
    EXPECT_EQ(told["settings"]["smr_radius_mm"], 12.7);
    EXPECT_EQ(told["settings"]["non_default"], nlohmann::json({"radius"}));
    EXPECT_EQ(told["report_data"]["settings"]["not the default (1)"], "reflector radius 12.7 mm (default 19.05 mm)");

    const nlohmann::json untold = JsonOutput(RunCli({"basic", "small sphere.txt", "--out", "untold", "--json"}));
    EXPECT_NE(untold["result_code"], 1) << untold["translation_mm"];
    EXPECT_GT(TranslationError(untold, data.truth), 10.0 * TranslationError(told, data.truth));
    EXPECT_EQ(untold["settings"]["non_default"], nlohmann::json::array());
    EXPECT_TRUE(untold["report_data"]["settings"].find("not the default (1)") == untold["report_data"]["settings"].end());

    const CliResult summary = RunCli({"basic", "small sphere.txt", "--radius", "12.7", "--out", "summary"});
    EXPECT_NE(summary.out.find("NOT THE DEFAULT: reflector radius 12.7 mm (default 19.05 mm)"), std::string::npos)
        << summary.out;
    // The job repeats the radius.
    const nlohmann::json again = JsonOutput(RunCli({"run", "told", "--out", "again", "--json"}));
    EXPECT_EQ(again["matrix"], told["matrix"]);
    EXPECT_EQ(again["settings"]["smr_radius_mm"], 12.7);
}

// A limit set by name grades the run by it, in the checks, the summary and the job; a name the
// run does not have, or a value that is not a positive number, stops before the run.
TEST_F(CliSettings, LimitsGradeTheRunAndBadOnesAreRefused) {
    ScratchDirectory scratch;
    simulation::BasicSimulationOptions simulated;
    simulated.sampleCount = 300;
    simulated.pointNoiseMm = 0.005;
    ASSERT_TRUE(simulation::WriteMeasurementInputFile("in.txt", simulation::SimulateBasicCalibration(simulated)));

    const nlohmann::json tight = JsonOutput(
        RunCli({"basic", "in.txt", "--limit", "distance_deviation=1e-9", "--limit", "angle_rms=0.003", "--out", "tight",
                "--json"}));
    EXPECT_EQ(tight["result_code"], 3) << tight["grade"];
    EXPECT_EQ(tight["settings"]["limits"]["angle_rms_rad"], 0.003);
    EXPECT_EQ(tight["settings"]["non_default"], nlohmann::json({"angle_rms", "distance_deviation"}));
    const nlohmann::json defaults = JsonOutput(RunCli({"basic", "in.txt", "--out", "default", "--json"}));
    EXPECT_EQ(defaults["result_code"], 1) << defaults["grade"];
    const nlohmann::json job = JsonOutput(RunCli({"run", "tight", "--out", "again", "--json"}));
    EXPECT_EQ(job["result_code"], 3);
    EXPECT_EQ(job["settings"]["limits"], tight["settings"]["limits"]);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--limit", "angle=0.1"}, {"--limit", "angle_rms=-1"}, {"--limit", "angle_rms"},
          {"--limit", "mean_angle=0.1"}, {"--exclude", "plane:0"}, {"--exclude", "file:1"}}) {
        std::vector<std::string> args = {"basic", "in.txt", "--out", "bad"};
        args.insert(args.end(), bad.begin(), bad.end());
        const CliResult refused = RunCli(args);
        EXPECT_NE(refused.exitStatus, 0) << bad[1];
        EXPECT_NE(refused.err.find(bad[0]), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists("bad")) << bad[1];
    }
}

// One plane stated 0.4 mm off where its lines lie: left out, the run lands nearer the truth with
// that plane's samples gone, the job repeats the exclusion, and a run without it gives the first
// result again to the last bit.
TEST_F(CliSettings, ExcludingTheOutlierPlaneChangesTheResultAndLeavingItInRestoresIt) {
    ScratchDirectory scratch;
    simulation::BasicSimulationOptions simulated;
    simulated.sampleCount = 400;
    simulated.planeCount = 8;
    simulated.pointNoiseMm = 0.002;
    simulation::BasicSimulation data = simulation::SimulateBasicCalibration(simulated);
    // Samples cycle through the planes: sample 3, 11, 19, … lie on the third.
    for (std::size_t i = 2; i < data.samples.size(); i += 8)
        data.samples[i].planePoint = data.samples[i].planePoint + 0.4 * data.samples[i].planeNormal;
    ASSERT_TRUE(simulation::WriteMeasurementInputFile("in.txt", data));

    const nlohmann::json with = JsonOutput(RunCli({"basic", "in.txt", "--out", "with", "--json"}));
    const CliResult excludedRun = RunCli({"basic", "in.txt", "--exclude", "plane:3", "--out", "without"});
    EXPECT_NE(excludedRun.out.find("by hand: excluded plane 3 (50 sample(s))"), std::string::npos) << excludedRun.out;
    const nlohmann::json without = JsonOutput(RunCli({"run", "without", "--out", "repeat", "--json"}));
    EXPECT_EQ(without["samples"]["read"], 350) << without["samples"];
    EXPECT_EQ(without["settings"]["exclude"], nlohmann::json({"plane:3"}));
    EXPECT_EQ(without["settings"]["excluded"], nlohmann::json({"excluded plane 3 (50 sample(s))"}));
    EXPECT_LT(TranslationError(without, data.truth), 0.1);
    EXPECT_GT(TranslationError(with, data.truth), 2.0 * TranslationError(without, data.truth));

    const nlohmann::json restored = JsonOutput(RunCli({"basic", "in.txt", "--out", "restored", "--json"}));
    EXPECT_EQ(restored["matrix"], with["matrix"]);
    EXPECT_EQ(restored["solved_matrix"], with["solved_matrix"]);
    EXPECT_EQ(restored["figures"], with["figures"]);

    // A single sample by its number.
    const nlohmann::json one = JsonOutput(RunCli({"basic", "in.txt", "--exclude", "sample:1", "--out", "one", "--json"}));
    EXPECT_EQ(one["samples"]["read"], 399);
}

// Multi-file: a file pair left out by its name is not read, a record left out is not on the grid,
// and both are said and repeated by the job.
TEST_F(CliSettings, AMultiRunLeavesOutAFileByNameAndARecord) {
    ScratchDirectory scratch;
    simulation::MultiFileScenario scenario;
    scenario.seed = 4;
    scenario.files = 4;
    scenario.recordsPerFile = 150;
    simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, data));
    std::vector<std::string> args = MultiPairArguments(data);
    args.insert(args.end(), {"--start-identity", "--no-progress", "--json"});

    std::vector<std::string> all = args;
    all.insert(all.end(), {"--out", "all"});
    const CliResult first = RunCli(all);
    nlohmann::json full = JsonOutput(first);
    ASSERT_EQ(full["files"].size(), 4u) << first.err;

    std::vector<std::string> some = args;
    some.insert(some.end(), {"--exclude", "file:" + fs::path(data.scanPaths[1]).filename().string(), "--exclude",
                             "record:1:16", "--limit", "mean_angle=0.2", "--out", "some"});
    const CliResult run = RunCli(some);
    nlohmann::json left = JsonOutput(run);
    ASSERT_EQ(left["files"].size(), 3u) << run.err;
    EXPECT_EQ(left["files"][1]["scan"], full["files"][2]["scan"]);
    // Record 16 is the grid's second of the first file: its samples are gone, the others' kept.
    EXPECT_LT(left["files"][0]["grid_samples"].get<int>(), full["files"][0]["grid_samples"].get<int>());
    EXPECT_EQ(left["files"][1]["grid_samples"], full["files"][2]["grid_samples"]);
    EXPECT_EQ(left["settings"]["excluded"].size(), 2u) << left["settings"];
    EXPECT_EQ(left["settings"]["non_default"], nlohmann::json({"mean_angle"}));
    EXPECT_EQ(left["grade_checks"][1]["limit"], 0.2) << left["warnings"];
    nlohmann::json again = JsonOutput(RunCli({"run", "some", "--out", "again", "--json"}));
    EXPECT_EQ(again["matrix"], left["matrix"]);
    EXPECT_EQ(again["files"].size(), 3u);
    // Without them, the first result again.
    all.back() = "restored";
    EXPECT_EQ(JsonOutput(RunCli(all))["matrix"], full["matrix"]);
}

}  // namespace
}  // namespace gyracal::testing
