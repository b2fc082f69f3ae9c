/*
 * Checks two text reports written from a calibration's samples: the listing with two lines per
 * sample, and the error listing under a heading. A test enters a scratch directory, builds an
 * empty calibration, fills it by hand, calls the writer and compares the resulting file with
 * literal text, so column widths and trailing blanks belong to the contract. The scratch directory
 * must come first, because both reports are opened by relative names. Other tests put a directory
 * or a full device in the file's place to see how the writers react.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "basic/sample_files.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

constexpr const char* kCalibratedData = "Gyra_Calibrated_Data.txt";
constexpr const char* kErrorOutput = "GyraCalibration_Error_Output.txt";

TEST(CalibratedDataFile, ListsValidSamplesWithSignedOffsets) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    FillThreeSamples(*calibration, true);

    // An offset is (plane point - line point) · normal. Sample 0 gives 22.05 - 3 = 19.05 for the
    // start and 22.05 - 6.5 = 15.55 for the end; sample 2 gives (30 - 10) * 2 = 40 and (30 - 8) *
    // 2 = 44. Numbers are right-aligned in 15 columns with up to ten significant digits, as
    // 0.3333333333 shows.
    ASSERT_TRUE(WriteCalibratedData(*calibration));
    // Sample 1 is not valid: its index is missing. Sample 2's normal has length 2, so its offsets
    // are twice the distances.
    EXPECT_EQ(ReadText(kCalibratedData),
              "L    0              1              2              3              4              5            6.5"
              "            0.6            0.8              0\n"
              "P    0              0              0          22.05              0              0              1"
              "          19.05          15.55\n"
              "L    2           -0.5   0.3333333333             10              2             -4              8"
              "              0              0             -1\n"
              "P    2     123456.789              1             30              0              0              2"
              "             40             44\n");
}

TEST(CalibratedDataFile, WithoutEndPointsShowsZeroEndsAndThePlaneOffset) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    FillThreeSamples(*calibration, false);

    // The second offset is still written and is then measured from the zero end point: 22.05 - 0 =
    // 22.05 for sample 0 and (30 - 0) * 2 = 60 for sample 2.
    ASSERT_TRUE(WriteCalibratedData(*calibration));
    EXPECT_EQ(ReadText(kCalibratedData),
              "L    0              1              2              3              0              0              0"
              "            0.6            0.8              0\n"
              "P    0              0              0          22.05              0              0              1"
              "          19.05          22.05\n"
              "L    2           -0.5   0.3333333333             10              0              0              0"
              "              0              0             -1\n"
              "P    2     123456.789              1             30              0              0              2"
              "             40             60\n");
}

TEST(CalibratedDataFile, TwoLinesPerSampleAndEachRunStartsAfresh) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    constexpr int kSamples = 12;
    for (int i = 0; i < kSamples; ++i) {
        calibration->planeNormal[i].Assign(0, 0, 1);
        calibration->sampleValid[i] = true;
    }
    calibration->sampleCount = calibration->validCount = kSamples;

    ASSERT_TRUE(WriteCalibratedData(*calibration));
    const auto lines = ReadLines(kCalibratedData);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0].substr(0, 6), "L    0");
    EXPECT_EQ(lines[1].substr(0, 6), "P    0");
    EXPECT_EQ(lines[14].substr(0, 6), "L    7");
    EXPECT_EQ(lines[15].substr(0, 6), "P    7");
    EXPECT_EQ(lines[23].substr(0, 6), "P   11");

    // A shorter second run must leave two lines, not 26 or a tail of the old 24: the writer
    // replaces the file's content.
    calibration->sampleCount = calibration->validCount = 1;
    ASSERT_TRUE(WriteCalibratedData(*calibration));
    EXPECT_EQ(ReadLines(kCalibratedData).size(), 2u);
}

TEST(CalibratedDataFile, FailsWhenItCannotBeCreated) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    FillThreeSamples(*calibration, true);
    // A directory under the report's name makes opening it for writing fail.
    std::filesystem::create_directory(kCalibratedData);

    EXPECT_FALSE(WriteCalibratedData(*calibration));
}

TEST(CalibratedDataFile, FailsWhenTheDiskIsFull) {
#ifdef _WIN32
    GTEST_SKIP() << "no full device to write to";
#else
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    FillThreeSamples(*calibration, true);
    // Opening this device succeeds and the failure comes only when data reaches it, so the writer
    // has to notice errors from writing or flushing as well as from opening.
    std::filesystem::create_symlink("/dev/full", kCalibratedData);

    EXPECT_FALSE(WriteCalibratedData(*calibration));
#endif
}

TEST(ErrorOutputFile, ListsEverySampleWithItsFlagAndDistances) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    SetInputPath(*calibration, "data/run1.txt");

    // The flag fills five columns and each distance fifteen, left-aligned, which is why the
    // expected lines end in blanks. Unlike the data listing, this one keeps the invalid sample,
    // with flag 0.
    FillThreeSamples(*calibration, true);
    WriteErrorOutput(*calibration);
    // Distances are unsigned and divided by the normal's length (sample 2: 40 / 2 and 44 / 2).
    EXPECT_EQ(ReadText(kErrorOutput),
              "data/run1.txt\n"
              "1    19.05          15.55          \n"
              "0    7              8              \n"
              "1    20             22             \n");

    SetInputPath(*calibration, "");
    // Without end points the second distance column disappears instead of showing a number
    // measured from zero.
    FillThreeSamples(*calibration, false);
    WriteErrorOutput(*calibration);
    EXPECT_EQ(ReadText(kErrorOutput),
              "\n"
              "1    19.05          \n"
              "0    7              \n"
              "1    20             \n");
}

TEST(ErrorOutputFile, HeadingKeepsTheFirstHundredCharactersOfTheInputPath) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    // "/measurements/" has 14 characters, so 86 more make exactly 100 and the heading must stop
    // before the first 'b'. With no samples filled in, the heading is the whole file.
    const std::string first100 = "/measurements/" + std::string(86, 'a');
    SetInputPath(*calibration, first100 + std::string(46, 'b') + "/run.txt");

    WriteErrorOutput(*calibration);
    EXPECT_EQ(ReadText(kErrorOutput), first100 + "\n");
}

TEST(ErrorOutputFile, AnUnopenableFileIsSkipped) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    FillThreeSamples(*calibration, true);
    std::filesystem::create_directory(kErrorOutput);

    // No result is checked here: the call just has to return and leave the directory in place.
    WriteErrorOutput(*calibration);
    EXPECT_TRUE(std::filesystem::is_directory(kErrorOutput));
}

}  // namespace
}  // namespace gyracal::testing
