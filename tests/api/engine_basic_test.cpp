// The engine's basic run against the exported function it serves, and the options only the engine
// has: an output folder, a choice of files, samples and a current matrix in memory.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/basic.h"
#include "gyracal/gyracal.h"
#include "gyracal/readers.h"
#include "support/basic_scenario.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using gyracal::BasicOptions;
using gyracal::BasicRun;
using gyracal::MessageKind;
using gyracal::ResultCode;
using gyracal::testing::AcceptedBasicOptions;
using gyracal::testing::FileExists;
using gyracal::testing::ReadFileBytes;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteBasicScenario;

// Runs the basic calibration on generated measurement files and checks the returned value, the
// messages and progress, and the files left on disk. A typical test makes a scratch directory,
// writes a scenario into it, fills in BasicOptions, calls RunBasic and examines the BasicRun. The
// scratch directory comes first because the relative paths that follow are resolved inside it.
// Expected results come from a second source where there is one: the exported function, the public
// readers, or a second run with other options. The remaining tests cover refused options, too few
// samples and safe file replacement.
constexpr const char* kReport = "TrovaInfiledCalibration_Report_Basic.txt";
// These names have to match the files on disk letter for letter, so their spelling is part of what
// the tests check.
constexpr const char* kSummary = "GyraCalibration_Summery.txt";
constexpr const char* kCalibrated = "Gyra_Calibrated_Data.txt";
// The fifth file of a full run, the plane data, has no constant here; its path is taken from the
// run by PlaneDataFile.
constexpr const char* kErrorOutput = "GyraCalibration_Error_Output.txt";

// Everything after the report's first line (the elapsed time, which may differ between two runs).
std::string ReportBody(const std::string& path) {
    const std::string text = ReadFileBytes(path);
    // Without a line break find returns npos, and npos + 1 wraps round to 0, so the whole text is
    // returned and substr does not throw.
    return text.substr(text.find('\n') + 1);
}

// Takes the first entry of the plane data kind and returns an empty string if the run wrote none.
std::string PlaneDataFile(const BasicRun& run) {
    for (const auto& file : run.files_written)
        if (file.kind == gyracal::kPlaneDataFile) return file.path;
    return {};
}

// Both sides get a scenario built from the same options under the same file name, in directories
// of their own, so that neither can pick up the other's files. The exported function goes first
// and its results are kept in variables declared outside the inner block.
TEST(EngineBasic, GivesWhatTheExportedFunctionGivesAndSaysWhatItPrints) {
    const auto options = AcceptedBasicOptions();
    // Room for the 4 by 4 matrix that the exported function hands back through its last argument.
    double exported[16];
    std::string printed, exportedReport, exportedSummary, exportedData, exportedErrors;
    TROVA_CALIB_RESULT exportedCode;
    bool exportedFlag = false;
    {
        ScratchDirectory scratch;
        WriteBasicScenario(options, "input.txt");
        // The capture has to start before the call and be fetched right after it, so that it holds
        // what this call printed and nothing else.
        testing::internal::CaptureStdout();
        // The parameter is a plain char pointer, hence the cast. The 4 is the current-matrix
        // number and has to equal the one given to the engine below.
        exportedFlag = fnGyraCalibration(const_cast<char*>("input.txt"), 4, exported);
        printed = testing::internal::GetCapturedStdout();
        // Takes no argument, so it can only speak of a call already made; it is read before
        // anything else runs.
        exportedCode = fnGyraCalibResult();
        // The files are read while their scratch directory is still in scope.
        exportedReport = ReportBody(kReport);
        exportedSummary = ReadFileBytes(kSummary);
        exportedData = ReadFileBytes(kCalibrated);
        exportedErrors = ReadFileBytes(kErrorOutput);
    }

    ScratchDirectory scratch;
    WriteBasicScenario(options, "input.txt");
    BasicOptions engine;
    engine.input_path = "input.txt";
    engine.current_matrix_number = 4;
    std::string said;
    int alerts = 0;
    // The pieces are joined with nothing between them, so each line must bring its own line break
    // for the sum to equal the captured output. Other kinds of message are only counted.
    engine.messages = [&](MessageKind kind, std::string_view text) {
        if (kind == MessageKind::Line) said += text;
        else ++alerts;
    };
    std::vector<double> stages;
    engine.progress = [&](double percent) { stages.push_back(percent); };
    const BasicRun run = gyracal::RunBasic(engine);

    // If the run was refused, the comparisons below would mean nothing, so the test ends here and
    // shows the reason.
    ASSERT_TRUE(run.ok()) << run.error;
    // The two codes have different enum types; only their numeric values can be compared.
    EXPECT_EQ(static_cast<int>(run.result), static_cast<int>(exportedCode));
    EXPECT_EQ(run.rotation_success, exportedFlag);
    // Compares 128 bytes, bit for bit. This is stricter than comparing doubles with ==, which
    // would accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(run.caller_matrix.data(), exported, sizeof exported), 0);
    EXPECT_EQ(said, printed);
    EXPECT_EQ(alerts, 0);
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back(), 100.0);
    EXPECT_EQ(ReportBody(kReport), exportedReport);
    EXPECT_EQ(ReadFileBytes(kSummary), exportedSummary);
    EXPECT_EQ(ReadFileBytes(kCalibrated), exportedData);
    EXPECT_EQ(ReadFileBytes(kErrorOutput), exportedErrors);

    // The value carries what the files say.
    EXPECT_EQ(run.result, ResultCode::NewMatrixOk) << run.FullReport();
    EXPECT_TRUE(run.graded);
    EXPECT_EQ(run.samples_read, 300);
    // A sample that was read ends up either valid or removed by the filter, so the two counts add
    // up to the 300 read.
    EXPECT_EQ(run.samples_valid + run.samples_removed_by_filter, 300);
    // Removed samples stay in the list with valid switched off, which is why its size is still 300
    // while the count below gives fewer if the filter removed some.
    ASSERT_EQ(run.samples.size(), 300u);
    int valid = 0;
    for (const auto& sample : run.samples) valid += sample.valid ? 1 : 0;
    EXPECT_EQ(valid, run.samples_valid);
    // Checked before the first element is used, as indexing an empty vector would be undefined.
    ASSERT_EQ(run.grade.size(), 4u);
    EXPECT_EQ(run.grade[0].name, "rotation");
    EXPECT_TRUE(run.grade[0].passed);
    // The scenario was written without a matrix file, so number 4 finds nothing and the run still
    // goes ahead.
    EXPECT_FALSE(run.current_matrix_read);
    EXPECT_EQ(run.files_written.size(), 5u);
    EXPECT_NE(run.BriefReport().find("new matrix ok"), std::string::npos) << run.BriefReport();
}

// The working directory, the input folder and the output folder are three different places, so a
// file put in the wrong one is noticed. The matrix file lies in the output folder, and the run has
// to find it there by its number.
TEST(EngineBasic, AnOutputFolderTakesEveryFileAndHoldsTheCurrentMatrix) {
    ScratchDirectory scratch;
    fs::create_directories("data");
    auto options = AcceptedBasicOptions();
    options.currentMatrix = gyracal::simulation::CurrentMatrixChoice::Identity;
    fs::create_directories("runs/one");
    WriteBasicScenario(options, "data/input.txt", "runs/one/9-Trova.txt");

    BasicOptions engine;
    engine.input_path = "data/input.txt";
    engine.current_matrix_number = 9;
    engine.output_folder = "runs/one";
    const BasicRun run = gyracal::RunBasic(engine);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_TRUE(run.current_matrix_read) << run.current_matrix_source;
    // Stops on a wrong count, since the loop below would pass without checking anything if the
    // list were empty.
    ASSERT_EQ(run.files_written.size(), 5u);
    for (const auto& file : run.files_written) {
        // A comparison of the path text: the listed path has to begin with the folder as it was
        // given, not with its absolute form.
        EXPECT_EQ(fs::path(file.path).parent_path(), fs::path("runs/one")) << file.path;
        EXPECT_TRUE(file.complete) << file.path;
        EXPECT_TRUE(FileExists(file.path)) << file.path;
    }
    for (const char* name : {kReport, kSummary, kCalibrated, kErrorOutput}) {
        EXPECT_FALSE(FileExists(name)) << name;
        EXPECT_FALSE(FileExists(std::string("data/") + name)) << name;
    }
}

TEST(EngineBasic, WritesOnlyTheFilesItIsAskedFor) {
    struct Case {
        const char* name;
        // A bit mask, made by joining OutputFile values with |; 0 asks for no file.
        unsigned files;
        // Compared as a vector, so the order in which the run lists its files counts too.
        std::vector<gyracal::OutputFile> expected;
    } cases[] = {
        {"none", 0u, {}},
        {"calibrated data", gyracal::kCalibratedDataFile, {gyracal::kCalibratedDataFile}},
        {"report and summary", gyracal::kBasicReportFile | gyracal::kSummaryTableFile,
         {gyracal::kBasicReportFile, gyracal::kSummaryTableFile}},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so the files of one case are not counted in the next.
        ScratchDirectory scratch;
        WriteBasicScenario(AcceptedBasicOptions(), "input.txt");
        BasicOptions engine;
        engine.input_path = "./input.txt";  // with a folder: the reports stay here on Windows too
        engine.write_files = c.files;
        const BasicRun run = gyracal::RunBasic(engine);
        EXPECT_EQ(run.result, ResultCode::NewMatrixOk) << c.name;
        std::vector<gyracal::OutputFile> written;
        for (const auto& file : run.files_written) written.push_back(file.kind);
        EXPECT_EQ(written, c.expected) << c.name;
        // A default-constructed iterator marks the end, so equality would mean an empty directory.
        // This makes sure that the directory being counted is the one holding the input.
        EXPECT_EQ(fs::directory_iterator(scratch.path()) == fs::directory_iterator(), false);
        int files = 0;
        for (const auto& entry : fs::directory_iterator(scratch.path())) files += entry.is_regular_file() ? 1 : 0;
        // The count on disk finds a file that was written but not listed in files_written. With
        // two files asked for it has to be 1 + 2 = 3.
        EXPECT_EQ(files, 1 + static_cast<int>(c.expected.size())) << c.name;  // the input and what was asked for
    }
}

TEST(EngineBasic, SamplesAndCurrentMatrixInMemoryGiveTheRunOfTheFiles) {
    ScratchDirectory scratch;
    auto options = AcceptedBasicOptions(11);
    options.currentMatrix = gyracal::simulation::CurrentMatrixChoice::Other;
    options.otherMatrix[3] = 0.25;  // a float-exact translation, so the file and the value agree
    const auto scenario = WriteBasicScenario(options, "input.txt", "2-Trova.txt");

    BasicOptions fromFiles;
    fromFiles.input_path = "input.txt";
    fromFiles.current_matrix_file = "2-Trova.txt";
    // Each run has its own folder, so the second cannot overwrite the first one's files before
    // they are compared. The test does not create these folders itself.
    fromFiles.output_folder = "files";
    const BasicRun files = gyracal::RunBasic(fromFiles);

    BasicOptions fromMemory;
    // The scenario returns the samples it wrote, so both runs start from the same measurements.
    fromMemory.samples = scenario.samples;
    fromMemory.samples_have_end_points = true;
    gyracal::Matrix4 current;
    std::copy(options.otherMatrix, options.otherMatrix + 16, current.begin());
    fromMemory.current_matrix = current;
    fromMemory.output_folder = "memory";
    const BasicRun memory = gyracal::RunBasic(fromMemory);

    ASSERT_TRUE(files.ok() && memory.ok());
    EXPECT_TRUE(files.current_matrix_read);
    EXPECT_EQ(memory.result, files.result);
    // Exact equality with no tolerance: the route by which the samples arrive must not change even
    // the last bit.
    EXPECT_EQ(memory.matrix, files.matrix);
    EXPECT_EQ(memory.current.angle_rms, files.current.angle_rms);
    EXPECT_EQ(memory.samples_valid, files.samples_valid);
    EXPECT_EQ(ReadFileBytes("memory/Gyra_Calibrated_Data.txt"), ReadFileBytes("files/Gyra_Calibrated_Data.txt"));
}

// The run reads its input and current-matrix files once and tells what that reading came upon, as
// the public readers would: where reading stopped and why, too few numbers, values not finite.
TEST(EngineBasic, TheRunsOwnReadingOfItsFilesIsInTheValue) {
    ScratchDirectory scratch;
    WriteBasicScenario(AcceptedBasicOptions(), "clean.txt");
    const std::string clean = ReadFileBytes("clean.txt");
    // Three lines a sample: a bad number on line 601 leaves 200 samples.
    std::string typo;
    std::size_t at = 0;
    for (int line = 1; line < 601; ++line) at = clean.find('\n', at) + 1;
    typo = clean.substr(0, at) + "Lines 200 1.0 2.x 3.0 0 0 1\n" + clean.substr(clean.find('\n', at) + 1);
    gyracal::testing::WriteFile("typo.txt", typo);
    // The "<n>-Trova.txt" a run finds by its number is read the exported function's way: what it
    // holds is warned about, not refused.
    gyracal::testing::WriteFile("4-Trova.txt", "1 0 0 0\n0 1 nan 0\n");

    BasicOptions options;
    options.input_path = "typo.txt";
    options.current_matrix_number = 4;
    const BasicRun run = gyracal::RunBasic(options);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.samples_read, 200);

    ASSERT_TRUE(run.input_reading);
    // The public reader supplies the expected column, reason and counts, so the test does not have
    // to spell them out. Only the line number is fixed here.
    const gyracal::MeasurementFile alone = gyracal::ReadMeasurementFile("typo.txt");
    EXPECT_TRUE(run.input_reading->stopped_early);
    EXPECT_EQ(run.input_reading->stop_line, 601);
    EXPECT_EQ(run.input_reading->stop_column, alone.stop_column);
    EXPECT_EQ(run.input_reading->stop_reason, alone.stop_reason);
    EXPECT_EQ(run.input_reading->samples.size(), alone.samples.size());
    EXPECT_EQ(run.input_reading->ProblemCount(), alone.ProblemCount());

    ASSERT_TRUE(run.current_matrix_reading);
    const gyracal::MatrixFile matrix = gyracal::ReadMatrixFile("4-Trova.txt");
    // Two lines of four values; the nan counts as a number read, though it is reported as not
    // finite.
    EXPECT_EQ(run.current_matrix_reading->count, 8);
    // The sizes have to agree before the loop uses one index for both lists.
    ASSERT_EQ(run.current_matrix_reading->findings.size(), matrix.findings.size());
    for (std::size_t i = 0; i < matrix.findings.size(); ++i)
        EXPECT_EQ(run.current_matrix_reading->findings[i].text, matrix.findings[i].text);

    // True if some warning contains the text, wherever it stands in the list or in the warning.
    const auto warned = [&run](const std::string& text) {
        for (const std::string& warning : run.warnings)
            if (warning.find(text) != std::string::npos) return true;
        return false;
    };
    // The text ends just before the column number, which is left open here.
    EXPECT_TRUE(warned("reading stopped at line 601, column ")) << run.FullReport();
    EXPECT_TRUE(warned("only the 200 sample(s) before it were used")) << run.FullReport();
    EXPECT_TRUE(warned("4-Trova.txt holds 8 number(s), not 16")) << run.FullReport();
    // Elements are counted from one along the rows: row 2, column 3 is (2 - 1) * 4 + 3 = 7, the
    // place of the nan.
    EXPECT_TRUE(warned("4-Trova.txt: element 7 (row 2, column 3) is not a finite number")) << run.FullReport();

    // A current-matrix file named by the caller holds the matrix or the run does not start.
    options.current_matrix_number = 0;
    // The same file that only led to warnings when found by its number is now given by name, which
    // makes its missing numbers an error.
    options.current_matrix_file = "4-Trova.txt";
    const BasicRun named = gyracal::RunBasic(options);
    EXPECT_FALSE(named.ok());
    EXPECT_NE(named.error.find("4-Trova.txt: 8 numbers, 16 are needed"), std::string::npos) << named.error;

    // Samples and a current matrix in memory: nothing was read.
    BasicOptions memory;
    // Reuses what the first run read, so these samples are real ones and the lack of a reading
    // record can only come from the way they were passed in.
    memory.samples = std::vector<gyracal::BasicSample>(run.samples_as_read);
    memory.samples_have_end_points = run.has_end_points;
    memory.current_matrix = gyracal::IdentityMatrix();
    memory.output_folder = "memory";
    const BasicRun fromMemory = gyracal::RunBasic(memory);
    EXPECT_FALSE(fromMemory.input_reading);
    EXPECT_FALSE(fromMemory.current_matrix_reading);
}

// The distance filter's band is the one it applied: twice the rotated samples' deviation from the
// radius.
TEST(EngineBasic, TheDistanceFilterSaysWhereItsBandLay) {
    ScratchDirectory scratch;
    WriteBasicScenario(AcceptedBasicOptions(), "input.txt");
    BasicOptions options;
    options.input_path = "input.txt";
    const BasicRun run = gyracal::RunBasic(options);
    ASSERT_TRUE(run.graded) << run.FullReport();
    ASSERT_TRUE(run.distance_filter.ran);
    // The radius is left at its default in the options, and the run has to centre the band on
    // 19.05, the value used again in the two checks below.
    EXPECT_EQ(run.distance_filter.centre_mm, 19.05);
    // A deviation below the radius counts like one above it, hence fabs. With a value of 19.08 the
    // half width would be 2 * 0.03 = 0.06 and the band 18.99 to 19.11.
    EXPECT_NEAR(run.distance_filter.start_half_width_mm, 2.0 * std::fabs(run.rotated.start_distance_rms - 19.05), 1e-12);
    // The end points have a band of their own, computed from their own distance.
    EXPECT_NEAR(run.distance_filter.end_half_width_mm, 2.0 * std::fabs(run.rotated.end_distance_rms - 19.05), 1e-12);

    // Too few samples: the run stops before the filter.
    auto few = AcceptedBasicOptions();
    few.sampleCount = 9;
    WriteBasicScenario(few, "few.txt");
    options.input_path = "few.txt";
    // Only the input file differs from the run above, so the missing filter step is due to the
    // nine samples.
    EXPECT_FALSE(gyracal::RunBasic(options).distance_filter.ran);
}

TEST(EngineBasic, RefusesBadOptionsAndWritesNothing) {
    ScratchDirectory scratch;
    WriteBasicScenario(AcceptedBasicOptions(), "input.txt");
    // A regular file where a folder would be needed: no output folder can be created beneath it.
    gyracal::testing::WriteFile("plain-file", "x");
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(BasicOptions&);
        // A part of the error text that names the offending value or option, so a refusal for some
        // other reason does not pass.
        const char* says;
    } cases[] = {
        {"missing input", [](BasicOptions& o) { o.input_path = "no-such.txt"; }, "no-such.txt"},
        {"too many samples", [](BasicOptions& o) { o.samples.emplace(3001); }, "3001"},
        {"NaN current matrix",
         [](BasicOptions& o) { o.current_matrix = gyracal::IdentityMatrix(); (*o.current_matrix)[5] = NAN; },
         "non-finite"},
        {"zero radius", [](BasicOptions& o) { o.smr_radius = 0.0; }, "smr_radius"},
        {"required current matrix missing",
         [](BasicOptions& o) { o.require_current_matrix = true; o.current_matrix_number = 5; }, "5-Trova.txt"},
        {"output folder under a file", [](BasicOptions& o) { o.output_folder = "plain-file/out"; }, "plain-file/out"},
    };
    for (const Case& c : cases) {
        BasicOptions options;
        // Each case starts from fresh options with a good input and changes only what its name
        // says.
        options.input_path = "input.txt";
        c.change(options);
        const BasicRun run = gyracal::RunBasic(options);
        EXPECT_FALSE(run.ok()) << c.name;
        EXPECT_NE(run.error.find(c.says), std::string::npos) << c.name << ": " << run.error;
        EXPECT_TRUE(run.files_written.empty()) << c.name;
    }
    // The cases share one directory, so a single count at the end covers them together. It
    // includes folders as well as files, and so would reveal an output folder created before the
    // refusal.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(scratch.path())) entries += entry.exists() ? 1 : 0;
    EXPECT_EQ(entries, 2);  // the input and the plain file
}

// Too little data is a result and not an error: ok() holds, and the code is NoData. The run stops
// before grading but has already written the plane data file, which is the one file listed.
TEST(EngineBasic, TooFewSamplesStopsWithNoDataAndNoMatrix) {
    ScratchDirectory scratch;
    auto options = AcceptedBasicOptions();
    options.sampleCount = 9;
    WriteBasicScenario(options, "input.txt");
    BasicOptions engine;
    engine.input_path = "input.txt";
    const BasicRun run = gyracal::RunBasic(engine);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.result, ResultCode::NoData);
    EXPECT_FALSE(run.graded);
    EXPECT_TRUE(run.grade.empty());
    EXPECT_EQ(run.samples_read, 9);
    // Has to hold before element 0 is used below.
    ASSERT_EQ(run.files_written.size(), 1u);
    EXPECT_EQ(run.files_written[0].kind, gyracal::kPlaneDataFile);
    EXPECT_EQ(run.files_written[0].path, PlaneDataFile(run));
}

}  // namespace

#ifndef _WIN32  // planted links and /dev/zero
namespace {

// With safe replacement, files go in under temporary names and are renamed into place: a link
// planted at a file's name is replaced rather than followed, and nothing temporary stays behind.
TEST(EngineBasicSafely, ReplacesPlantedLinksInsteadOfWritingThroughThem) {
    ScratchDirectory scratch;
    WriteBasicScenario(AcceptedBasicOptions(), "input.txt");
    fs::create_directories("out");
    gyracal::testing::WriteFile("victim.txt", "not the run's\n");
    // The link targets are absolute because a relative one would be resolved from the folder of
    // the link, out, where there is no victim.txt.
    for (const char* name : {kReport, kSummary, kCalibrated, kErrorOutput})
        fs::create_symlink(fs::absolute("victim.txt"), fs::path("out") / name);

    BasicOptions options;
    options.input_path = "input.txt";
    options.output_folder = "out";
    options.replace_files_safely = true;
    const BasicRun run = gyracal::RunBasic(options);
    ASSERT_EQ(run.result, ResultCode::NewMatrixOk) << run.FullReport();
    // Writing through any of the four links would have changed this text.
    EXPECT_EQ(ReadFileBytes("victim.txt"), "not the run's\n");
    for (const char* name : {kReport, kSummary, kCalibrated, kErrorOutput}) {
        const fs::path path = fs::path("out") / name;
        // is_symlink looks at the link itself, while is_regular_file follows it and would be true
        // for a link to victim.txt. Both checks are needed to show that the link has been
        // replaced.
        EXPECT_FALSE(fs::is_symlink(path)) << name;
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
    }
    for (const auto& entry : fs::directory_iterator("out"))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The safe way writes the same bytes, and the summary keeps its earlier rows.
TEST(EngineBasicSafely, WritesTheSameFilesAndKeepsTheSummarysRows) {
    ScratchDirectory scratch;
    WriteBasicScenario(AcceptedBasicOptions(), "input.txt");
    BasicOptions options;
    options.input_path = "input.txt";
    options.output_folder = "plain";
    // Two runs into the same folder, so the second one meets files that already exist. This pair,
    // without safe replacement, is the reference for the pair below.
    gyracal::RunBasic(options);
    gyracal::RunBasic(options);
    options.output_folder = "safe";
    options.replace_files_safely = true;
    // Again two runs: with one alone, a replacement that lost the earlier summary rows would go
    // unnoticed.
    gyracal::RunBasic(options);
    gyracal::RunBasic(options);
    for (const char* name : {kSummary, kCalibrated, kErrorOutput})
        EXPECT_EQ(ReadFileBytes(std::string("safe/") + name), ReadFileBytes(std::string("plain/") + name)) << name;
    // The report is compared without its first line, as its elapsed time may differ; the other
    // three files are compared whole.
    EXPECT_EQ(ReportBody(std::string("safe/") + kReport), ReportBody(std::string("plain/") + kReport));
}

TEST(EngineBasic, RefusesAnInputThatIsNotARegularFile) {
    ScratchDirectory scratch;
    fs::create_directories("folder");
    // A folder, and a device that delivers bytes without end. Reading the latter to its end would
    // never finish, so the refusal has to come from the kind of file and not from its content.
    for (const char* input : {"folder", "/dev/zero"}) {
        BasicOptions options;
        options.input_path = input;
        const BasicRun run = gyracal::RunBasic(options);
        EXPECT_FALSE(run.ok()) << input;
        EXPECT_NE(run.error.find("not a regular file"), std::string::npos) << run.error;
    }
}

}  // namespace

#endif
