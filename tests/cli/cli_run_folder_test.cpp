// Where a run of the tool leaves its files (a folder of its own unless --out names one), the current
// matrix a run must find, and the translation limit a run must not keep quiet about.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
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

// Checks where runs put their files, where they look for the current matrix, and how they announce
// a translation cut to zero. A test works in a scratch directory that is also the program's
// working directory, so a listing of "." shows whatever a run left there. Helpers write simulated
// input, list a folder and read the run folder's name from the end of the summary. Listings taken
// before and after the runs are compared as whole sets, so a stray file fails a test just as a
// missing one does.
class CliRunFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    // The default of 0.2 mm stays under the 1 mm translation limit, so callers that do not care
    // about the limit get an ordinary run. A failed ASSERT leaves only this helper, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    static void WriteBasic(const std::string& input, double translationX = 0.2) {
        simulation::BasicSimulationOptions options;
        options.sampleCount = 300;
        options.pointNoiseMm = 0.005;
        options.directionNoise = 0.0001;
        options.translation[0] = translationX;
        const auto data = simulation::SimulateBasicCalibration(options);
        ASSERT_TRUE(simulation::WriteBasicSimulationFiles(data, input, ""));
    }

    // Names directly inside `folder`.
    static std::set<std::string> Entries(const std::string& folder) {
        // A set, because directory iteration has no fixed order. Subfolders appear by name without
        // their contents, and a missing folder throws.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    // The last line of the text summary names the run's folder.
    static std::string RunFolderOf(const CliResult& result) {
        // The leading newline makes the marker match only at the start of a line, and rfind takes
        // the last such line.
        const std::string marker = "\nrun folder: ";
        const auto at = result.out.rfind(marker);
        // An empty result means no such line was found; the caller asserts on it.
        if (at == std::string::npos) return {};
        std::string folder = result.out.substr(at + marker.size());
        EXPECT_EQ(folder.back(), '\n') << "the run folder is not the last line:\n" << result.out;
        // With the final newline gone, any newline still present means more text followed the
        // folder line.
        folder.pop_back();
        EXPECT_EQ(folder.find('\n'), std::string::npos) << "the run folder is not the last line:\n" << result.out;
        return folder;
    }
};

TEST_F(CliRunFolder, RunsWithoutOutEachGetANewFolderAndLeaveEarlierRunsAsTheyWere) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(WriteBasic("input.txt"));
    simulation::MultiFileScenario scenario;
    scenario.files = 2;
    scenario.directory = "scans";
    fs::create_directory("scans");
    simulation::GeneratedMultiFileData multi;
    ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, multi));
    // Taken after the scans are generated, so whatever differs later comes from the runs.
    const std::set<std::string> scansBefore = Entries("scans");

    // Eight digits, six digits and the subcommand, with an optional number that leaves room for
    // runs of one kind whose names would otherwise be equal.
    const std::regex name(R"(\d{8}-\d{6}-(basic|multi)(-\d+)?)");
    std::vector<std::string> folders;
    std::string firstReport;
    // Two of each kind, well inside one second: every run still gets a folder of its own.
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> args = {"basic", "input.txt"};
        // Even passes run basic and odd ones multi, so the kinds alternate: basic, multi, basic,
        // multi.
        if (i % 2 == 1) {
            args = MultiPairArguments(multi);
            args.insert(args.end(), {"--start-identity", "--no-progress"});
        }
        const CliResult result = RunCli(args);
        // Statuses 0 to 3 all pass, since this test is about where files go and not about how good
        // the calibration is.
        ASSERT_LE(result.exitStatus, 3) << result.out << result.err;
        const std::string folder = RunFolderOf(result);
        ASSERT_FALSE(folder.empty()) << result.out;
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(scratch.path()) / "gyracal-runs");
        EXPECT_TRUE(std::regex_match(fs::path(folder).filename().string(), name)) << folder;
        // The pattern above accepts either kind; this ties the name to the subcommand that was
        // run.
        EXPECT_TRUE(std::regex_search(fs::path(folder).filename().string(), std::regex(i % 2 ? "multi" : "basic")));
        // Every file the run names is in its folder, the multi-file report included.
        const auto files = result.out.substr(result.out.find("files written:"));
        EXPECT_NE(files.find(i % 2 ? "TrovaInfiledCalibration_Report_Final.txt" : "TrovaInfiledCalibration_Report_Basic.txt"),
                  std::string::npos) << result.out;
        std::istringstream lines(files);
        std::string line;
        // Drops the "files written:" heading; the loop then reads paths up to the first blank
        // line.
        std::getline(lines, line);
        // Finding the prefix at position 0 means the line starts with it. The separator after the
        // folder matters: without it, a path in a folder ending in -basic-2 would also pass for
        // the one ending in -basic.
        while (std::getline(lines, line) && !line.empty())
            EXPECT_EQ(line.rfind("  " + folder + NativePath("/"), 0), 0u) << line << " is outside " << folder;
        folders.push_back(folder);
        // Kept so that the first report can be compared after three more runs.
        if (i == 0) firstReport = ReadFile(folder + "/TrovaInfiledCalibration_Report_Basic.txt");
    }
    // The set drops duplicates, so equal sizes mean that no two runs shared a folder.
    EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), folders.size());
    // The working directory gets the runs' folder and nothing else; nothing goes beside the scans.
    EXPECT_EQ(Entries("."), (std::set<std::string>{"input.txt", "scans", "gyracal-runs"}));
    EXPECT_EQ(Entries("scans"), scansBefore);
    EXPECT_EQ(ReadFile(folders[0] + "/TrovaInfiledCalibration_Report_Basic.txt"), firstReport);

    // --json says where the run's files are.
    const nlohmann::json j = JsonOutput(RunCli({"basic", "input.txt", "--json"}));
    // A missing key gives an empty path, which fails the comparison instead of throwing.
    EXPECT_EQ(fs::path(j.value("output_folder", "")).parent_path(), fs::path(scratch.path()) / "gyracal-runs");
}

// The places named for output are checked before the run: a folder where a file is to go, or a
// file there without --force, stops the command at once (no run folder, nothing written), not after
// the whole run; --force replaces the file.
TEST_F(CliRunFolder, OutputPlacesAreCheckedBeforeTheRun) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(WriteBasic("input.txt"));
    fs::create_directories("a folder");
    WriteFile("kept.html", "mine");
    WriteFile("kept.txt", "mine");
    const struct {
        std::vector<std::string> extra;
        const char* says;
    } cases[] = {
        {{"--html", "a folder"}, "--html a folder: a folder stands there; name a file"},
        {{"--html", "kept.html"}, "--html kept.html exists and is left as it is; --force replaces it"},
        {{"--save-matrix", "a folder"}, "--save-matrix a folder: a folder stands there"},
        {{"--save-matrix", "kept.txt"}, "--save-matrix kept.txt exists and is left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"basic", "input.txt", "--out", "run"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitStatus, 4) << result.out;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists("run")) << "the run went ahead";
    }
    EXPECT_EQ(ReadFile("kept.html"), "mine");
    EXPECT_EQ(ReadFile("kept.txt"), "mine");
#if GYRACAL_CLI_HAS_HTML_REPORT
    const CliResult forced = RunCli({"basic", "input.txt", "--out", "run", "--html", "kept.html", "--force"});
    EXPECT_LT(forced.exitStatus, 4) << forced.err;
    EXPECT_NE(ReadFile("kept.html"), "mine");
#endif
}

// A result that cannot be written is listed nowhere: not among the files written, not as the
// result file of the printed JSON.
TEST_F(CliRunFolder, AResultThatCannotBeWrittenIsNotListed) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(WriteBasic("input.txt"));
    fs::create_directories("run/gyracal-result.json/in the way");
    const CliResult text = RunCli({"basic", "input.txt", "--out", "run"});
    EXPECT_EQ(text.exitStatus, 4) << text.out;
    EXPECT_NE(text.err.find("gyracal-result.json"), std::string::npos) << text.err;
    EXPECT_EQ(text.out.find("gyracal-result.json"), std::string::npos) << text.out;
    const nlohmann::json j = JsonOutput(RunCli({"basic", "input.txt", "--out", "run", "--json"}));
    EXPECT_TRUE(j["result_file"].is_null()) << j["result_file"];
    for (const auto& file : j["files_written"]) EXPECT_EQ(file.get<std::string>().find("gyracal-result.json"), std::string::npos);
}

#ifndef _WIN32
// A folder belongs to one run at a time: while another process holds it (here the test itself, as a
// live run does) a run given it as --out stops before writing anything, and names the cause.
TEST_F(CliRunFolder, AFolderAnotherLiveRunHoldsIsRefused) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(WriteBasic("input.txt"));
    fs::create_directories("shared");
    const int fd = ::open("shared/.gyracal.lock", O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const CliResult refused = RunCli({"basic", "input.txt", "--out", "shared"});
    EXPECT_EQ(refused.exitStatus, 4) << refused.out;
    EXPECT_NE(refused.err.find("another gyracal run is using"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists("shared/gyracal.log"));
    ::close(fd);
    const CliResult after = RunCli({"basic", "input.txt", "--out", "shared"});
    EXPECT_EQ(after.exitStatus, 0) << after.err;
}
#endif

TEST_F(CliRunFolder, AMultiFileRunWithOutPutsNothingBesideTheScanFiles) {
    ScratchDirectory scratch;
    simulation::MultiFileScenario scenario;
    scenario.files = 2;
    scenario.directory = "scans";
    fs::create_directory("scans");
    simulation::GeneratedMultiFileData multi;
    ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, multi));
    const std::set<std::string> before = Entries("scans");
    // One flag per pass, so that a stray file points to the option that wrote it. The passes share
    // the folder run, and the working directory must therefore list the same two names each time.
    for (const char* flag : {"--refine", "--plot", "--json"}) {
        std::vector<std::string> args = MultiPairArguments(multi);
        args.insert(args.end(), {"--start-identity", "--no-progress", "--out", "run", flag});
        const CliResult result = RunCli(args);
        ASSERT_LE(result.exitStatus, 3) << flag << result.out << result.err;
        EXPECT_TRUE(fs::exists("run/TrovaInfiledCalibration_Report_Final.txt")) << flag;
        EXPECT_EQ(Entries("scans"), before) << flag;
        EXPECT_EQ(Entries("."), (std::set<std::string>{"scans", "run"})) << flag;
    }
}

// A `--current N` whose file is missing stops the run; --no-current says outright that there is none.
TEST_F(CliRunFolder, TheCurrentMatrixIsFoundOrTheRunDoesNotStart) {
    ScratchDirectory scratch;
    fs::create_directories("data");
    fs::create_directories("here");
    ASSERT_NO_FATAL_FAILURE(WriteBasic("data/input.txt"));
    // Three places hold a current matrix, each under its own number: 7 beside the input, 5 in an
    // output folder and 4 in the working directory. The number in a case thus tells which place is
    // being tried.
    WriteFile("data/7-Trova.txt", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    WriteFile("here/5-Trova.txt", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    WriteFile("4-Trova.txt", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::vector<std::string> said;  // in the summary (exit 0) or on standard error
    };
    // With --out, the file is looked for in that folder only; one lying beside the input or in the
    // working directory is merely suggested in the error, as cases 7 and 4 show. Without --out,
    // the working directory is searched, as for 6. Status 4 stands for a file not found and 2 for
    // options that exclude each other.
    const std::vector<Case> cases = {
        {{"data/input.txt", "--out", "run", "--current", "7"},
         4,
         {"current-matrix file " + scratch.path() + "/run/7-Trova.txt: no such file",
          "there is a 7-Trova.txt beside the input file: --current-file " + scratch.path() + "/data/7-Trova.txt",
          "--no-current"}},
        {{"data/input.txt", "--current", "6"}, 4, {scratch.path() + "/6-Trova.txt: no such file", "--no-current"}},
        {{"data/input.txt", "--out", "run", "--current", "4"},
         4,
         {"there is a 4-Trova.txt in the working directory: --current-file " + scratch.path() + "/4-Trova.txt"}},
        {{"data/input.txt", "--out", "here", "--current", "5"},
         0,
         {"current matrix: " + scratch.path() + "/here/5-Trova.txt"}},
        {{"data/input.txt", "--out", "run", "--no-current"},
         0,
         {"current matrix: none (--no-current: graded against the identity)"}},
        {{"data/input.txt", "--out", "run"}, 0, {"current matrix: the identity"}},
        {{"data/input.txt", "--no-current", "--current", "7"}, 2, {"--current excludes --no-current"}},
        {{"data/input.txt", "--no-current", "--current-file", "data/7-Trova.txt"}, 2, {"excludes"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"basic"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.args.back() << "\n" << result.out << result.err;
        for (const std::string& text : c.said)
            EXPECT_NE((c.exitStatus == 0 ? result.out : result.err).find(NativePath(text)), std::string::npos)
                << text << "\n" << result.out << result.err;
        // A run that does not start leaves no folder behind.
        if (c.exitStatus != 0) {
            // The cases that succeed all name --out, so a gyracal-runs folder found here could
            // only come from a run that was refused.
            EXPECT_FALSE(fs::exists("gyracal-runs")) << result.err;
        }
    }
    // Suggesting data/7-Trova.txt must not copy it into the output folder, which later cases do
    // use.
    EXPECT_FALSE(fs::exists("run/7-Trova.txt"));

    // Without --out, --save-current writes where the next run's --current looks: the working directory.
    const CliResult saved = RunCli({"basic", "data/input.txt", "--save-current", "3"});
    ASSERT_EQ(saved.exitStatus, 0) << saved.out << saved.err;
    // The setup wrote no file numbered 3, so this one comes from the run just made.
    EXPECT_TRUE(fs::exists("3-Trova.txt"));
    const CliResult next = RunCli({"basic", "data/input.txt", "--current", "3"});
    EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
    EXPECT_NE(next.out.find(NativePath("current matrix: " + scratch.path() + "/3-Trova.txt")), std::string::npos)
        << next.out;
}

TEST_F(CliRunFolder, ATranslationCutToZeroIsTheSummarysFirstLineAndItsOwnExitStatus) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(WriteBasic("far.txt", 2.0));
    ASSERT_NO_FATAL_FAILURE(WriteBasic("near.txt", 0.2));
    const CliResult far = RunCli({"basic", "far.txt", "--out", "run"});
    EXPECT_EQ(far.exitStatus, 8) << far.out << far.err;
    // Right after the verdict on the recommended matrix (which has the whole translation).
    EXPECT_EQ(far.out.rfind("usable: the calibration matrix meets the limits (simple acceptance); calibration result 1", 0), 0u) << far.out;
    EXPECT_EQ(far.out.find("\nTRANSLATION LIMITED: the solved translation ("), far.out.find('\n')) << far.out;
    EXPECT_NE(far.out.find("the matrix returned to the caller has the translation (0, 0, 0)\n"), std::string::npos);
    EXPECT_NE(far.out.find("result 1 TROVA_CALIB_NEW_MATRIX_OK"), std::string::npos) << far.out;
    const nlohmann::json j = JsonOutput(RunCli({"basic", "far.txt", "--out", "run", "--json"}));
    EXPECT_EQ(j.value("exit_status", -1), 8);
    EXPECT_TRUE(j.value("translation_limited", false));
    EXPECT_EQ(j["matrix"][3], 0.0);

    const CliResult near = RunCli({"basic", "near.txt", "--out", "run"});
    EXPECT_EQ(near.exitStatus, 0) << near.out << near.err;
    EXPECT_EQ(near.out.find("TRANSLATION LIMITED"), std::string::npos);
    // The exit table of --help names the status.
    const std::string help = RunCli({"--help"}).out;
    EXPECT_NE(help.find("  8  usable, but the translation the exported function's caller receives was set to (0, 0, 0) "
                        "by the 1 mm limit"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("  9  result 1 or 2, yet the recommended matrix may not be used"), std::string::npos) << help;
}

}  // namespace
}  // namespace gyracal::testing
