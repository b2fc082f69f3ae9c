/*
 * Tests how a calibration object takes in its files: the measurement records, the plane-data file
 * it writes while being constructed, and the current matrix. Most tests write a small input file,
 * construct the object, which reads it at once, and then look at the counts and saved samples. A
 * ScratchDirectory has to exist before any of this, as all the file names are relative. Plane-data
 * numbers run on from object to object, so tests ask for the next number instead of assuming one.
 */
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/run_status.h"
#include "basic/GyraCalibration.h"
#include "basic/calibration_builder.h"
#include "basic/plane_data_file.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::FileExists;
using gyracal::testing::ReadFile;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

constexpr const char* kInput = "input.txt";

// The input must be on disk before the object is made, because the constructor does the reading.
// Each call replaces the previous input file.
std::unique_ptr<GyraCalibration> ReadInput(const std::string& content) {
    WriteFile(kInput, content);
    return std::make_unique<GyraCalibration>(-1, 19.05, 1.0, kInput);
}

// One complete sample with label `i`: a line along X 19.05 above the plane z = 0.
std::string Sample(int i) {
    // The start x is the label followed by .5, so a stored sample can be traced to its record:
    // label 2999 gives 2999.5. The direction has length 2, so it also has to be normalised.
    std::ostringstream out;
    out << "Lines " << i << " " << i << ".5 -3.2 19.05 2.0 0.0 0.0\n"
        << "Plane " << i << " 0.0 0.0 0.0 0.0 0.0 1.0\n";
    return out.str();
}

std::string Samples(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += Sample(i);
    return text;
}

// Exact comparison is intended: the parsed text and the literals in the tests must give the same
// doubles.
void ExpectVector(const JVector& v, double x, double y, double z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(MeasurementInputFile, ReadsTheDocumentedSample) {
    ScratchDirectory scratch;
    auto c = ReadInput("Lines 7 10.5 -3.2 19.05 2.0 0.0 0.0\nEndpt 7 60.5 -3.2 19.05\n"
                       "Plane 7 0.0 0.0 0.0 0.0 0.0 1.0\n");
    // Asserted rather than expected, since the checks on element 0 mean nothing without a stored
    // sample.
    ASSERT_EQ(c->sampleCount, 1);
    EXPECT_EQ(c->validCount, 1);
    EXPECT_TRUE(c->sampleValid[0]);
    EXPECT_FALSE(c->sampleValid[1]);
    EXPECT_TRUE(c->hasEndPoints);
    // The saved arrays are checked because the working ones may later be moved by the current
    // matrix.
    ExpectVector(c->savedStartPoint[0], 10.5, -3.2, 19.05);
    ExpectVector(c->savedLineDirection[0], 1.0, 0.0, 0.0);
    ExpectVector(c->savedEndPoint[0], 60.5, -3.2, 19.05);
    ExpectVector(c->savedPlanePoint[0], 0.0, 0.0, 0.0);
    ExpectVector(c->savedPlaneNormal[0], 0.0, 0.0, 1.0);
    EXPECT_EQ(std::string(c->inputPath), kInput);
}

TEST(MeasurementInputFile, RecordSequencesAndStops) {
    const std::string line = "Lines 1 1 2 3 0 1 0\n";
    const std::string plane = "Plane 1 4 5 6 0 0 1\n";
    const std::string end = "Endpt 1 7 8 9\n";
    struct Case {
        const char* name;
        std::string content;
        int samples;
        bool endPoints;
    };
    // The expected counts fit one rule: a Plane or Endpt record completes a sample once a line and
    // a plane have been read since the latest Lines record. So line, end point, plane gives one
    // sample, but line, plane, end point gives two. A token or number that cannot be read ends the
    // reading for good, which is why several cases append a good line and plane that must not be
    // counted.
    const Case cases[] = {
        {"empty file", "", 0, false},
        {"line alone completes nothing", line, 0, false},
        {"plane without a line completes nothing", plane, 0, false},
        {"line then plane", line + plane, 1, false},
        {"line, end point, plane", line + end + plane, 1, true},
        {"end point after a completed sample completes another", line + plane + end, 2, true},
        {"plane after a completed sample completes another", line + plane + plane, 2, false},
        {"two lines in a row complete nothing by themselves", line + line, 0, false},
        {"records may share and span lines", "Lines 1 1 2\n3 0 1 0 Plane 1 4 5 6\n0 0 1 Lines", 1, false},
        {"keywords are case-sensitive", "lines 1 1 2 3 0 1 0\n" + plane, 0, false},
        {"an unknown token ends the reading", line + plane + "Line 2\n" + line + plane, 1, false},
        {"a keyword glued to more text is unknown", line + plane + "LinesX " + line + plane, 1, false},
        {"a token longer than the buffer ends the reading",
         line + plane + std::string(150, 'L') + " " + line + plane, 1, false},
        {"a 99-character token ends the reading", line + plane + std::string(99, 'P') + " " + line + plane, 1,
         false},
        {"a bad number ends the reading and completes nothing", line + "Plane 1 4 5 x 0 0 1\n" + line + plane, 0,
         false},
        {"a bad number keeps the samples before it", line + plane + "Lines 2 1 2 3 0 one 0\n" + plane, 1, false},
        {"a record cut off keeps the samples before it", line + plane + "Lines 2 1 2", 1, false},
        {"a cut-off end point is not stored", line + plane + "Endpt 2 7 8", 1, false},
        {"a bad label ends the reading", line + "Plane x 4 5 6 0 0 1\n", 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new directory for each case keeps files of earlier cases out of reach.
        ScratchDirectory scratch;
        auto c = ReadInput(test.content);
        EXPECT_EQ(c->sampleCount, test.samples);
        EXPECT_EQ(c->validCount, test.samples);
        EXPECT_EQ(c->hasEndPoints, test.endPoints);
        // Walks the flags over the full capacity, so a flag set beyond the count is found too. The
        // assertion stops at the first mismatch instead of reporting thousands.
        for (int i = 0; i < 3000; ++i) ASSERT_EQ(c->sampleValid[i], i < test.samples) << i;
    }
}

TEST(MeasurementInputFile, StoredValuesOfOddSequences) {
    ScratchDirectory scratch;
    {
        // The second line overwrites the first; the end point after the sample starts a new one
        // whose line fields are still zero.
        auto c = ReadInput("Lines 1 1 1 1 1 0 0\nLines 2 4 5 6 0 0 2\nPlane 2 7 8 9 3 0 0\nEndpt 3 10 11 12\n");
        // The first sample is completed by the plane and the second by the end point, which is
        // stored at index 1 and leaves index 0 at zero.
        ASSERT_EQ(c->sampleCount, 2);
        ExpectVector(c->savedStartPoint[0], 4, 5, 6);
        ExpectVector(c->savedLineDirection[0], 0, 0, 1);
        ExpectVector(c->savedPlaneNormal[0], 1, 0, 0);
        ExpectVector(c->savedEndPoint[0], 0, 0, 0);
        ExpectVector(c->savedEndPoint[1], 10, 11, 12);
        ExpectVector(c->savedStartPoint[1], 0, 0, 0);
        ExpectVector(c->savedLineDirection[1], 0, 0, 0);
        ExpectVector(c->savedPlaneNormal[1], 0, 0, 0);
    }
    {
        // Zero vectors stay zero; other vectors are divided by their length.
        auto c = ReadInput("Lines 1 0 0 0 0 0 0\nPlane 1 0 0 0 3 4 0\n");
        ASSERT_EQ(c->sampleCount, 1);
        ExpectVector(c->savedLineDirection[0], 0, 0, 0);
        // The length is 5 and the comparison is exact, so the components must really be divided:
        // multiplying 3 by 0.2 gives 0.6000000000000001 and would fail.
        ExpectVector(c->savedPlaneNormal[0], 3.0 / 5.0, 4.0 / 5.0, 0.0);
    }
    {
        // Exponents and signs in the usual stream notation.
        auto c = ReadInput("Lines 1 -1.5e2 +2E-3 .25 1 0 0\nPlane 1 0 0 0 0 0 1\n");
        ASSERT_EQ(c->sampleCount, 1);
        ExpectVector(c->savedStartPoint[0], -150.0, 0.002, 0.25);
    }
}

TEST(MeasurementInputFile, ReturnsTrueFromElevenSamples) {
    ScratchDirectory scratch;
    auto c = gyracal::testing::MakeEmptyCalibration();
    for (int count : {0, 10, 11}) {
        SCOPED_TRACE(count);
        WriteFile(kInput, Samples(count));
        // One object is read three times, so it must be reset before each pass for the count to be
        // that of the current file alone.
        c->resetState();
        // With ten samples the result is false although all ten are stored: the return value says
        // whether there are enough, not whether the file could be read.
        EXPECT_EQ(c->ReadInputFile(kInput), count > 10);
        EXPECT_EQ(c->sampleCount, count);
    }
}

TEST(MeasurementInputFile, StopsAfterTheCapacity) {
    ScratchDirectory scratch;
    auto c = ReadInput(Samples(3005));
    // The file holds five samples more than fit. Reading must stop at 3000, and the last element
    // must be the sample labelled 2999, not a later one written over it.
    EXPECT_EQ(c->sampleCount, 3000);
    EXPECT_EQ(c->validCount, 3000);
    EXPECT_EQ(c->savedStartPoint[2999].x, 2999.5);
}

TEST(MeasurementInputFile, MissingFileGivesNoSamplesAndAnEmptyPlaneDataFile) {
    ScratchDirectory scratch;
    // Taken before construction, because the constructor uses up this number for its own file.
    const int number = gyracal::NextPlaneDataFileNumber();
    auto c = std::make_unique<GyraCalibration>(-1, 19.05, 1.0, "missing.txt");
    EXPECT_EQ(c->sampleCount, 0);
    EXPECT_EQ(c->validCount, 0);
    EXPECT_EQ(std::string(c->inputPath), "missing.txt");
    const std::string plane = gyracal::PlaneDataFileName(number);
    ASSERT_TRUE(FileExists(plane));
    EXPECT_EQ(ReadFile(plane), "");
}

TEST(MeasurementInputFile, NullPathReadsTheDefaultFileAndStoresNoPath) {
    ScratchDirectory scratch;
    WriteFile("GyraCalibrationInput.txt", Samples(3));
    // A null path selects the default file name, and the stored path stays empty so that callers
    // can tell the two apart.
    auto c = std::make_unique<GyraCalibration>(-1, 19.05, 1.0, nullptr);
    EXPECT_EQ(c->sampleCount, 3);
    EXPECT_EQ(c->inputPath[0], '\0');
}

TEST(MeasurementInputFile, LongPathIsReadInFullAndStoredTruncated) {
    ScratchDirectory scratch;
    std::string path;
    // Eleven levels of 201 characters plus the 9 of the file name make 2220, more than the stored
    // path can hold. The length is spread over directories since common file systems limit a
    // single name to 255 characters, and create_directory makes just one level at a time.
    for (int level = 0; level < 11; ++level) {
        path += std::string(200, static_cast<char>('a' + level));
        ASSERT_TRUE(std::filesystem::create_directory(path));
        path += "/";
    }
    path += "input.txt";
    ASSERT_GT(path.size(), 2200u);
    WriteFile(path, Samples(4));
    auto c = std::make_unique<GyraCalibration>(-1, 19.05, 1.0, path.c_str());
    EXPECT_EQ(c->sampleCount, 4);
    // The stored copy keeps 2047 characters and a terminating zero, while the file was opened by
    // the full path, as the four samples show.
    EXPECT_EQ(std::string(c->inputPath), path.substr(0, 2047));
    EXPECT_EQ(c->inputPath[2047], '\0');
}

TEST(PlaneDataFile, IsWrittenByteForByteAndNumberedOnAcrossRuns) {
    ScratchDirectory scratch;
    WriteFile(kInput,
              "Lines 0 1 2 3 1 0 0\nPlane 0 0.1 -2.5 1234567.125 0 0 2\n"
              "Lines 1 0 0 0 0 1 0\nPlane 1 1e-5 100 -0.000123456789 1 1 0\n"
              "Lines 2 0 0 0 0 1 0\nPlane 2 12345678901 0 3.14159265358979 0 0 0\n");
    // Each number is right-aligned in 15 characters with 10 significant digits, so 12345678901
    // turns into 1.23456789e+10. The width is a minimum and adds no separator: -0.000123456789
    // fills all 15 and touches its neighbour. The normals appear normalised, (1, 1, 0) as
    // 0.7071067812 twice, and a zero normal stays zero.
    const std::string expected =
        "            0.1           -2.5    1234567.125              0              0              1\n"
        "          1e-05            100-0.000123456789   0.7071067812   0.7071067812              0\n"
        " 1.23456789e+10              0    3.141592654              0              0              0\n";
    const int first = gyracal::NextPlaneDataFileNumber();
    auto one = std::make_unique<GyraCalibration>(-1, 19.05, 1.0, kInput);
    auto two = std::make_unique<GyraCalibration>(-1, 19.05, 1.0, kInput);
    // Two constructions advance the number by two, and asking for it does not advance it.
    EXPECT_EQ(gyracal::NextPlaneDataFileNumber(), first + 2);
    EXPECT_EQ(ReadFile("plane_data_" + std::to_string(first) + ".txt"), expected);
    EXPECT_EQ(ReadFile("plane_data_" + std::to_string(first + 1) + ".txt"), expected);
}

TEST(PlaneDataFile, UnwritableFileIsReportedAndStillTakesItsNumber) {
    ScratchDirectory scratch;
    const int number = gyracal::NextPlaneDataFileNumber();
    // A directory with the expected name makes the file impossible to open.
    ASSERT_TRUE(std::filesystem::create_directory(gyracal::PlaneDataFileName(number)));
    const JVector point(1, 2, 3);
    EXPECT_FALSE(gyracal::WritePlaneData(1, &point, &point));
    EXPECT_EQ(gyracal::NextPlaneDataFileNumber(), number + 1);
}

class CurrentMatrixFile : public ::testing::Test {
protected:
    // Must stay above the calibration, whose construction already writes a file into the working
    // directory.
    ScratchDirectory scratch;
    std::unique_ptr<GyraCalibration> calibration = gyracal::testing::MakeEmptyCalibration();

    // Null content means that no file is written. The matrix is set back to identity before each
    // read, so elements the file does not supply have a known value and nothing is left from an
    // earlier case.
    bool Read(int number, const char* content) {
        if (content != nullptr) WriteFile(gyracal::CurrentMatrixFileName(number), content);
        SetIdentityTransform(calibration->currentTransform);
        return calibration->ReadCurrentMatrix(number);
    }
};

TEST_F(CurrentMatrixFile, ParsesSinglePrecisionRowByRow) {
    struct Case {
        const char* name;
        const char* content;
        double expected[16];
    };
    // The file's numbers pass through float, so 0.1 arrives as the double nearest to 0.1f and not
    // as 0.1 itself. For the same reason 1.000000001 becomes exactly 1.
    const double f01 = static_cast<double>(0.1f);
    const Case cases[] = {
        {"sixteen numbers", "0.1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n",
         {f01, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"twelve numbers leave the last row", "2 0 0 0.1 0 2 0 -5e-1 0 0 2 1e3",
         {2, 0, 0, f01, 0, 2, 0, -0.5, 0, 0, 2, 1000, 0, 0, 0, 1}},
        {"the first unparsable number keeps the rest", "5 6 x 7 8 9", {5, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"empty file", "", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"values are rounded to float", "1.000000001 0 0 123.456789",
         {1, 0, 0, static_cast<double>(123.456789f), 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"more than sixteen numbers", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // True is expected even for an empty or partly unreadable file: the result says that the
        // file was found, not that sixteen numbers were read.
        EXPECT_TRUE(Read(4, test.content));
        for (int k = 0; k < 16; ++k) EXPECT_EQ(calibration->currentTransform[k], test.expected[k]) << k;
    }
}

TEST_F(CurrentMatrixFile, NegativeNumberNamesTheFile) {
    EXPECT_EQ(gyracal::CurrentMatrixFileName(-3), "-3-Trova.txt");
    EXPECT_TRUE(Read(-3, "0 0 0 5"));
    EXPECT_EQ(calibration->currentTransform[3], 5.0);
}

TEST_F(CurrentMatrixFile, MissingFileSetsNoDataAndKeepsTheIdentity) {
    // The result is cleared first, so the status checked below has to come from this read.
    gyracal::SetRunResult(TROVA_CALIB_NONE);
    EXPECT_FALSE(Read(77, nullptr));
    EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_NO_DATA);
    // Indices divisible by 5, that is 0, 5, 10 and 15, are the diagonal of the 4x4 matrix.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(calibration->currentTransform[k], k % 5 == 0 ? 1.0 : 0.0);
}

}  // namespace
