// `gyracal multi` on generated data: the JSON object, the progress lines when standard error is
// not a terminal, the tolerance rejection, pair lists and pictures.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/cli_runner.h"
#include "gyracal/multifile.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

// Tests create their ScratchDirectory first and then call Generate, which writes start.txt by a
// relative name. GoogleTest builds a new fixture for each test, so the generated data are not
// shared between tests.
class CliMulti : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    // Four files, ten records each on the sample grid, a start 0.2° and 0.2 mm off: close enough
    // that the refinement grades it 1 with a wide margin, not on the edge of its limits.
    void Generate() {
        simulation::MultiFileScenario scenario;
        // A data set on which the refinement ends well inside both limits (its stopping point moves
        // with the last bits of the input, so not every seed does).
        scenario.seed = 4;
        scenario.files = 4;
        // The sample grid takes each fifteenth record, so 150 records give the ten grid records
        // per file.
        scenario.recordsPerFile = 150;
        scenario.scanNoiseMm = 0.01;
        scenario.planeNoiseMm = 0.005;
        scenario.startRotationErrorDegrees = 0.2;
        scenario.startTranslationErrorMm = 0.2;
        ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, data_));
        WriteMatrixFile("start.txt", data_.start);
    }

    // Returns a new list with the command and the file pairs, to which each test appends its own
    // options.
    std::vector<std::string> PairArgs() const { return MultiPairArguments(data_); }

    // Empty until Generate has run. It holds the paths of the generated files, the true matrix and
    // the start matrix that is deliberately a little off.
    simulation::GeneratedMultiFileData data_;
};

TEST_F(CliMulti, JsonHoldsTheRefinedMatrixGradeSpreadsAndEvaluations) {
    ScratchDirectory scratch;
    Generate();
    auto args = PairArgs();
    args.insert(args.end(), {"--start", "start.txt", "--out", "run", "--json"});
    const CliResult result = RunCli(args);
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
    const nlohmann::json j = JsonOutput(result);
    EXPECT_EQ(j["result_code"], 1);
    EXPECT_EQ(j["result_name"], "TROVA_CALIB_NEW_MATRIX_OK");
    EXPECT_TRUE(j["completed"].get<bool>());
    EXPECT_EQ(j["progress_percent"], 100);
    // The loop below reads elements 0 to 15, so a wrong size, or a null matrix from a rejected
    // run, has to stop the test here.
    ASSERT_EQ(j["matrix"].size(), 16u);
    // One margin of 0.5 serves rotation and translation elements alike, so this is a coarse
    // comparison with the truth; the grade limits below are the finer measure.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(j["matrix"][i].get<double>(), data_.truth[i], 0.5) << i;
    EXPECT_EQ(j["grade"]["mean_distance_limit_mm"], 0.1);
    EXPECT_EQ(j["grade"]["mean_angle_limit_deg"], 0.05);
    EXPECT_TRUE(j["grade"]["mean_distance_passed"].get<bool>());
    EXPECT_LT(j["grade"]["mean_distance_mm"].get<double>(), 0.1);
    for (const char* evaluation : {"start_all", "start_kept", "refined_all", "refined_kept"})
        EXPECT_TRUE(j["evaluations"][evaluation]["mean_distance_mm"].is_number()) << evaluation;
    // Both figures are taken over kept samples, so the refinement has to lower the mean distance
    // itself and not just drop bad samples from the count.
    EXPECT_LT(j["evaluations"]["refined_kept"]["mean_distance_mm"].get<double>(),
              j["evaluations"]["start_kept"]["mean_distance_mm"].get<double>());
    ASSERT_EQ(j["files"].size(), 4u);
    for (const auto& file : j["files"]) {
        EXPECT_GT(file["spread_mm"].get<double>(), 0.0);
        // Ten grid records of 150, times eight grid points in each record, make 80.
        EXPECT_EQ(file["grid_samples"], 80);
    }
    EXPECT_TRUE(j["warnings"].empty()) << j["warnings"].dump();
    // The report goes into the output folder with the log, not beside the first scan file.
    EXPECT_TRUE(FileExists("run/TrovaInfiledCalibration_Report_Final.txt"));
    // Keeps the scan file's folder including its last slash. For a path without a slash, npos + 1
    // wraps to 0 and the prefix is empty, which means the current folder.
    EXPECT_FALSE(FileExists(data_.scanPaths[0].substr(0, data_.scanPaths[0].rfind('/') + 1) +
                            "TrovaInfiledCalibration_Report_Final.txt"));
    EXPECT_TRUE(FileExists("run/gyracal.log"));
}

TEST_F(CliMulti, ProgressIsPlainPercentageLinesWhenNotATerminal) {
    ScratchDirectory scratch;
    Generate();
    auto args = PairArgs();
    args.insert(args.end(), {"--start", "start.txt", "--out", "run"});
    const CliResult result = RunCli(args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // A carriage return or an escape sequence would mean that the line is being redrawn in place,
    // which makes a captured log unreadable.
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
    EXPECT_EQ(result.err.find('\033'), std::string::npos);
    std::istringstream lines(result.err);
    // Starts below zero so that a first line of 0% also counts as a step forward.
    int previous = -1;
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        int percent = -1;
        // The blank in the format matches any run of spaces, so a padded "progress  10%" is read
        // as well as "progress 100%". A line that is anything but progress fails here, so standard
        // error may hold nothing else.
        ASSERT_EQ(std::sscanf(line.c_str(), "progress %d%%", &percent), 1) << line;
        EXPECT_GT(percent, previous) << line;  // one line per change, never backwards within a run
        previous = percent;
        ++count;
    }
    EXPECT_GE(count, 1);
    EXPECT_EQ(previous, 100);
    // The summary: the verdict on the recommended matrix first, then matrix, grade with both thresholds, spreads and the four evaluations.
    for (const char* expected : {"result 1 TROVA_CALIB_NEW_MATRIX_OK", "calibration matrix:",
                                 "[pass] mean distance residual", "< 0.1 mm", "< 0.05°", "per-file spread",
                                 "start matrix, all samples", "start matrix, kept samples",
                                 "calibration matrix, all samples", "calibration matrix, kept samples",
                                 "recommended matrix (accessory → tracker): the calibration matrix"})
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
}

TEST_F(CliMulti, ASpreadAboveTheToleranceRejectsTheRunWithExitThree) {
    ScratchDirectory scratch;
    Generate();
    auto args = PairArgs();
    // The scans carry 0.01 mm of noise, ten times this tolerance, so the spread is bound to exceed
    // it.
    args.insert(args.end(), {"--start", "start.txt", "--tolerance", "0.001", "--json", "--no-progress"});
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitStatus, 3) << result.out;
    // A rejection is a result and not an error: it shows in the exit status and the JSON object,
    // while standard error stays empty.
    EXPECT_TRUE(result.err.empty()) << result.err;
    const nlohmann::json j = JsonOutput(result);
    EXPECT_EQ(j["result_code"], 3);
    EXPECT_TRUE(j["rejected_by_tolerance"].get<bool>());
    // The matrix is null rather than the start matrix or a half-refined one, so that a reader
    // cannot mistake it for a calibration.
    EXPECT_TRUE(j["matrix"].is_null());
    // The spread is still reported after a rejection, since it is the reason for it.
    EXPECT_GT(j["files"][0]["spread_mm"].get<double>(), 0.001);
}

// A tolerance that is not a finite number of at least 0 mm would turn the check off ("nan") or
// reject every file: a usage error naming the value, before anything runs.
TEST_F(CliMulti, AToleranceThatIsNotAFiniteNonNegativeNumberIsAUsageError) {
    ScratchDirectory scratch;
    Generate();
    // The words "nan" and "inf" are accepted by the usual number parsers, and "0.5mm" begins with
    // a valid number, so a successful parse alone is not enough to accept a value.
    for (const char* tolerance : {"nan", "-1", "inf", "0.5mm", ""}) {
        auto args = PairArgs();
        args.insert(args.end(), {"--start", "start.txt", "--tolerance", tolerance, "--no-progress", "--out", "run"});
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitStatus, 2) << tolerance << "\n" << result.err;
        EXPECT_NE(result.err.find("--tolerance"), std::string::npos) << result.err;
        // The passes share one scratch folder, so a folder made for any of the values would also
        // show up here.
        EXPECT_FALSE(std::filesystem::exists("run")) << tolerance;
    }
}

TEST_F(CliMulti, APairListWithRelativeNamesAndIdentityStart) {
    ScratchDirectory scratch;
    Generate();
    // The comment line must be skipped: counted as a pair, it would upset the four files expected
    // below.
    std::string list = "# generated\n";
    // Cuts each path after its last slash, so that the list holds bare file names, one scan and
    // its plane file per line.
    for (std::size_t i = 0; i < data_.scanPaths.size(); ++i)
        list += data_.scanPaths[i].substr(data_.scanPaths[i].rfind('/') + 1) + " " +
                data_.planePaths[i].substr(data_.planePaths[i].rfind('/') + 1) + "\n";
    WriteFile("pairs.txt", list);
    const CliResult result = RunCli({"multi", "--list", "pairs.txt", "--start-identity", "--json", "--no-progress"});
    const nlohmann::json j = JsonOutput(result);
    EXPECT_EQ(j["files"].size(), 4u);
    EXPECT_EQ(j["start_matrix"][0], 1.0);
    // The identity may lie too far from the truth for a good grade, and this test is about reading
    // the list, so acceptance and rejection both pass.
    EXPECT_TRUE(j["result_code"] == 1 || j["result_code"] == 3) << result.out;
}

TEST_F(CliMulti, MissingFilesAreErrorsNamingTheFile) {
    ScratchDirectory scratch;
    Generate();
    // The plane file exists and the start needs no file, so the missing scan is the one thing left
    // to complain about.
    const CliResult scan = RunCli({"multi", "--pair", "absent.scan", data_.planePaths[0], "--start-identity"});
    EXPECT_EQ(scan.exitStatus, 4);
    EXPECT_NE(scan.err.find("absent.scan"), std::string::npos) << scan.err;
    // The other way round: the pair is good and the start matrix file is missing.
    const CliResult start = RunCli({"multi", "--pair", data_.scanPaths[0], data_.planePaths[0], "--start", "absent.txt"});
    EXPECT_EQ(start.exitStatus, 4);
    EXPECT_NE(start.err.find("absent.txt"), std::string::npos) << start.err;
    // Two full rows of four make the 8 numbers that the message has to count.
    WriteFile("short.txt", "1 0 0 0\n0 1 0 0\n");
    const CliResult shortStart =
        RunCli({"multi", "--pair", data_.scanPaths[0], data_.planePaths[0], "--start", "short.txt"});
    EXPECT_EQ(shortStart.exitStatus, 4);
    EXPECT_NE(shortStart.err.find("8 numbers, 16 are needed"), std::string::npos) << shortStart.err;
    // All 16 values are there, so the count is right and the refusal must come from the value
    // itself. The bad one is last, which checks the position: element 16 is row 4, column 4.
    WriteFile("nan.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 nan\n");
    const CliResult nanStart =
        RunCli({"multi", "--pair", data_.scanPaths[0], data_.planePaths[0], "--start", "nan.txt"});
    EXPECT_EQ(nanStart.exitStatus, 4);
    EXPECT_NE(nanStart.err.find("element 16 (row 4, column 4) is not a finite number (\"nan\")"), std::string::npos)
        << nanStart.err;
}

// The run's own reading finds what is wrong with a file: the tool reads no scan file itself.
TEST_F(CliMulti, FilesCutOrStoppedAreWarnedAboutFromTheRunsOwnReading) {
    ScratchDirectory scratch;
    Generate();
    // Takes 100 bytes off the end of the second scan file, so that its last record is no longer
    // whole.
    std::filesystem::resize_file(data_.scanPaths[1], std::filesystem::file_size(data_.scanPaths[1]) - 100);
    {
        // The braces end the stream's life, so the added line is flushed to disk before the tool
        // reads the file. Two good numbers come before the bad word, so reading stops in the
        // middle of a line.
        std::ofstream plane(data_.planePaths[2], std::ios::app);
        plane << "1 2 oops\n";
    }
    auto args = PairArgs();
    args.insert(args.end(), {"--start", "start.txt", "--out", "run", "--json", "--no-progress"});
    const nlohmann::json j = JsonOutput(RunCli(args));
    // Both parts must be in the same warning: the text must begin with `start`, since rfind from
    // position 0 matches nowhere else, and contain `text` anywhere.
    const auto warned = [&j](const std::string& start, const std::string& text) {
        for (const auto& warning : j["warnings"]) {
            const std::string w = warning.get<std::string>();
            if (w.rfind(start, 0) == 0 && w.find(text) != std::string::npos) return true;
        }
        return false;
    };
    const struct {
        // An index from 0 into the JSON's files, while the warnings count from 1: index 1 is
        // looked for as "file 2 (".
        std::size_t file;
        const char* findings;
        const char* kind;
        const char* warning;
    } cases[] = {
        {1, "scan_findings", "trailing", "after its last whole record (a cut-off file?) are ignored"},
        {2, "plane_findings", "stop", "\"oops\" is not a number; the rest of the file is not used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const nlohmann::json& findings = j["files"][c.file][c.findings];
        // Must stop the test when nothing was found, because the checks after it read the first
        // finding.
        ASSERT_FALSE(findings.empty()) << j["files"][c.file].dump(2);
        EXPECT_EQ(findings[0]["kind"], c.kind);
        EXPECT_TRUE(findings[0]["problem"].get<bool>());
        const std::string file = "file " + std::to_string(c.file + 1) + " (";
        EXPECT_TRUE(warned(file, c.warning)) << j["warnings"].dump(2);
        // The user is also pointed to the check command for the same file, whether the scan or the
        // plane file is at fault.
        EXPECT_TRUE(warned(file, "`gyracal check --scan ")) << j["warnings"].dump(2);
    }
    EXPECT_GT(j["files"][2]["plane_findings"][0]["line"].get<long long>(), 0);
    // The first pair was left alone, so findings here would mean that they were put down to the
    // wrong file.
    EXPECT_TRUE(j["files"][0]["scan_findings"].empty());
    EXPECT_TRUE(j["files"][0]["plane_findings"].empty());
}

// The report and the log are renamed into place: a link planted at either name is replaced.
TEST_F(CliMulti, LinksPlantedAtTheReportOrTheLogAreReplacedNotFollowed) {
    ScratchDirectory scratch;
    Generate();
    for (const char* name : {"gyracal.log", "TrovaInfiledCalibration_Report_Final.txt"}) {
        SCOPED_TRACE(name);
        // Each pass needs a fresh folder, since the run before it left both a real report and a
        // real log there.
        std::filesystem::remove_all("run");
        std::filesystem::create_directory("run");
        WriteFile("victim.txt", "the user's\n");
        // The target is absolute because a relative one is resolved from the folder the link is
        // in, and "victim.txt" would then mean run/victim.txt.
        if (!CreateSymlink(std::filesystem::absolute("victim.txt").string(), (std::filesystem::path("run") / name).string()))
            GTEST_SKIP() << "symbolic links cannot be made here";
        auto args = PairArgs();
        args.insert(args.end(), {"--start", "start.txt", "--out", "run", "--no-progress"});
        EXPECT_EQ(RunCli(args).exitStatus, 0);
        // Writing through the link would have changed this file.
        EXPECT_EQ(ReadFile("victim.txt"), "the user's\n");
        // Needed beside the next check, because is_regular_file follows links and would also be
        // true for a link that still leads to the victim.
        EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::path("run") / name));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path("run") / name));
    }
}

// The log holds what the run said, byte for byte.
TEST_F(CliMulti, TheLogHoldsExactlyTheRunsMessages) {
    ScratchDirectory scratch;
    Generate();
    auto args = PairArgs();
    args.insert(args.end(), {"--start", "start.txt", "--out", "run", "--no-progress"});
    ASSERT_EQ(RunCli(args).exitStatus, 0);

    // Repeats the run through the library with the same pairs and start matrix, collecting its
    // messages directly, as a reference for what the tool's log must hold.
    gyracal::MultiFileOptions options;
    for (std::size_t i = 0; i < data_.scanPaths.size(); ++i)
        options.files.push_back({data_.scanPaths[i], data_.planePaths[i]});
    std::copy(data_.start, data_.start + 16, options.start.begin());
    // A folder of its own, so that this run cannot touch the log under comparison. The bytes can
    // agree just as long as the messages do not name the output folder.
    options.output_folder = "engine";
    std::string said;
    options.messages = [&said](gyracal::MessageKind kind, std::string_view text) {
        // Messages of other kinds are left out, so one of those turning up in the log would fail
        // the comparison. The text is added as it comes, without a line end of its own.
        if (kind == gyracal::MessageKind::Line) said += text;
    };
    ASSERT_TRUE(gyracal::RunMultiFile(options).completed);
    // Without this, an empty log would match a run that said nothing.
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(ReadFile("run/gyracal.log"), said);
}

TEST_F(CliMulti, PlotWritesResidualAndSpreadPictures) {
    ScratchDirectory scratch;
    Generate();
    auto args = PairArgs();
    args.insert(args.end(), {"--start", "start.txt", "--out", "run", "--plot", "--no-progress"});
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitStatus, 0);
    // The data and the script are written whether or not gnuplot is there, so they are checked
    // before the test may be skipped.
    EXPECT_TRUE(FileExists("run/multi_residuals.dat"));
    EXPECT_TRUE(FileExists("run/multi_plots.gp"));
    // Skips the picture checks alone; a failure noted above still counts.
    if (result.out.find("gnuplot is not installed") != std::string::npos) GTEST_SKIP() << "gnuplot is not installed";
    for (const char* picture : {"run/multi_residuals.svg", "run/multi_spreads.svg"}) {
        const std::string svg = ReadFile(picture);
        EXPECT_NE(svg.find("<svg"), std::string::npos) << picture;
        // The closing tag comes last in an SVG file, so a picture that was cut short fails here.
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << picture;
    }
}

}  // namespace
}  // namespace gyracal::testing
