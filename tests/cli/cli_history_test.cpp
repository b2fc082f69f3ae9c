// `gyracal history`: saved runs in time order against a reference, a changed run flagged with its
// own exit status, a folder of results, and inputs that make no history.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

class CliHistory : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
#ifndef GYRACAL_WITH_REFINEMENT
        GTEST_SKIP() << "the library is built without the refinement";
#endif
    }

    // Refined basic runs of seeds 1..count saved as runs/run<seed>.json, each with the run time given.
    static std::vector<nlohmann::json> SaveRuns(int count) {
        fs::create_directories("runs");
        std::vector<nlohmann::json> runs;
        for (int seed = 1; seed <= count; ++seed) {
            simulation::BasicSimulationOptions options;
            options.seed = static_cast<std::uint64_t>(seed);
            options.sampleCount = 300;
            options.pointNoiseMm = 0.005;
            options.directionNoise = 0.0001;
            const std::string input = "input" + std::to_string(seed) + ".txt";
            EXPECT_TRUE(simulation::WriteMeasurementInputFile(input, simulation::SimulateBasicCalibration(options)));
            nlohmann::json j = JsonOutput(RunCli({"basic", input, "--out", "out" + std::to_string(seed), "--refine", "--json"}));
            // Saved out of order: the history sorts them by their time.
            j["run_time_utc"] = "2026-01-0" + std::to_string(count + 1 - seed) + "T10:00:00Z";
            runs.push_back(j);
        }
        return runs;
    }
    static void Save(const std::vector<nlohmann::json>& runs) {
        for (std::size_t i = 0; i < runs.size(); ++i) std::ofstream("runs/run" + std::to_string(i + 1) + ".json") << runs[i].dump();
    }
};

TEST_F(CliHistory, RunsInTimeOrderAgainstTheFirstWithAChangeFlagged) {
    ScratchDirectory scratch;
    std::vector<nlohmann::json> runs = SaveRuns(4);
    Save(runs);
    const CliResult steady = RunCli({"history", "runs", "--json"});
    EXPECT_EQ(steady.exitStatus, 0) << steady.err << steady.out;
    const nlohmann::json j = JsonOutput(steady);
    ASSERT_EQ(j["runs"].size(), 4u);
    // run4 is the earliest, so the reference.
    EXPECT_NE(j["runs"][0]["path"].get<std::string>().find("run4.json"), std::string::npos);
    EXPECT_EQ(j["runs"][0]["difference"][1].get<double>(), 0.0);
    EXPECT_GT(j["runs"][1]["expanded_uncertainty"][1].get<double>(), 0.0);

    // run2 moved by 0.02 mm along x (about 20 of its standard uncertainties).
    runs[1]["refinement"]["refined_matrix"][3] = runs[1]["refinement"]["refined_matrix"][3].get<double>() + 0.02;
    Save(runs);
    const CliResult changed = RunCli({"history", "runs/run1.json", "runs/run2.json", "runs/run3.json", "runs/run4.json"});
    EXPECT_EQ(changed.exitStatus, 1) << changed.err;
    EXPECT_NE(changed.out.find("run2.json  CHANGED"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("1 run(s) changed"), std::string::npos) << changed.out;

    // Against run2 itself, every other run is the one that differs.
    const nlohmann::json against = JsonOutput(RunCli({"history", "runs", "--reference", "runs/run2.json", "--json"}));
    int flagged = 0;
    for (const auto& r : against["runs"]) flagged += r["flagged"].get<bool>() ? 1 : 0;
    EXPECT_EQ(flagged, 3);
}

// Every run keeps its result in its own folder, so the history of the runs' folder needs nothing
// saved by hand; the kept result is the object --json prints.
TEST_F(CliHistory, TheRunFoldersAloneMakeAHistory) {
    ScratchDirectory scratch;
    for (int seed = 1; seed <= 2; ++seed) {
        simulation::BasicSimulationOptions options;
        options.seed = static_cast<std::uint64_t>(seed);
        options.sampleCount = 300;
        options.pointNoiseMm = 0.005;
        options.directionNoise = 0.0001;
        const std::string input = "input" + std::to_string(seed) + ".txt";
        ASSERT_TRUE(simulation::WriteMeasurementInputFile(input, simulation::SimulateBasicCalibration(options)));
        if (seed == 1) {
            const CliResult plain = RunCli({"basic", input, "--refine"});
            ASSERT_EQ(plain.exitStatus, 0) << plain.err;
            EXPECT_NE(plain.out.find(NativePath("/gyracal-result.json")), std::string::npos) << plain.out;
        } else {
            const nlohmann::json printed = JsonOutput(RunCli({"basic", input, "--refine", "--json"}));
            const std::string kept = printed.value("result_file", "");
            ASSERT_EQ(fs::path(kept).parent_path(), fs::path(printed.value("output_folder", ""))) << kept;
            EXPECT_EQ(nlohmann::json::parse(ReadFile(kept)), printed);
        }
    }
    const CliResult history = RunCli({"history", "gyracal-runs", "--json"});
    EXPECT_EQ(history.exitStatus, 0) << history.err << history.out;
    const nlohmann::json j = JsonOutput(history);
    EXPECT_EQ(j["runs"].size(), 2u) << j.dump(2);
    EXPECT_TRUE(j["skipped"].empty()) << j["skipped"].dump();
}

// A folder of run folders holds both jobs: one history each (or the one --job names), each row named
// by its run folder, not by the result file every run folder shares.
TEST_F(CliHistory, AFolderOfBothJobsGivesOneHistoryPerJob) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "basic", "--out", "b", "--samples", "300", "--point-noise", "0.005"}).exitStatus, 0);
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--files", "3", "--scan-noise", "0.01"}).exitStatus, 0);
    for (const char* run : {"basic-1", "basic-2"})
        ASSERT_LT(RunCli({"basic", "b/basic_input.txt", "--refine", "--out", std::string("runs/") + run}).exitStatus, 3);
    ASSERT_LT(RunCli({"multi", "--list", "m/multi_pairs.txt", "--start", "m/multi_start.txt", "--refine",
                      "--no-progress", "--out", "runs/multi-1"})
                  .exitStatus,
              4);
    // One multi-file run: no history of its own, and said so.
    const CliResult one = RunCli({"history", "runs"});
    EXPECT_EQ(one.exitStatus, 0) << one.err;
    EXPECT_NE(one.out.find("history of 2 basic calibrations"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("the only multi calibration, no history of its own"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("  basic-2\n"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("gyracal-result.json  "), std::string::npos) << one.out;

    ASSERT_LT(RunCli({"multi", "--list", "m/multi_pairs.txt", "--start", "m/multi_start.txt", "--refine",
                      "--no-progress", "--out", "runs/multi-2"})
                  .exitStatus,
              4);
    const nlohmann::json both = JsonOutput(RunCli({"history", "runs", "--json"}));
    ASSERT_EQ(both["histories"].size(), 2u) << both.dump(1);
    EXPECT_EQ(both["histories"][0]["kind"], "basic");
    EXPECT_EQ(both["histories"][1]["kind"], "multi");
    const nlohmann::json multi = JsonOutput(RunCli({"history", "runs", "--job", "multi", "--json"}));
    EXPECT_EQ(multi["kind"], "multi");
    EXPECT_EQ(multi["runs"].size(), 2u) << multi.dump(1);
    // A reference of one job leaves the other job's history against its earliest run.
    EXPECT_EQ(RunCli({"history", "runs", "--reference", "runs/multi-2/gyracal-result.json"}).exitStatus, 0);
}

TEST_F(CliHistory, InputsThatMakeNoHistory) {
    ScratchDirectory scratch;
    std::vector<nlohmann::json> runs = SaveRuns(2);
    Save(runs);
    nlohmann::json multi = runs[0];
    multi["command"] = "multi";
    std::ofstream("multi.json") << multi.dump();
    std::ofstream("runs/notes.json") << "[]";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"history", "runs/run1.json"}, 4, "a history needs at least two"},
        {{"history", "runs/run1.json", "missing.json"}, 4, "missing.json"},
        {{"history", "runs/run1.json", "runs/run2.json", "--reference", "other.json"}, 2, "is not one of the results"},
        {{"history"}, 2, "RESULTS is required"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // In a folder, a JSON file that is not a saved result is named and passed over.
    const CliResult folder = RunCli({"history", "runs"});
    EXPECT_EQ(folder.exitStatus, 0) << folder.err;
    // (runs/notes.json, or runs\notes.json on Windows)
    EXPECT_NE(folder.out.find("notes.json: not a JSON object"), std::string::npos) << folder.out;
    EXPECT_NE(folder.out.find("skipped: runs"), std::string::npos) << folder.out;
}

TEST_F(CliHistory, PlotWritesTheControlChartOrSaysHow) {
    ScratchDirectory scratch;
    Save(SaveRuns(2));
    const CliResult r = RunCli({"history", "runs", "--plot", "--out", "chart"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(fs::exists("chart/history_plots.gp"));
    EXPECT_TRUE(fs::exists("chart/history.dat"));
    EXPECT_TRUE(fs::exists("chart/history.svg") || r.out.find("gnuplot") != std::string::npos) << r.out;
}

}  // namespace
}  // namespace gyracal::testing
