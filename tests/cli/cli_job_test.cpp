// Job files: every basic and multi run writes job.json (inputs by absolute path, options, who
// measured what), and `gyracal run` of it repeats the calibration to the last bit into a folder of
// its own, never the original's.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that files can be compared byte for byte. A file that cannot be opened
// gives an empty string rather than an error; parsing that as JSON then throws and fails the test.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares whole strings, so the caller passes the path in the absolute form the tool writes;
// another spelling of the same file does not match.
bool Listed(const nlohmann::json& files, const std::string& path) {
    return std::any_of(files.begin(), files.end(), [&](const nlohmann::json& f) { return f.get<std::string>() == path; });
}

class CliJob : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    // The ASSERT leaves this helper alone, not the test that called it, so after a failed write
    // the test goes on to its own checks.
    static void WriteBasicInput(const std::string& path) {
        simulation::BasicSimulationOptions options;
        options.sampleCount = 300;
        options.pointNoiseMm = 0.005;
        options.directionNoise = 0.0001;
        ASSERT_TRUE(simulation::WriteMeasurementInputFile(path, simulation::SimulateBasicCalibration(options)));
    }
};

TEST_F(CliJob, ABasicRunsJobRepeatsItBitForBitWithItsMetadata) {
    ScratchDirectory scratch;
    // The space in the name checks that the path reaches the job file, and comes back from it, as
    // one piece.
    WriteBasicInput("in put.txt");
    // The identity with 0.1 as its fourth element, a shift along x, so that it differs from a
    // plain identity matrix.
    const double current[16] = {1, 0, 0, 0.1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    WriteMatrixFile("current.txt", current);
    const nlohmann::json first = JsonOutput(RunCli({"basic", "in put.txt", "--current-file", "current.txt", "--out",
                                                    "first", "--operator", "A. Smith", "--accessory", "AC-7",
                                                    "--tracker", "T-12", "--note", "after service", "--json"}));
    // Made absolute while the working directory is still the scratch folder; after the change of
    // directory below, the same relative name would mean another file.
    const std::string jobPath = fs::absolute("first/job.json").string();
    ASSERT_TRUE(fs::exists(jobPath));
    EXPECT_TRUE(Listed(first["files_written"], jobPath)) << first["files_written"];
    const nlohmann::json job = nlohmann::json::parse(FileText(jobPath));
    EXPECT_EQ(job["job"], "basic");
    EXPECT_EQ(job["inputs"]["measurement"], fs::absolute("in put.txt").string());
    EXPECT_EQ(job["inputs"]["current_matrix"], fs::absolute("current.txt").string());
    EXPECT_EQ(job["metadata"]["operator"], "A. Smith");
    EXPECT_EQ(job["metadata"]["tracker"], "T-12");
    EXPECT_EQ(first["metadata"], job["metadata"]);
    // The report's repeat command is the job.
    EXPECT_EQ(first["report_data"]["command_line"], nlohmann::json({"gyracal", "run", jobPath}));

    // From another working directory, by the folder's name.
    fs::create_directories("elsewhere");
    // The repeated run starts in this folder, where the relative names given to the first run lead
    // nowhere. It can find its inputs just through the absolute paths in the job.
    fs::current_path("elsewhere");
    const CliResult repeat = RunCli({"run", "../first", "--out", "again", "--json"});
    // Goes back before the first ASSERT, which would otherwise leave the test in the wrong folder
    // when it fails. The relative paths further down also count from the scratch folder.
    fs::current_path("..");
    ASSERT_EQ(repeat.exitStatus, first["exit_status"].get<int>()) << repeat.err;
    const nlohmann::json again = JsonOutput(repeat);
    // Equality of JSON numbers has no tolerance, so a difference in the last digit of one element
    // fails here.
    EXPECT_EQ(again["recommendation"]["matrix"], first["recommendation"]["matrix"]);
    EXPECT_EQ(again["matrix"], first["matrix"]);
    EXPECT_EQ(again["metadata"], first["metadata"]);
    // A relative --out counts from where the repeat was started, not from the folder of the job.
    EXPECT_EQ(again["output_folder"], fs::absolute("elsewhere/again").string());
    EXPECT_TRUE(fs::exists("elsewhere/again/job.json"));
}

TEST_F(CliJob, AMultiRunsJobRepeatsItAndNeverIntoTheOriginalFolder) {
    ScratchDirectory scratch;
    simulation::MultiFileScenario scenario;
    scenario.seed = 4;
    scenario.files = 3;
    scenario.recordsPerFile = 40;
    simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, data));
    WriteMatrixFile("start.txt", data.start);
    std::vector<std::string> args = MultiPairArguments(data);
    args.insert(args.end(), {"--start", "start.txt", "--tolerance", "5", "--no-progress", "--out", "first", "--json"});
    const nlohmann::json first = JsonOutput(RunCli(args));
    const nlohmann::json job = nlohmann::json::parse(FileText("first/job.json"));
    // Stops here on a wrong count, since the next line reads the first pair.
    ASSERT_EQ(job["inputs"]["pairs"].size(), 3u);
    EXPECT_TRUE(fs::path(job["inputs"]["pairs"][0]["scan"].get<std::string>()).is_absolute());
    EXPECT_EQ(job["options"]["tolerance_mm"], 5.0);

    // Kept from before the refused run, to show afterwards that the refusal left the original
    // result untouched.
    const std::string result = FileText("first/gyracal-result.json");
    // The folder is spelled "./first/" although the job lies in "first", so comparing the two
    // names as text would not be enough to notice that they are the same.
    const CliResult into = RunCli({"run", "first/job.json", "--out", "./first/"});
    EXPECT_EQ(into.exitStatus, 2);
    EXPECT_NE(into.err.find("a folder of its own"), std::string::npos) << into.err;
    EXPECT_EQ(FileText("first/gyracal-result.json"), result);

    // Without --out: a new run folder.
    const nlohmann::json again = JsonOutput(RunCli({"run", "first/job.json", "--no-progress", "--json"}));
    EXPECT_EQ(again["recommendation"]["matrix"], first["recommendation"]["matrix"]);
    // The job remembers its inputs and options, but its original output folder must not be taken
    // over as a default.
    EXPECT_NE(again["output_folder"], first["output_folder"]);
    EXPECT_NE(again["output_folder"].get<std::string>().find("gyracal-runs"), std::string::npos);
}

TEST_F(CliJob, AFileThatIsNoJobIsRefusedWithWhy) {
    ScratchDirectory scratch;
    // Each of these streams is a temporary that ends with its statement, which flushes and closes
    // the file before the tool reads it.
    std::ofstream("notjson.json") << "{";
    // The format, version and kind are in order here, so the refusal has to come from the empty
    // inputs.
    std::ofstream("other.json") << R"({"format": "gyracal job", "version": 1, "job": "basic", "inputs": {}, "options": {}})";
    std::ofstream("result.json") << R"({"command": "basic"})";
    const std::pair<const char*, const char*> cases[] = {
        {"notjson.json", "not JSON"},
        {"other.json", "no measurement input file"},
        {"result.json", "not a gyracal job file"},
        {"missing.json", "no such file"}};
    for (const auto& [file, why] : cases) {
        const CliResult r = RunCli({"run", file});
        EXPECT_EQ(r.exitStatus, 4) << file;
        EXPECT_NE(r.err.find(why), std::string::npos) << file << ": " << r.err;
        // Without --out a run would go under gyracal-runs, so its absence shows that the refusal
        // comes before any folder is made.
        EXPECT_FALSE(fs::exists("gyracal-runs")) << file;
    }
}

}  // namespace
}  // namespace gyracal::testing
