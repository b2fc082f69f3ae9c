// Mistakes a person makes with the tool, each caught with a hint that says what to do instead:
// mistyped commands and options, files given in the wrong place or of the wrong kind, numbers with a
// decimal comma; pair lists with names that hold blanks; `check` on many files at once.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// Where the library's matrix reader says "0,5" stopped it: with glibc its scan takes the "0" and stops
// at the comma; in the Windows DLL (mingw-w64's C library, under Wine) it is left at the number's start.
#ifdef _WIN32
constexpr int kStartCommaColumn = 7;
#else
// In the row "0 0 1 0,5" the last number starts at column 7 and its comma is at column 8, counting
// from 1. A change to that row in Generate has to be carried over to both values.
constexpr int kStartCommaColumn = 8;
#endif

// Generate writes to relative paths, so a test creates its ScratchDirectory first and calls
// Generate afterwards; the mistyped-command test needs no input files and leaves Generate out.
class CliHints : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps GoogleTest from running the test body, so the tests themselves
    // need no check for the program.
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    // A basic input file, two scan/plane pairs in "my scans/" under names with blanks, and copies
    // of the inputs with a decimal comma.
    void Generate() {
        // Only the sample count is set; the file has to be well formed, because the check of the
        // unaltered input.txt must end with status 0 and no hint.
        simulation::BasicSimulationOptions options;
        options.sampleCount = 100;
        const auto basic = simulation::SimulateBasicCalibration(options);
        // A failed ASSERT leaves only Generate, not the test that called it. That is why the
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE; without it they would go on to index
        // empty path lists.
        ASSERT_TRUE(simulation::WriteMeasurementInputFile("input.txt", basic));
        simulation::MultiFileScenario scenario;
        scenario.files = 2;
        scenario.directory = "my scans";
        scenario.namePrefix = "scan of";
        fs::create_directory("my scans");
        // Fills multi_ with the paths of the written files. The plane file's copy below is made
        // from the first of them, so this has to come earlier.
        ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, multi_));
        // The fifth line's first decimal point becomes a comma.
        WriteFile("comma.txt", WithComma(ReadFile("input.txt"), 5));
        WriteFile("comma_plane.txt", WithComma(ReadFile(multi_.planePaths[0]), 3));
        WriteFile("comma_start.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0,5\n0 0 0 1\n");
    }

    // Replaces the first decimal point found from the start of the given line, counted from 1,
    // with a comma. The text must have that many lines and a point in that line: the search does
    // not stop at the line's end, and its result is used unchecked as an index.
    static std::string WithComma(std::string text, int line) {
        std::size_t at = 0;
        for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
        text[text.find('.', at)] = ',';
        return text;
    }

    // Empty until Generate has run. The paths are relative to the scratch directory, so tests put
    // scratch.path() in front where the program reports absolute ones.
    simulation::GeneratedMultiFileData multi_;
};

// Usage mistakes are all found before any file is opened, so the file names in these rows need not
// exist.
TEST_F(CliHints, MistypedCommandsAndOptionsGetTheNearestName) {
    ScratchDirectory scratch;
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // Rows that end in "\n" also fix where the message stops: "--zzzzzz" resembles no option, so
    // nothing may follow its name. The row with two mistyped options expects both in one message,
    // joined by "; ", each with its own suggestion.
    const std::vector<Case> cases = {
        {{"basci", "x.txt"}, "gyracal: unknown command \"basci\"; the commands are basic, multi, check, simulate, demo, "
                             "compare, plan, history, report, certificate, session, run; did you mean \"basic\"?"},
        {{"simulate", "basik"}, "gyracal simulate: unknown data set 'basik' (basic, multi); did you mean \"basic\"?"},
        {{"simulate", "--out", "x"}, "gyracal simulate: name the data set (basic, multi)"},
        {{"basic", "in.txt", "--outt", "run"}, "gyracal basic: unknown option \"--outt\"; did you mean \"--out\"?\n"},
        {{"multi", "--strat", "s.txt"}, "gyracal multi: unknown option \"--strat\"; did you mean \"--start\"?"},
        {{"check", "--scna", "a.scan"}, "gyracal check: unknown option \"--scna\"; did you mean \"--scan\"?"},
        {{"simulate", "multi", "--out", "x", "--sed", "3"}, "unknown option \"--sed\"; did you mean \"--seed\"?"},
        {{"basic", "--jsno", "--plto"}, "unknown option \"--jsno\"; did you mean \"--json\"?; unknown option "
                                        "\"--plto\"; did you mean \"--plot\"?"},
        {{"--verison"}, "gyracal: unknown option \"--verison\"; did you mean \"--version\"?"},
        {{"basic", "--zzzzzz"}, "gyracal basic: unknown option \"--zzzzzz\"\n"},
        {{"basic", "a.txt", "b.txt"}, "gyracal basic: unexpected argument \"b.txt\""},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.args);
        // Status 2 stands for a wrong command line throughout the table, with the message on
        // standard error.
        EXPECT_EQ(result.exitStatus, 2) << c.said << "\n" << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Run with --help for more information."), std::string::npos) << result.err;
    }
}

TEST_F(CliHints, FilesOfTheWrongKindOrWithADecimalCommaAreNamedWithWhatToDo) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(Generate());
    // The rows below pass these two in the right and in the swapped order; "plane" given to --scan
    // is deliberate.
    const std::string scan = multi_.scanPaths[0], plane = multi_.planePaths[0];
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::string said;  // on standard output, or standard error for exit status 4
    };
    // The same mistake ends with a different status by command: check reports 1, basic 5 for an
    // input it cannot use, multi 3 when it ran with a bad pair and 4 when it refused to start. The
    // comma.txt rows leave out the column, which depends on the generated numbers, and so test the
    // text before and after it separately.
    const std::vector<Case> cases = {
        {{"check", "--scan", plane, "--plane", scan},
         1,
         "hint: the scan and the plane file seem given in swapped order: " + plane + " is text and " + scan +
             " binary; the scan file (binary) comes first: --pair " + scan + " " + plane},
        {{"check", "--scan", plane}, 1, "hint: " + plane + " is a text file, not a binary scan file"},
        {{"check", "--plane", scan}, 1, "hint: " + scan + " is a binary file, not a plane file"},
        {{"check", scan}, 1, "hint: " + scan + " is a binary file, not a measurement input file"},
        {{"basic", scan, "--out", "run"}, 5, scan + " is a binary file, not a measurement input file"},
        {{"check", "comma.txt"}, 1, "hint: line 5, column "},
        {{"check", "comma.txt"}, 1, "is written with a decimal comma; the files take a decimal point"},
        {{"basic", "comma.txt", "--out", "run"}, 5, "of " + scratch.path() + "/comma.txt: \""},
        {{"check", "--plane", "comma_plane.txt"}, 1, "hint: line 3, column "},
        {{"multi", "--pair", scan, "comma_plane.txt", "--start-identity", "--out", "run", "--no-progress"},
         3,
         "is written with a decimal comma"},
        // A swapped pair stops the run before it calibrates, with the fix; asked to, it goes on.
        {{"multi", "--pair", plane, scan, "--start-identity", "--out", "swapped", "--no-progress"},
         4,
         "file pair 1: the scan and the plane file seem given in swapped order"},
        {{"multi", "--pair", plane, scan, "--start-identity", "--out", "run", "--no-progress", "--swapped-anyway"},
         3,
         "file 1: the scan and the plane file seem given in swapped order"},
        {{"multi", "--pair", scan, plane, "--start", "comma_start.txt"},
         4,
         "line 3, column " + std::to_string(kStartCommaColumn) +
             " of comma_start.txt: \"0,5\" is written with a decimal comma; the files take a decimal point (\"0.5\")"},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.said << "\n" << result.out << result.err;
        // A run names its files by their absolute paths, which Windows writes with '\\'.
        const std::string& said = c.exitStatus == 4 ? result.err : result.out;
        // The second search turns the whole expected text into the platform's path form, which
        // covers messages with native paths, while the first covers names repeated as they were
        // typed.
        EXPECT_TRUE(said.find(c.said) != std::string::npos || said.find(NativePath(c.said)) != std::string::npos)
            << c.said << "\n" << result.out << result.err;
    }
    // A file of the right kind gets no hint.
    const CliResult good = RunCli({"check", "input.txt", "--scan", scan, "--plane", plane});
    // One command checks all three kinds of file, so a false hint for any of them would show up
    // here.
    EXPECT_EQ(good.exitStatus, 0) << good.out;
    EXPECT_EQ(good.out.find("hint:"), std::string::npos) << good.out;
    // A list of numbers is not a number with a decimal comma.
    WriteFile("list.txt", "1 2\n1.5,2.5,3.5\n");
    // The file still fails the check with status 1, since it is no plane file; only the
    // explanation must not blame a decimal comma for "1.5,2.5,3.5".
    const CliResult list = RunCli({"check", "--plane", "list.txt"});
    EXPECT_EQ(list.exitStatus, 1) << list.out;
    EXPECT_EQ(list.out.find("decimal comma"), std::string::npos) << list.out;
}

TEST_F(CliHints, PairListsTakeQuotedNamesAndCheckTakesListsAndManyFiles) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(Generate());
    // The list lies in the same folder as the scans and holds bare file names, so the runs succeed
    // only if names are resolved against the list's folder and not the working directory.
    const auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
    // Covers the list syntax in one file: a comment line, double and single quotes, a comment
    // after a pair, and a tab as separator. The comment line must not count as a pair, hence two
    // files below.
    WriteFile("my scans/pairs.txt", "# scans of the morning\n\"" + name(multi_.scanPaths[0]) + "\" '" +
                                        name(multi_.planePaths[0]) + "'   # first\n\"" + name(multi_.scanPaths[1]) +
                                        "\"\t\"" + name(multi_.planePaths[1]) + "\"\n");
    const nlohmann::json j = JsonOutput(
        RunCli({"multi", "--list", "my scans/pairs.txt", "--start-identity", "--out", "run", "--json", "--no-progress"}));
    // This must be an ASSERT, because the next lines index the second entry.
    ASSERT_EQ(j["files"].size(), 2u) << j.dump(2);
    EXPECT_EQ(j["files"][1]["scan"], NativePath(scratch.path() + "/" + multi_.scanPaths[1]));
    EXPECT_TRUE(j["files"][1]["read"].get<bool>());

    const CliResult checked = RunCli({"check", "--list", "my scans/pairs.txt"});
    EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
    // Files taken from a list are printed with absolute paths, whereas those given on the command
    // line, further down, are printed as typed.
    for (const std::string& path : {multi_.scanPaths[0], multi_.planePaths[0], multi_.scanPaths[1], multi_.planePaths[1]})
        EXPECT_NE(checked.out.find(NativePath(" file " + scratch.path() + "/" + path + "\n")), std::string::npos)
            << checked.out;

    // Two scans and one plane file: the options may repeat and need not form pairs.
    const CliResult many = RunCli({"check", "--scan", multi_.scanPaths[0], "--scan", multi_.scanPaths[1], "--plane",
                                   multi_.planePaths[1]});
    EXPECT_EQ(many.exitStatus, 0) << many.out << many.err;
    for (const std::string& path : {multi_.scanPaths[0], multi_.scanPaths[1], multi_.planePaths[1]})
        EXPECT_NE(many.out.find(" file " + path + "\n"), std::string::npos) << many.out;

    struct Case {
        std::string list;
        std::string said;
    };
    const std::vector<Case> broken = {
        {"\"a.scan a.txt\n", "pairs.txt, line 1: a double quote at column 1 is not closed"},
        {"a.scan b.txt\nmy scan.scan b.txt\n", "line 2: expected two file names, a scan file and a plane file, found 3 "
                                               "(quote a name that holds blanks: \"my scan.bin\")"},
    };
    for (const Case& c : broken) {
        WriteFile("pairs.txt", c.list);
        // Both commands must give the same message and status for a broken list. For check that is
        // 4, not the 1 it gives for a file with bad contents.
        for (const std::string command : {"multi", "check"}) {
            std::vector<std::string> args = {command, "--list", "pairs.txt"};
            // multi is given a start matrix so that the list is the only thing wrong with its
            // command line.
            if (command == "multi") args.push_back("--start-identity");
            const CliResult result = RunCli(args);
            EXPECT_EQ(result.exitStatus, 4) << command << "\n" << result.err;
            EXPECT_NE(result.err.find(c.said), std::string::npos) << command << "\n" << result.err;
        }
    }
}

TEST_F(CliHints, ARefinementOnFewGroupsWarnsThatItsUncertaintyRestsOnThem) {
#ifndef GYRACAL_WITH_REFINEMENT
    GTEST_SKIP() << "the library is built without the refinement";
#endif
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(Generate());
    const std::string warning = "--refine: the least-squares uncertainty U rests on few groups (1 file)";
    const CliResult one = RunCli({"multi", "--pair", multi_.scanPaths[0], multi_.planePaths[0], "--start-identity",
                                  "--out", "run", "--refine", "--no-progress"});
    // The quality of the calibration is not the subject here, so any status up to 3 is accepted; a
    // higher one means there is no output worth searching.
    ASSERT_LE(one.exitStatus, 3) << one.err;
    const std::size_t at = one.out.find(warning);
    EXPECT_NE(at, std::string::npos) << one.out;
    // Among the warnings, before the figures it qualifies.
    EXPECT_LT(at, one.out.find("least-squares refinement")) << one.out;

    simulation::BasicSimulationOptions options;
    options.sampleCount = 200;
    options.pointNoiseMm = 0.005;
    // Only the number of planes differs between the two rounds: 3 must bring the warning, 8 must
    // not. The input file is overwritten each time.
    for (int planes : {3, 8}) {
        options.planeCount = planes;
        ASSERT_TRUE(simulation::WriteMeasurementInputFile("planes.txt", simulation::SimulateBasicCalibration(options)));
        const nlohmann::json j = JsonOutput(RunCli({"basic", "planes.txt", "--out", "run", "--refine", "--json"}));
        bool warned = false;
        for (const auto& w : j["warnings"]) warned = warned || w.get<std::string>().find("rests on few groups (3 planes)") != std::string::npos;
        EXPECT_EQ(warned, planes == 3) << j["warnings"].dump(2);
    }
}

}  // namespace
}  // namespace gyracal::testing
