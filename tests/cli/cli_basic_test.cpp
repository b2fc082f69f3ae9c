// `gyracal basic` on generated data: the summary, the JSON object, the exit status of every result
// code, the current-matrix file, the log, the files it writes and the pictures.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_runner.h"
#include "gyracal/basic.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;
using simulation::BasicSimulationOptions;
using simulation::CurrentMatrixChoice;

class CliBasic : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    // A realistically noisy data set in the scratch folder; the current matrix, when there is one,
    // in "truth.txt" (not a name the library would look for).
    static BasicSimulationOptions Noisy() {
        BasicSimulationOptions options;
        options.sampleCount = 400;
        options.pointNoiseMm = 0.005;
        options.directionNoise = 0.0001;
        return options;
    }

    static simulation::BasicSimulation Write(const BasicSimulationOptions& options, const std::string& input) {
        const auto data = simulation::SimulateBasicCalibration(options);
        EXPECT_TRUE(simulation::WriteBasicSimulationFiles(data, input, data.hasCurrentMatrix ? "truth.txt" : ""));
        return data;
    }
};

// Save requests that cannot be honoured are refused before the run (exit 4, nothing written): a
// negative N wrote "-3-Trova.txt", an empty --save-matrix saved nothing and exited 0.
TEST_F(CliBasic, SaveRequestsThatCannotBeHonouredAreRefusedBeforeTheRun) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"basic", "input.txt", "--out", "run", "--save-current", "-3"}, "--save-current -3: N must be 0 or more"},
        {{"basic", "input.txt", "--out", "run", "--save-matrix", ""}, "--save-matrix: the file name is empty"},
        {{"multi", "--pair", "a.scan", "a_plane.txt", "--start-identity", "--out", "run", "--save-matrix", ""},
         "--save-matrix: the file name is empty"},
        {{"multi", "--pair", "a.scan", "a_plane.txt", "--start-identity", "--out", "run", "--save-current", "-1"},
         "--save-current -1"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitStatus, 4) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists("run")) << c.says;
    }
}

// A line break in the input's path is written as '?' in the summary table, which keeps one row per run.
// (Windows file names cannot hold one.)
TEST_F(CliBasic, ALineBreakInThePathKeepsTheSummaryRowWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names hold no line break";
#endif
    ScratchDirectory scratch;
    fs::create_directory("two\nlines");
    Write(Noisy(), "two\nlines/input.txt");
    const CliResult r = RunCli({"basic", "two\nlines/input.txt", "--out", "run"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::string table = ReadFile("run/GyraCalibration_Summery.txt");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << table;
    EXPECT_NE(table.find("two?lines"), std::string::npos) << table;
}

TEST_F(CliBasic, NewMatrixAcceptedGivesSummaryAndExitZero) {
    ScratchDirectory scratch;
    const auto data = Write(Noisy(), "input.txt");
    const CliResult result = RunCli({"basic", "input.txt", "--out", "run"});
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
    for (const char* expected :
         {"result 1 TROVA_CALIB_NEW_MATRIX_OK: the new matrix is accepted", "rotation     axis (0.000000, 0.000000, 1.000000)",
          "translation  (", "samples      400 read, ", "angle RMS (rad)", "start distance RMS (mm)",
          "end distance RMS (mm)", "[pass] rotation:", "[pass] translation:", "[pass] new matrix beats current:",
          "files written:", "TrovaInfiledCalibration_Report_Basic.txt", "run/Gyra_Calibrated_Data.txt"})
        EXPECT_NE(result.out.find(NativePath(expected)), std::string::npos) << expected << "\n" << result.out;
    // The library's progress lines went to the log, not to the terminal.
    EXPECT_EQ(result.out.find("Total Valid before filter by distance"), std::string::npos);
    EXPECT_NE(ReadFile("run/gyracal.log").find("Total Valid before filter by distance,400"), std::string::npos);
    EXPECT_TRUE(FileExists("run/plane_data_0.txt"));
    // The report and the summary table go with the run's other files, not beside the input.
    EXPECT_TRUE(FileExists("run/TrovaInfiledCalibration_Report_Basic.txt"));
    EXPECT_TRUE(FileExists("run/GyraCalibration_Summery.txt"));
    EXPECT_FALSE(FileExists("TrovaInfiledCalibration_Report_Basic.txt"));
    EXPECT_FALSE(FileExists("GyraCalibration_Summery.txt"));
}

TEST_F(CliBasic, JsonHoldsCodeMatrixFiguresAndFiles) {
    ScratchDirectory scratch;
    const auto data = Write(Noisy(), "input.txt");
    const CliResult result = RunCli({"basic", "input.txt", "--out", "run", "--json"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const nlohmann::json j = JsonOutput(result);
    EXPECT_EQ(j["result_code"], 1);
    EXPECT_EQ(j["result_name"], "TROVA_CALIB_NEW_MATRIX_OK");
    EXPECT_EQ(j["exit_status"], 0);
    // The caller's matrix is the solved one of the report (its translation is below the 1 mm limit):
    // a rotation about z near the truth's.
    ASSERT_EQ(j["matrix"].size(), 16u);
    ASSERT_EQ(j["solved_matrix"].size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(j["matrix"][i].get<double>(), j["solved_matrix"][i].get<double>(), 1e-9);
    for (int i : {2, 6, 8, 9, 12, 13, 14}) EXPECT_EQ(j["matrix"][i], 0.0) << i;
    EXPECT_NEAR(j["matrix"][10].get<double>(), 1.0, 1e-12);
    EXPECT_EQ(j["matrix"][15], 1.0);
    EXPECT_NEAR(j["rotation"]["angle_rad"].get<double>(), std::asin(data.truth[4]), 0.005);
    EXPECT_FALSE(j["translation_limited"].get<bool>());
    EXPECT_EQ(j["samples"]["read"], 400);
    EXPECT_EQ(j["samples"]["used"].get<int>() + j["samples"]["removed"].get<int>(), 400);
    EXPECT_LT(j["figures"]["angle_rms_rad"]["rotated"].get<double>(), 0.0015);
    EXPECT_NEAR(j["figures"]["start_distance_rms_mm"]["calibrated"].get<double>(), 19.05, 0.05);
    EXPECT_TRUE(j["figures"]["end_distance_rms_mm"].is_object());
    EXPECT_EQ(j["grade"].size(), 4u);
    EXPECT_LT(j["normal_matrix"]["condition_number"].get<double>(), 100.0);
    bool reportListed = false;
    for (const auto& file : j["files_written"])
        reportListed = reportListed || file.get<std::string>().find("Report_Basic") != std::string::npos;
    EXPECT_TRUE(reportListed);
}

// A folder name that is not valid UTF-8 still gives the JSON of the completed run, the bytes
// replaced, instead of aborting after the calibration.
TEST_F(CliBasic, JsonSurvivesAFolderNameThatIsNotUtf8) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    const std::string folder = std::string("run-") + static_cast<char>(0xff);
    const CliResult result = RunCli({"basic", "input.txt", "--out", folder, "--json"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const nlohmann::json j = JsonOutput(result);
    EXPECT_EQ(j["result_code"], 1);
#ifndef _WIN32
    // (On Windows a narrow path is text in the system's code page, where every byte is a character.)
    EXPECT_NE(result.out.find("run-\xEF\xBF\xBD"), std::string::npos);
#endif
}

TEST_F(CliBasic, TheCurrentFileIsReadWhereItIsAndNoCopyIsLeft) {
    ScratchDirectory scratch;
    BasicSimulationOptions options = Noisy();
    options.currentMatrix = CurrentMatrixChoice::Truth;
    Write(options, "input.txt");
    // A user's matrix file in the output folder stays as it is.
    fs::create_directory("run");
    WriteFile("run/9000-Trova.txt", "not a matrix\n");
    const CliResult result = RunCli({"basic", "input.txt", "--current-file", "truth.txt", "--out", "run", "--json"});
    // The truth as current matrix meets the limits and the new matrix does not beat it.
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    const nlohmann::json j = JsonOutput(result);
    EXPECT_EQ(j["result_code"], 2);
    EXPECT_EQ(j["result_name"], "TROVA_CALIB_CURRENT_MATRIX_OK");
    EXPECT_EQ(j["current_matrix"], fs::absolute("truth.txt").string());
    EXPECT_NEAR(j["figures"]["angle_rms_rad"]["current"].get<double>(), 0.0, 0.001);
    EXPECT_EQ(ReadFile("run/9000-Trova.txt"), "not a matrix\n");
    int matrixFiles = 0;
    for (const auto& entry : fs::directory_iterator("run"))
        matrixFiles += entry.path().filename().string().find("-Trova.txt") != std::string::npos ? 1 : 0;
    EXPECT_EQ(matrixFiles, 1) << "a copy of the current matrix was left in the output folder";
}

// The log holds what the run said, byte for byte: the lines the engine hands its message sink.
TEST_F(CliBasic, TheLogHoldsExactlyTheRunsMessages) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    ASSERT_EQ(RunCli({"basic", "input.txt", "--out", "run"}).exitStatus, 0);

    gyracal::BasicOptions options;
    options.input_path = fs::absolute("input.txt").string();
    options.output_folder = "engine";
    options.current_matrix = gyracal::IdentityMatrix();
    std::string said;
    options.messages = [&said](gyracal::MessageKind kind, std::string_view text) {
        if (kind == gyracal::MessageKind::Line) said += text;
    };
    ASSERT_EQ(gyracal::RunBasic(options).result, gyracal::ResultCode::NewMatrixOk);
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(ReadFile("run/gyracal.log"), said);
}

TEST_F(CliBasic, FailedGradeExplainsTheThresholdAndExitsThree) {
    ScratchDirectory scratch;
    BasicSimulationOptions options = Noisy();
    options.directionNoise = 0.01;  // angle RMS far above 0.0015 rad
    Write(options, "input.txt");
    const CliResult result = RunCli({"basic", "input.txt", "--out", "run"});
    EXPECT_EQ(result.exitStatus, 3) << result.out << result.err;
    EXPECT_NE(result.out.find("result 3 TROVA_CALIB_FAILED"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[FAIL] rotation: angle RMS after rotation"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("is above the limit 0.0015 rad"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[FAIL] current matrix"), std::string::npos) << result.out;
}

TEST_F(CliBasic, TooFewSamplesExitsFiveWithoutAMatrix) {
    ScratchDirectory scratch;
    BasicSimulationOptions options = Noisy();
    options.sampleCount = 9;
    Write(options, "input.txt");
    const CliResult result = RunCli({"basic", "input.txt", "--out", "run", "--json"});
    EXPECT_EQ(result.exitStatus, 5) << result.err;
    const nlohmann::json j = JsonOutput(result);
    EXPECT_EQ(j["result_code"], 5);
    EXPECT_EQ(j["result_name"], "TROVA_CALIB_NO_DATA");
    EXPECT_TRUE(j["matrix"].is_null());
    EXPECT_FALSE(FileExists("run/TrovaInfiledCalibration_Report_Basic.txt"));
}

TEST_F(CliBasic, UnwritableCalibratedDataExitsSix) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    // A folder in the way of the calibrated-data file: the library cannot create it.
    fs::create_directories("run/Gyra_Calibrated_Data.txt");
    const CliResult result = RunCli({"basic", "input.txt", "--out", "run"});
    EXPECT_EQ(result.exitStatus, 6) << result.out << result.err;
    EXPECT_NE(result.out.find("result 6 TROVA_CALIB_NO_SOLUTION"), std::string::npos) << result.out;
    // The run says why, and a file it could not write is not listed as written.
    EXPECT_NE(result.out.find("\"Gyra_Calibrated_Data.txt\" could not be written in full"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("run/Gyra_Calibrated_Data.txt\n"), std::string::npos) << result.out;
}

// Files the tool and the run write are renamed into place: a link planted at one of their names is
// replaced by the file, and whatever it pointed at is left alone.
TEST_F(CliBasic, LinksPlantedInTheOutputFolderAreReplacedNotFollowed) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    std::vector<std::string> names = {"gyracal.log", "TrovaInfiledCalibration_Report_Basic.txt",
                                      "GyraCalibration_Summery.txt", "basic_distances.dat"};
    std::vector<std::string> args = {"basic", "input.txt", "--out", "run", "--plot"};
#ifdef GYRACAL_WITH_REFINEMENT
    names.push_back("gyracal_refinement_report.txt");
    args.push_back("--refine");
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::remove_all("run");
        fs::create_directory("run");
        WriteFile("victim.txt", "the user's\n");
        if (!CreateSymlink(fs::absolute("victim.txt").string(), (fs::path("run") / name).string()))
            GTEST_SKIP() << "symbolic links cannot be made here";
        // Without gnuplot: the data files are written all the same.
        const CliResult result = RunCli(args, {{"PATH", "/nonexistent"}});
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_EQ(ReadFile("victim.txt"), "the user's\n");
        EXPECT_FALSE(fs::is_symlink(fs::path("run") / name));
        EXPECT_TRUE(fs::is_regular_file(fs::path("run") / name));
        for (const auto& entry : fs::directory_iterator("run"))
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST_F(CliBasic, MissingInputIsAnErrorNamingTheFile) {
    ScratchDirectory scratch;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"basic", "absent.txt"}, {"basic", "--out", "run"},
          {"basic", "absent.txt", "--current-file", "absent-matrix.txt"}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitStatus, 4) << result.out;
        EXPECT_TRUE(result.err.find("absent.txt") != std::string::npos ||
                    result.err.find("GyraCalibrationInput.txt") != std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("no such file"), std::string::npos) << result.err;
        EXPECT_FALSE(FileExists("run")) << "a failed start left an output folder behind";
    }
    Write(Noisy(), "input.txt");
    const CliResult result = RunCli({"basic", "input.txt", "--current-file", "absent-matrix.txt"});
    EXPECT_EQ(result.exitStatus, 4);
    EXPECT_NE(result.err.find("absent-matrix.txt"), std::string::npos) << result.err;
#ifndef _WIN32
    // A pipe nobody writes to is refused, not waited on (Windows has no named pipes in folders).
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"basic", "pipe"}, {"basic", "input.txt", "--current-file", "pipe"}}) {
        const CliResult piped = RunCli(args);
        EXPECT_EQ(piped.exitStatus, 4) << piped.out;
        EXPECT_NE(piped.err.find("pipe: is not a regular file"), std::string::npos) << piped.err;
    }
#endif
}

TEST_F(CliBasic, VerboseShowsTheLibraryLinesOnStandardError) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    const CliResult result = RunCli({"basic", "input.txt", "--out", "run", "--verbose"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("Total Valid after  filter by distance"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Total Valid"), std::string::npos);
}

bool Warned(const nlohmann::json& j, const std::string& text) {
    for (const auto& warning : j["warnings"])
        if (warning.get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

TEST_F(CliBasic, AReadingStoppedByATypoIsWarnedAboutWithItsLine) {
    ScratchDirectory scratch;
    Write(Noisy(), "clean.txt");
    // Three lines a sample (Lines, Endpt, Plane): a bad number on line 100 leaves 33 samples.
    std::istringstream clean(ReadFile("clean.txt"));
    std::string text;
    int lineNumber = 0;
    for (std::string line; std::getline(clean, line);)
        text += (++lineNumber == 100 ? "Lines 34 1.0 2.x 3.0 0 0 1" : line) + "\n";
    WriteFile("input.txt", text);
    const nlohmann::json j = JsonOutput(RunCli({"basic", "input.txt", "--out", "run", "--json"}));
    EXPECT_TRUE(Warned(j, "reading stopped at line 100, column")) << j.dump(2);
    EXPECT_TRUE(Warned(j, "only the 33 sample(s) before it were used")) << j.dump(2);
}

// The current-matrix file is read as the run reads it: the C library's numbers, in single precision.
// --current-file names a matrix: 16 finite numbers (hexadecimal ones count), or the run does not
// start (exit 4) and says what the file holds instead; it is never graded against the identity.
TEST_F(CliBasic, ACurrentMatrixFileThatHoldsNoMatrixIsAnInputError) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    const std::string rest = " 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    const struct {
        const char* name;
        std::string matrix;
        const char* refused;  // nullptr: read
    } cases[] = {
        {"hexadecimal numbers count", "0x1p0" + rest, nullptr},
        {"nan is not finite", "nan" + rest, "number 1 (row 1, column 1) is not finite"},
        {"a word ends the matrix", "1 0 zero 0\n", "2 numbers, 16 are needed (row by row); reading stopped at line 1"},
        {"no numbers at all", "hello\n", "0 numbers, 16 are needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("matrix.txt", c.matrix);
        const CliResult result = RunCli({"basic", "input.txt", "--current-file", "matrix.txt", "--out", "run", "--json"});
        if (c.refused == nullptr) {
            EXPECT_LT(result.exitStatus, 4) << result.err;
            continue;
        }
        EXPECT_EQ(result.exitStatus, 4) << result.out;
        EXPECT_NE(result.err.find(c.refused), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("matrix.txt"), std::string::npos) << result.err;
    }
}

TEST_F(CliBasic, WeakNormalsAreWarnedAbout) {
    ScratchDirectory scratch;
    BasicSimulationOptions options = Noisy();
    options.minTiltDegrees = 0.0;  // planes nearly level: z is pinned, x and y hardly
    options.maxTiltDegrees = 0.5;
    Write(options, "input.txt");
    const nlohmann::json j = JsonOutput(RunCli({"basic", "input.txt", "--out", "run", "--json"}));
    EXPECT_TRUE(Warned(j, "condition number of the normal matrix")) << j.dump(2);
    EXPECT_GT(j["normal_matrix"]["condition_number"].get<double>(), 100.0);
    EXPECT_FALSE(Warned(j, "distance filter removed"));
}

TEST_F(CliBasic, AFilterThatRemovesMostSamplesIsWarnedAbout) {
    ScratchDirectory scratch;
    BasicSimulationOptions options = Noisy();
    // Steep planes and an offset across them: the distance deviations change sign from plane to plane.
    options.translation[0] = 0.5;
    options.translation[1] = 0.5;
    options.translation[2] = 0.0;
    options.minTiltDegrees = 60.0;
    options.maxTiltDegrees = 89.0;
    Write(options, "input.txt");
    const nlohmann::json j = JsonOutput(RunCli({"basic", "input.txt", "--out", "run", "--json"}));
    EXPECT_GT(j["samples"]["removed"].get<int>(), 200) << j.dump(2);
    EXPECT_TRUE(Warned(j, "distance filter removed")) << j.dump(2);
}

TEST_F(CliBasic, PlotWritesSvgPicturesOrSaysHowToInstallGnuplot) {
    ScratchDirectory scratch;
    Write(Noisy(), "input.txt");
    const CliResult drawn = RunCli({"basic", "input.txt", "--out", "run", "--plot"});
    EXPECT_EQ(drawn.exitStatus, 0);
    EXPECT_TRUE(FileExists("run/basic_distances.dat"));
    EXPECT_TRUE(FileExists("run/basic_plots.gp"));
    if (drawn.out.find("gnuplot is not installed") == std::string::npos) {
        for (const char* picture : {"run/basic_distances.svg", "run/basic_deviations.svg"}) {
            const std::string svg = ReadFile(picture);
            EXPECT_NE(svg.find("<svg"), std::string::npos) << picture;
            EXPECT_NE(svg.find("</svg>"), std::string::npos) << picture;
        }
    }
    // Without gnuplot on the path: how to install it, and the data files stay.
    const CliResult missing = RunCli({"basic", "input.txt", "--out", "bare", "--plot"}, {{"PATH", "/nonexistent"}});
    EXPECT_EQ(missing.exitStatus, 0);
#ifdef _WIN32
    EXPECT_NE(missing.out.find("gnuplot.exe on PATH, or name it with --gnuplot"), std::string::npos) << missing.out;
#else
    EXPECT_NE(missing.out.find("gnuplot-nox"), std::string::npos) << missing.out;
#endif
    EXPECT_TRUE(FileExists("bare/basic_distances.dat"));
    EXPECT_FALSE(FileExists("bare/basic_distances.svg"));
}

}  // namespace
}  // namespace gyracal::testing
