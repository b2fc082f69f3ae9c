// `gyracal compare` on results saved with --refine --json: the fields a saved result carries for
// it (covariance, run time, input checksums), the verdict and the exit status, and files that hold
// no usable result.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

// Fixture whose saved results come from real refined runs of the program on simulated
// measurements. The tests pass those files to compare as they are, or change one member in a copy
// of the JSON first, so that a refusal or verdict can be traced to that one change.
class CliCompare : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns at once, so the second reason is given only when the program exists. In
        // a build without the refinement that second skip is unconditional, since every test here
        // needs a covariance.
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
#ifndef GYRACAL_WITH_REFINEMENT
        GTEST_SKIP() << "the library is built without the refinement";
#endif
    }

    // One refined basic run of seed `seed` saved as `name`; returns its JSON.
    static nlohmann::json SaveRun(int seed, const std::string& name) {
        // Runs differ only in their seed, so two seeds measure the same simulated setup with
        // different noise. The seed is also part of the input file's and run folder's names, which
        // keeps two runs in one directory from overwriting each other.
        simulation::BasicSimulationOptions options;
        options.seed = static_cast<std::uint64_t>(seed);
        options.sampleCount = 300;
        options.pointNoiseMm = 0.005;
        options.directionNoise = 0.0001;
        const std::string input = "input" + std::to_string(seed) + ".txt";
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(simulation::WriteMeasurementInputFile(input, simulation::SimulateBasicCalibration(options)));
        const CliResult run = RunCli({"basic", input, "--out", "run" + std::to_string(seed), "--refine", "--json"});
        // Saves the program's output untouched. The temporary stream closes at the end of the
        // statement, so the file is complete before a later command reads it.
        std::ofstream(name) << run.out;
        return JsonOutput(run);
    }

    static void Write(const std::string& name, const nlohmann::json& j) { std::ofstream(name) << j.dump(); }
};

TEST_F(CliCompare, SavedResultCarriesCovarianceTimeAndChecksums) {
    ScratchDirectory scratch;
    const nlohmann::json j = SaveRun(1, "a.json");
    const nlohmann::json& covariance = j["refinement"]["covariance"];
    // This order fixes the indices into the covariance, a flat 4 by 4 list: parameter i has its
    // variance at 5 * i, so the angle's is element 0 and tx's is element 5.
    EXPECT_EQ(covariance["parameters"], nlohmann::json({"rz_rad", "tx_mm", "ty_mm", "tz_mm"}));
    ASSERT_EQ(covariance["robust"].size(), 16u);
    EXPECT_GT(covariance["robust"][0].get<double>(), 0.0);
    // The stated standard uncertainty of the angle is the root of the covariance's first element.
    EXPECT_NEAR(std::sqrt(covariance["robust"][0].get<double>()) * 180.0 / 3.14159265358979323846,
                j["refinement"]["uncertainty"]["rotation_standard_deg"].get<double>(), 1e-12);
    // 20 characters is the length of YYYY-MM-DDThh:mm:ssZ.
    EXPECT_EQ(j["run_time_utc"].get<std::string>().size(), 20u) << j["run_time_utc"];
    ASSERT_EQ(j["inputs"].size(), 1u);
    EXPECT_EQ(j["inputs"][0]["role"], "measurement input");
    // The checksum is null in a build that takes none. Otherwise it is SHA-256 in hexadecimal: 256
    // bits at 4 bits a digit make 64 characters.
    if (!j["inputs"][0]["sha256"].is_null()) {
        EXPECT_EQ(j["inputs"][0]["sha256"].get<std::string>().size(), 64u);
        EXPECT_EQ(j["inputs"][0]["bytes"].get<long long>(), static_cast<long long>(fs::file_size("input1.txt")));
    }
}

TEST_F(CliCompare, VerdictAndExitStatusFollowTheTest) {
    ScratchDirectory scratch;
    const nlohmann::json a = SaveRun(1, "a.json");
    SaveRun(2, "b.json");
    const CliResult same = RunCli({"compare", "a.json", "b.json"});
    EXPECT_EQ(same.exitStatus, 0) << same.out << same.err;
    EXPECT_NE(same.out.find("verdict: consistent"), std::string::npos) << same.out;

    // B moved by 10 standard uncertainties of the difference along x.
    nlohmann::json moved = a;
    // Both results carry the same covariance, so the variance of their difference is twice that of
    // one. Element 5 is row 1, column 1 of the 4 by 4 matrix, the variance of tx.
    const double sigma = std::sqrt(2.0 * a["refinement"]["covariance"]["robust"][5].get<double>());
    // The matrix is stored by rows, so element 3 is row 0, column 3: the translation along x.
    moved["refinement"]["refined_matrix"][3] = a["refinement"]["refined_matrix"][3].get<double>() + 10.0 * sigma;
    Write("moved.json", moved);
    const CliResult apart = RunCli({"compare", "a.json", "moved.json", "--json"});
    // Exit status 1 stands for a comparison that was made and found the results inconsistent,
    // apart from the 4 and 2 that the tests below expect for refused files and wrong arguments.
    EXPECT_EQ(apart.exitStatus, 1) << apart.out << apart.err;
    const nlohmann::json j = JsonOutput(apart);
    EXPECT_FALSE(j["consistent"].get<bool>());
    // Component 1 is tx, as in the covariance's parameter order. The difference is positive, so it
    // is taken as B minus A.
    EXPECT_NEAR(j["components"][1]["difference"].get<double>(), 10.0 * sigma, 1e-9);
    EXPECT_LT(j["p_value"].get<double>(), 1e-10);
    // Without SHA-256 (a build without OpenSSL, such as the Windows one) the inputs cannot be told alike.
    if (!a["inputs"][0]["sha256"].is_null()) {
        // The moved result is an edited copy of A, so its input checksums are A's own.
        EXPECT_TRUE(j["same_inputs"].get<bool>());
    }
}

// Two runs that share one measurement file are not independent, whatever else they read; the start
// matrix they share does not count (it is no measurement).
TEST_F(CliCompare, ASharedMeasurementFileIsNamedByItsChecksum) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "m", "--seed", "2", "--files", "4", "--scan-noise", "0.01"}).exitStatus,
              0);
    // Calibrates from the chosen files and saves the JSON as out + ".json" beside the run folder
    // of the same name. Each number adds two inputs, a scan and its plane file, so one shared file
    // number counts as two shared measurements.
    const auto run = [](const std::vector<int>& files, const std::string& out) {
        std::vector<std::string> args = {"multi", "--start", "m/multi_start.txt", "--out", out, "--refine", "--json",
                                         "--no-progress"};
        for (int f : files)
            args.insert(args.end(), {"--pair", "m/multi_" + std::to_string(f) + ".scan",
                                     "m/multi_" + std::to_string(f) + "_plane.txt"});
        const CliResult result = RunCli(args);
        WriteFile(out + ".json", result.out);
        return JsonOutput(result);
    };
    // A and B share files 1 and 2 but list them in different orders and positions, so they can be
    // matched only by content. C shares just file 0 with A.
    const nlohmann::json a = run({0, 1, 2}, "a");
    run({2, 3, 1}, "b");
    run({3, 0}, "c");
    // Without checksums there is nothing to match by. A saved result is what reveals this, so the
    // check has to follow the runs.
    if (a["inputs"][0]["sha256"].is_null()) GTEST_SKIP() << "this build takes no checksums";
    const nlohmann::json shared = JsonOutput(RunCli({"compare", "a.json", "b.json", "--json"}));
    EXPECT_TRUE(shared["same_inputs"].get<bool>());
    // Two shared numbers with two files each make 4. Counting the start matrix, which both runs
    // read as well, would give 5.
    ASSERT_EQ(shared["shared_measurements"].size(), 4u) << shared.dump(1);  // scan and plane of files 1 and 2
    // B was given file 2 before file 1, so finding file 1 first shows that the list does not
    // follow B's order.
    EXPECT_NE(shared["shared_measurements"][0].get<std::string>().find("multi_1.scan"), std::string::npos);
    const CliResult text = RunCli({"compare", "a.json", "b.json"});
    EXPECT_NE(text.out.find("both runs read 4 of the same measurement files"), std::string::npos) << text.out;
    const nlohmann::json apart = JsonOutput(RunCli({"compare", "a.json", "c.json", "--json"}));
    EXPECT_EQ(apart["shared_measurements"].size(), 2u) << apart.dump(1);  // file 0
}

TEST_F(CliCompare, FilesWithoutAUsableResultAreNamed) {
    ScratchDirectory scratch;
    const nlohmann::json a = SaveRun(1, "a.json");
    // Each bad file starts as a copy of a good result, so only the change made here can cause the
    // refusal.
    nlohmann::json noRefinement = a;
    noRefinement.erase("refinement");
    Write("plain.json", noRefinement);
    nlohmann::json multi = a;
    // The covariance still has the 16 numbers of a basic run, while the command now calls for the
    // 36 of a multi run.
    multi["command"] = "multi";
    Write("multi.json", multi);
    std::ofstream("text.json") << "not json";
    // Status 4 is expected where a file is at fault and 2 where the command line is. The
    // --significance case compares a good file with itself, so the option's value is the only
    // thing wrong.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"compare", "a.json", "plain.json"}, 4, "holds no least-squares refinement"},
        {{"compare", "a.json", "missing.json"}, 4, "missing.json"},
        {{"compare", "a.json", "text.json"}, 4, "not a JSON object"},
        {{"compare", "a.json", "multi.json"}, 4, "covariance of 36 numbers"},
        {{"compare", "a.json"}, 2, "B is required"},
        {{"compare", "a.json", "a.json", "--significance", "2"}, 2, "between 0 and 1"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Results edited by hand or nested without end: refused with the member that is wrong (exit 4), never
// compared. A file 100 000 levels deep used to exhaust the stack.
TEST_F(CliCompare, ForgedAndDeepResultsAreRefusedWithWhatIsWrong) {
    ScratchDirectory scratch;
    const nlohmann::json a = SaveRun(1, "a.json");
    // The edits below change members of a successful refinement. Without one, the files could be
    // refused for that reason and not for the edit.
    ASSERT_TRUE(a["refinement"]["refined"].get<bool>());
    // Edits a fresh copy each time, so changes do not add up from case to case. It writes the file
    // while the table below is being built and returns the name for the table.
    const auto forged = [&](const char* name, const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = a;
        edit(j);
        Write(name, j);
        return std::string(name);
    };
    // Each edit breaks one rule. Setting robust[1] leaves its mirror element robust[4] as it was,
    // so the matrix is no longer symmetric. Result code 3 is a known code that contradicts
    // "accepted", while 4 is no code at all.
    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {forged("lopsided.json", [](nlohmann::json& j) { j["refinement"]["covariance"]["robust"][1] = 1.0; }),
         "not symmetric"},
        {forged("dof.json", [](nlohmann::json& j) { j["refinement"]["covariance"]["effective_dof"] = -3; }),
         "\"effective_dof\" is not a positive number"},
        {forged("scaled.json",
                [](nlohmann::json& j) {
                    // These nine indices are the rotation part of a 4 by 4 matrix stored by rows;
                    // 3, 7 and 11, the translation, stay as they are. Doubling gives rows of
                    // length 2 where a rotation has length 1.
                    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) j["refinement"]["refined_matrix"][i] = 2.0 * j["refinement"]["refined_matrix"][i].get<double>();
                }),
         "not orthonormal"},
        {forged("far.json", [](nlohmann::json& j) { j["refinement"]["refined_matrix"][3] = 1e308; }),
         "beyond any accessory's"},
        {forged("verdict.json", [](nlohmann::json& j) { j["result_code"] = 3; }), "\"accepted\" is true for result 3"},
        {forged("code.json", [](nlohmann::json& j) { j["result_code"] = 4; }), "\"result_code\" 4 is no result code"},
        {forged("types.json", [](nlohmann::json& j) { j["inputs"] = "none"; }), "\"inputs\" is not an array"},
        {"deep.json", "nested deeper than"},
    };
    // The brackets balance, so the text is well-formed JSON and its depth is the only reason to
    // refuse it. It must be written before the loop, as the table only names this file.
    std::ofstream("deep.json") << std::string(100000, '[') << std::string(100000, ']');
    for (const auto& c : cases) {
        const CliResult r = RunCli({"compare", "a.json", c.file});
        EXPECT_EQ(r.exitStatus, 4) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // "inconsistent" contains "consistent", so this one search rules out a verdict of either
        // kind.
        EXPECT_EQ(r.out.find("consistent"), std::string::npos) << r.out;
    }
    // The history command reads saved results too and must report the same depth limit. Only the
    // message is checked, not the exit status.
    const CliResult history = RunCli({"history", "a.json", "deep.json"});
    EXPECT_NE(history.err.find("nested deeper than"), std::string::npos) << history.err;
}

}  // namespace
}  // namespace gyracal::testing
