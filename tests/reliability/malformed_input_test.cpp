// One table of broken and hostile inputs across every format the library reads, each with the
// outcome it must have: result code, return value, whether the caller's matrix was written, how
// much was read, which files exist afterwards and which do not. No case may crash.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "multifile/MultiFileCalibration.h"
#include "reliability/reliability_fixture.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace gyracal::reliability;
using gyracal::simulation::GeneratedMultiFileData;
using gyracal::testing::FileExists;
using gyracal::testing::ReadFileBytes;
using gyracal::testing::WriteFile;

constexpr int kAny = -1000;

// What a case observes. `items`: samples read for a basic run (lines of its plane-data file),
// spreads copied into the tolerances for a multi-file run.
struct Outcome {
    int code = kAny;
    int returned = kAny;
    int matrixWritten = kAny;
    int items = kAny;
};

struct MalformedCase {
    const char* name;
    std::function<Outcome()> act;  // writes its inputs into the scratch directory and runs
    Outcome expected;
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

// --- basic runs -------------------------------------------------------------------------------

// Enough samples for the rotation search to meet its limit on the generated data.
constexpr int kSamples = 300;
constexpr const char* kInput = "in/input.txt";
constexpr int kMatrixNumber = 4;
const std::string kReport = std::string("in/") + kBasicReportName;
const std::string kSummary = std::string("in/") + kSummaryName;
const std::vector<std::string> kBasicOutputs = {kCalibratedData, kErrorOutput, kReport, kSummary};

Outcome Basic(const char* inputPath, int matrixNumber = kMatrixNumber) {
    double result[16];
    const bool returned = RunBasic(inputPath, matrixNumber, result);
    return {fnGyraCalibResult(), returned ? 1 : 0, Untouched(result) ? 0 : 1, LineCount(LastPlaneDataFile())};
}

// The input file is `text` at in/input.txt.
Outcome BasicOn(const std::string& text) {
    fs::create_directories("in");
    WriteFile(kInput, text);
    return Basic(kInput);
}

// The good samples and a current-matrix file with `matrix` as its text.
Outcome BasicWithMatrixFile(const std::string& matrix) {
    WriteFile(std::to_string(kMatrixNumber) + "-Trova.txt", matrix);
    return BasicOn(BasicInputText(kSamples));
}

// The input text with the record of sample `index` of kind `keyword` cut `keep` characters after
// its keyword.
std::string CutInRecord(const std::string& text, const std::string& keyword, int index, std::size_t keep) {
    const std::size_t at = text.find(keyword + " " + std::to_string(index) + " ");
    EXPECT_NE(at, std::string::npos);
    return text.substr(0, at + keep);
}

// The input text with the first field of the record of sample `index` of kind `keyword` after its
// label replaced by `value`.
std::string ReplaceField(const std::string& text, const std::string& keyword, int index, const std::string& value) {
    const std::string head = keyword + " " + std::to_string(index) + " ";
    const std::size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos);
    const std::size_t start = at + head.size();
    const std::size_t end = text.find(' ', start);
    return text.substr(0, start) + value + text.substr(end);
}

std::string ReplaceLabel(const std::string& text, const std::string& keyword, int index, const std::string& label) {
    const std::string head = keyword + " " + std::to_string(index) + " ";
    const std::size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos);
    return text.substr(0, at) + keyword + " " + label + " " + text.substr(at + head.size());
}

std::string Binary(std::size_t bytes) {
    std::string garbage;
    for (std::size_t i = 0; i < bytes; ++i) garbage += static_cast<char>((i * 37 + 11) & 0xff);
    return garbage;
}

// A directory chain under "in" whose whole path, file name included, is `length` characters long.
std::string LongPath(std::size_t length) {
    std::string path = "in";
    const std::string name = "/input-" + std::string(90, 'n') + ".txt";
    while (path.size() + name.size() + 201 <= length) path += "/" + std::string(200, 'd');
    path += "/" + std::string(length - path.size() - name.size() - 1, 'e');
    return path + name;
}

Outcome BasicOnLongPath(std::size_t length) {
    const std::string path = LongPath(length);
    EXPECT_EQ(path.size(), length);
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (!error) WriteFile(path, BasicInputText(kSamples));
    Outcome outcome = Basic(path.c_str());
    // A graded run leaves its report in the input file's folder.
    const std::string folder = fs::path(path).parent_path().string() + "/";
    if (outcome.code == TROVA_CALIB_NEW_MATRIX_OK &&
        !(FileExists(folder + kBasicReportName) && FileExists(folder + kSummaryName))) {
        outcome.items = -2;
    }
    return outcome;
}

// --- multi-file runs ------------------------------------------------------------------------

constexpr double kNoSpread = -777.0;
const std::string kFinalReport = std::string("data/") + kFinalReportName;

// Runs on `data` (changed by `breakIt` first) with tolerance `tolerance`; items = spreads copied.
Outcome MultiFile(GeneratedMultiFileData& data, int count, double tolerance = 1e9) {
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    std::vector<double> tolerances(8, kNoSpread);
    tolerances[0] = tolerance;
    gyracal::SetRunResult(TROVA_CALIB_CURRENT_MATRIX_OK);  // what an earlier run left
    const bool returned = RunMultiFile(data.files.data(), count, matrix, tolerances.data());
    int copied = 0;
    for (std::size_t i = 0; i < tolerances.size(); ++i) {
        if (!(tolerances[i] == (i == 0 ? tolerance : kNoSpread))) ++copied;
    }
    return {fnGyraCalibResult(), returned ? 1 : 0, std::memcmp(matrix, data.start, sizeof(matrix)) != 0 ? 1 : 0,
            copied};
}

Outcome MultiFileWithPlane(int pair, const std::string& text) {
    GeneratedMultiFileData data = MultiFileData();
    WriteFile(data.planePaths[pair], text);
    return MultiFile(data, 3);
}

Outcome MultiFileWithScanBytes(int pair, const std::string& bytes) {
    GeneratedMultiFileData data = MultiFileData();
    WriteFile(data.scanPaths[pair], bytes);
    return MultiFile(data, 3);
}

// Sets pointCount of every record of every scan file.
void SetPointCounts(GeneratedMultiFileData& data, std::uint32_t count) {
    for (const std::string& path : data.scanPaths) {
        std::string bytes = ReadFileBytes(path);
        for (std::size_t at = offsetof(ScanRecord, pointCount); at + 4 <= bytes.size(); at += sizeof(ScanRecord)) {
            std::memcpy(&bytes[at], &count, sizeof(count));
        }
        WriteFile(path, bytes);
    }
}

// The calibrated matrix of a run on the data with every pointCount set to `count`.
std::vector<double> MatrixWithPointCount(std::uint32_t count) {
    gyracal::testing::ScratchDirectory inner;
    GeneratedMultiFileData data = MultiFileData();
    SetPointCounts(data, count);
    std::vector<double> matrix(data.start, data.start + 16);
    EXPECT_TRUE(RunMultiFile(data.files.data(), 3, matrix.data(), nullptr));
    return matrix;
}

Outcome PointCountAbove800(std::uint32_t count) {
    const std::vector<double> clamped = MatrixWithPointCount(count);
    const std::vector<double> full = MatrixWithPointCount(800);
    GeneratedMultiFileData data = MultiFileData();
    SetPointCounts(data, count);
    Outcome outcome = MultiFile(data, 3);
    // Above 800 is 800, to the last bit.
    if (clamped != full) outcome.returned = -1;
    return outcome;
}

// A scan file name of exactly 2048 characters with no terminator in its field; the plane file name
// follows in memory and must not be taken as part of it.
Outcome UnterminatedScanName() {
    GeneratedMultiFileData data = MultiFileData();
    std::string path = "data";
    while (path.size() + 201 + 10 < 2048) path += "/" + std::string(200, 's');
    path += "/" + std::string(2048 - path.size() - 1 - 5, 'f') + ".scan";
    EXPECT_EQ(path.size(), 2048u);
    fs::create_directories(fs::path(path).parent_path());
    fs::rename(data.scanPaths[0], path);
    std::memcpy(data.files[0].scanFileName, path.data(), 2048);
    const Outcome outcome = MultiFile(data, 3);
    // The report lands beside that scan file.
    const bool reported = FileExists(fs::path(path).parent_path().string() + "/" + kFinalReportName);
    return {outcome.code, outcome.returned, outcome.matrixWritten, reported ? outcome.items : -2};
}

// A plane file name with no terminator whose 2048 characters name no file: nothing is read.
Outcome UnterminatedPlaneName() {
    GeneratedMultiFileData data = MultiFileData();
    std::memset(data.files[0].planeFileName, 'p', 2048);
    return MultiFile(data, 3);
}

Outcome MultiFileWithStart(const double* start) {
    GeneratedMultiFileData data = MultiFileData();
    std::memcpy(data.start, start, sizeof(data.start));
    return MultiFile(data, 3);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- the table --------------------------------------------------------------------------------

// A graded basic run: result code 1 on the generated data (new matrix accepted), true.
constexpr Outcome Graded(int samples) { return {TROVA_CALIB_NEW_MATRIX_OK, 1, 1, samples}; }
// Stopped for want of samples: 5, false, caller's matrix untouched.
constexpr Outcome NoData(int samples) { return {TROVA_CALIB_NO_DATA, 0, 0, samples}; }

const std::vector<std::string> kReportOnly = {kFinalReport};
// A multi-file run over three pairs that is graded 1 and hands back the refined matrix.
constexpr Outcome kCompleted{TROVA_CALIB_NEW_MATRIX_OK, 1, 1, 3};
// Stopped by the matrix library once the three spreads were copied: false, 3, matrix untouched.
constexpr Outcome kFailedAfterSpreads{TROVA_CALIB_FAILED, 0, 0, 3};

std::vector<MalformedCase> Cases() {
    const std::vector<std::string>& all = kBasicOutputs;
    return {
        // Measurement input file.
        {"EmptyInputFile", [] { return BasicOn(""); }, NoData(0), {}, all},
        {"MissingInputFile", [] { fs::create_directories("in"); return Basic(kInput); }, NoData(0), {}, all},
        {"InputFileIsADirectory", [] { fs::create_directories(kInput); return Basic(kInput); }, NoData(0), {}, all},
        {"InputUnderARegularFile",
         [] { WriteFile("plain", "x"); return Basic("plain/input.txt"); }, NoData(0), {"plain"}, all},
        {"BinaryGarbageOnly", [] { return BasicOn(Binary(4096)); }, NoData(0), {}, all},
        {"BinaryGarbageAfterGoodSamples", [] { return BasicOn(BasicInputText(kSamples) + Binary(4096)); }, Graded(kSamples),
         all, {}},
        {"NulBytesInsideARecord",
         [] { std::string t = BasicInputText(kSamples); t[t.find("Plane 5 ") + 8] = '\0'; return BasicOn(t); },
         NoData(5), {}, all},
        {"TruncatedInsidePlaneRecord", [] { return BasicOn(CutInRecord(BasicInputText(kSamples), "Plane", kSamples - 1, 20)); },
         Graded(kSamples - 1), all, {}},
        {"TruncatedRightAfterKeyword", [] { return BasicOn(CutInRecord(BasicInputText(kSamples), "Lines", kSamples - 1, 5)); },
         Graded(kSamples - 1), all, {}},
        {"TruncatedBeforeTenSamples", [] { return BasicOn(CutInRecord(BasicInputText(kSamples), "Plane", 9, 30)); },
         NoData(9), {}, all},
        {"TypoInANumber", [] { return BasicOn(ReplaceField(BasicInputText(kSamples), "Plane", 5, "1.5x2")); }, NoData(5),
         {}, all},
        {"NotANumberText", [] { return BasicOn(ReplaceField(BasicInputText(kSamples), "Lines", 3, "nan")); }, NoData(3),
         {}, all},
        {"InfinityText", [] { return BasicOn(ReplaceField(BasicInputText(kSamples), "Endpt", 4, "inf")); }, NoData(4), {},
         all},
        {"NumberBeyondDoubleRange", [] { return BasicOn(ReplaceField(BasicInputText(kSamples), "Lines", 6, "1e309")); },
         NoData(6), {}, all},
        {"LabelBeyondIntRange",
         [] { return BasicOn(ReplaceLabel(BasicInputText(kSamples), "Lines", 2, "99999999999999999999")); }, NoData(2), {},
         all},
        {"NegativeLabel", [] { return BasicOn(ReplaceLabel(BasicInputText(kSamples), "Plane", 2, "-2147483648")); },
         Graded(kSamples), all, {}},
        {"KeywordTokenOf300Characters", [] { return BasicOn(BasicInputText(kSamples) + std::string(300, 'P') + " 1 2 3"); },
         Graded(kSamples), all, {}},
        {"LowercaseKeyword", [] { return BasicOn("lines" + BasicInputText(kSamples).substr(5)); }, NoData(0), {}, all},
        {"MoreThan3000Samples", [] { return BasicOn(BasicInputText(3005)); }, Graded(3000), all, {}},
        {"PlaneAfterCompletedSample",
         [] { return BasicOn(BasicInputText(kSamples) + "Plane 300 0 0 0 0 0 1\n"); },
         Graded(kSamples + 1), all, {}},
        // One start point 1e308 mm away: read as it stands. The angles do not involve it, so the
        // rotation passes; its distance overflows the distance statistics, which then fail every
        // comparison, so the translation fails: graded 3 with every file written.
        {"CoordinateOf1e308", [] { return BasicOn(ReplaceField(BasicInputText(kSamples), "Lines", 7, "1e308")); },
         {TROVA_CALIB_FAILED, 1, 1, kSamples}, all, {}},
        // Read in full; stored cut to 2047 characters, which still name the input's folder.
        {"InputPathOf2100Characters", [] { return BasicOnLongPath(2100); }, Graded(kSamples),
         {kCalibratedData, kErrorOutput}, {}},
        {"InputPathOf5000Characters", [] { return BasicOnLongPath(5000); }, NoData(0), {}, {kCalibratedData}},
        // Current-matrix file.
        {"CurrentMatrixFileOfGarbage", [] { return BasicWithMatrixFile(Binary(300)); }, Graded(kSamples), all, {}},
        // scanf reads "nan" as a number: the current statistics are not numbers, so neither the
        // current matrix nor the new one (which must beat it) is accepted.
        {"CurrentMatrixWithNaN", [] { return BasicWithMatrixFile("nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"); },
         {TROVA_CALIB_FAILED, 1, 1, kSamples}, all, {}},
        {"CurrentMatrixBeyondFloatRange", [] { return BasicWithMatrixFile("1e39 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"); },
         {TROVA_CALIB_FAILED, 1, 1, kSamples}, all, {}},
        {"CurrentMatrixFileIsADirectory",
         [] { fs::create_directories(std::to_string(kMatrixNumber) + "-Trova.txt"); return BasicOn(BasicInputText(kSamples)); },
         Graded(kSamples), all, {}},
        // Plane files. A file without points gives a plane of no points, whose figures are not
        // numbers: the refinement cannot run, and the run fails (false, 3) after the spreads were
        // copied, leaving the matrix alone and writing no report.
        {"PlaneFileOfBinaryGarbage", [] { return MultiFileWithPlane(1, Binary(2000)); }, kFailedAfterSpreads, {},
         kReportOnly},
        {"PlaneFileEmpty", [] { return MultiFileWithPlane(1, ""); }, kFailedAfterSpreads, {}, kReportOnly},
        // The points end before "nan": one point, a singular fit, the default normal; the pair is
        // still used and the run completes, out of tolerance.
        {"PlaneFileWithNaN", [] { return MultiFileWithPlane(2, "3 0\n1 2 3\nnan 0 0\n4 5 6\n"); },
         {TROVA_CALIB_FAILED, 1, 1, 3}, kReportOnly, {}},
        {"PlaneFileWith1e308", [] { return MultiFileWithPlane(2, "3 0\n1e308 1e308 1e308\n-1e308 0 1\n0 1e308 5\n"); },
         kFailedAfterSpreads, {}, kReportOnly},
        {"MissingPlaneFileOfFirstPair",
         [] { GeneratedMultiFileData d = MultiFileData(); fs::remove(d.planePaths[0]); return MultiFile(d, 3); },
         {TROVA_CALIB_CURRENT_MATRIX_OK, 0, 0, 0}, {}, kReportOnly},
        {"MissingPlaneFileOfLastPair",
         [] { GeneratedMultiFileData d = MultiFileData(); fs::remove(d.planePaths[2]); return MultiFile(d, 3); },
         {TROVA_CALIB_NEW_MATRIX_OK, 1, 1, 2}, kReportOnly, {}},
        // Scan files. One without a whole record adds no samples; the other pairs carry the run.
        {"ScanFileIsADirectory",
         [] {
             GeneratedMultiFileData d = MultiFileData();
             fs::remove(d.scanPaths[1]);
             fs::create_directory(d.scanPaths[1]);
             return MultiFile(d, 3);
         },
         kCompleted, kReportOnly, {}},
        {"ScanFileEmpty", [] { return MultiFileWithScanBytes(1, ""); }, kCompleted, kReportOnly, {}},
        {"ScanFileShorterThanARecord", [] { return MultiFileWithScanBytes(1, Binary(12855)); }, kCompleted,
         kReportOnly, {}},
        // Records of garbage: their samples are outliers or not numbers; the run is still graded.
        {"ScanFileOfGarbageRecords", [] { return MultiFileWithScanBytes(2, Binary(12856 * 16 + 7)); }, kCompleted,
         kReportOnly, {}},
        // Above 800 counts as 800, to the last bit of the result (the points past the 400 that
        // were generated are zeros, so the grade is 3).
        {"PointCount801", [] { return PointCountAbove800(801); }, {TROVA_CALIB_FAILED, 1, 1, 3}, kReportOnly, {}},
        {"PointCountOf4294967295", [] { return PointCountAbove800(0xffffffffu); }, {TROVA_CALIB_FAILED, 1, 1, 3},
         kReportOnly, {}},
        // File list and arguments.
        // Read as exactly 2048 characters: the file opens and the report lands beside it.
        {"ScanNameNotTerminated", [] { return UnterminatedScanName(); }, kCompleted, {}, {kFinalReport}},
        {"PlaneNameNotTerminated", [] { return UnterminatedPlaneName(); }, {TROVA_CALIB_CURRENT_MATRIX_OK, 0, 0, 0}, {},
         kReportOnly},
        // The list is read only up to its first pair that cannot be opened, so a count far beyond
        // the array is never followed past it.
        {"HugeCountStopsAtTheFirstMissingPair",
         [] { GeneratedMultiFileData d = MultiFileData(); fs::remove(d.scanPaths[2]); return MultiFile(d, 2147483647); },
         {TROVA_CALIB_NEW_MATRIX_OK, 1, 1, 2}, kReportOnly, {}},
        {"NegativeCount", [] { GeneratedMultiFileData d = MultiFileData(); return MultiFile(d, -2147483647 - 1); },
         {TROVA_CALIB_CURRENT_MATRIX_OK, 0, 0, 0}, {}, kReportOnly},
        {"NegativeTolerance", [] { GeneratedMultiFileData d = MultiFileData(); return MultiFile(d, 3, -5.0); },
         {TROVA_CALIB_FAILED, 0, 0, 3}, {}, kReportOnly},
        // No spread is greater than a NaN tolerance: the check passes.
        {"NaNTolerance", [] { GeneratedMultiFileData d = MultiFileData(); return MultiFile(d, 3, kNaN); }, kCompleted,
         kReportOnly, {}},
        // Starting matrices that are no rotation: parameters that are not numbers stop the run
        // in the matrix library before the tolerance check (false, 3, nothing touched); a zero
        // matrix gives a rotation the refinement can start from.
        {"StartMatrixOfNaN", [] { double m[16]; std::fill(m, m + 16, kNaN); return MultiFileWithStart(m); },
         {TROVA_CALIB_FAILED, 0, 0, 0}, {}, kReportOnly},
        {"StartMatrixOfZeros", [] { const double m[16] = {}; return MultiFileWithStart(m); },
         {TROVA_CALIB_FAILED, 1, 1, 3}, kReportOnly, {}},
        {"StartMatrixOf1e308", [] { double m[16]; std::fill(m, m + 16, 1e308); return MultiFileWithStart(m); },
         {TROVA_CALIB_FAILED, 0, 0, 0}, {}, kReportOnly},
    };
}

class MalformedInput : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedInput, HasItsOutcome) {
    const MalformedCase& c = GetParam();
#ifdef _WIN32
    if (std::string(c.name) == "ScanFileIsADirectory") GTEST_SKIP() << "a directory does not open as a file on Windows";
#endif
    gyracal::testing::ScratchDirectory scratch;
    const Outcome seen = c.act();
    const Outcome& want = c.expected;
    SCOPED_TRACE("seen: code " + std::to_string(seen.code) + ", returned " + std::to_string(seen.returned) +
                 ", matrix written " + std::to_string(seen.matrixWritten) + ", items " + std::to_string(seen.items));
    if (want.code != kAny) {
        EXPECT_EQ(seen.code, want.code) << "result code";
    }
    if (want.returned != kAny) {
        EXPECT_EQ(seen.returned, want.returned) << "return value";
    }
    if (want.matrixWritten != kAny) {
        EXPECT_EQ(seen.matrixWritten, want.matrixWritten) << "caller's matrix written";
    }
    if (want.items != kAny) {
        EXPECT_EQ(seen.items, want.items) << "samples read or spreads copied";
    }
    for (const std::string& file : c.written) EXPECT_TRUE(FileExists(file)) << file << " is written";
    for (const std::string& file : c.notWritten) EXPECT_FALSE(FileExists(file)) << file << " is not written";
}

INSTANTIATE_TEST_SUITE_P(AllFormats, MalformedInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
