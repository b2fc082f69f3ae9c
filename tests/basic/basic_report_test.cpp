/*
 * Checks the text files a basic run leaves behind by writing them from a hand-filled calibration
 * object and comparing them with literal text. The fixture fixes the object's figures and its
 * input path, WriteBasicReport turns them into a report and a summary row, and the tests read both
 * back from the folder named by that path. The report is replaced on each call while the summary
 * grows, so the number of calls within a test decides what is expected. The last test leaves the
 * writer aside and asks ReportDirectory for the folder alone.
 */
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "basic/basic_report.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

// Both names are also spelled out in literal paths such as those under "data/", so a rename has to
// reach those strings too.
constexpr const char* kReport = "TrovaInfiledCalibration_Report_Basic.txt";
constexpr const char* kSummary = "GyraCalibration_Summery.txt";

// Compared as a whole, so the padding and the blanks at line ends count. Degrees follow from pi
// cut to 3.1415926: 0.01 * 180 / 3.1415926 = 0.5729578049, where more digits of pi would give
// 0.5729577951. The signed figure after a distance is its difference from the 19.05 radius, for
// example 20.125 - 19.05 = +1.075.
constexpr const char* kExpectedReport =
    "Calculation Time: 2 Minutes And 5 Seconds\n"
    "\n"
    "-------------------------------------Z Rotation Matrix:-------------------------------------\n"
    "   0.9999500004   -0.0099998333    0.0000000000    0.0000000000 \n"
    "   0.0099998333    0.9999500004    0.0000000000    0.0000000000 \n"
    "   0.0000000000    0.0000000000    1.0000000000    0.0000000000 \n"
    "   0.0000000000    0.0000000000    0.0000000000    1.0000000000 \n"
    "\n"
    "Rotation Axis:\n"
    "              0              0              1\n"
    "Rotation Angle:\n"
    "                          0.01   0.5729578049\n"
    "Rotation L2P RMS (Radian):\n"
    "               0.0004567890123\n"
    "\n"
    "-------------------------------------3D Rotation Matrix:-------------------------------------\n"
    "   1.0000000000    0.0000000000    0.0000000000    0.0000000000 \n"
    "   0.0000000000    1.0000000000    0.0000000000    0.0000000000 \n"
    "   0.0000000000    0.0000000000    1.0000000000    0.0000000000 \n"
    "   0.0000000000    0.0000000000    0.0000000000    1.0000000000 \n"
    "\n"
    "Rotation Axis:\n"
    "              0              0              1\n"
    "Rotation Angle:\n"
    "                          0.01   0.5729578049\n"
    "Rotation L2P RMS (Radian):\n"
    "               0.0004567890123\n"
    "\n"
    "-------------------------------------Final Rotation Matrix-------------------------------------\n"
    "   0.9999500004   -0.0099998333    0.0000000000    0.4000000000 \n"
    "   0.0099998333    0.9999500004    0.0000000000   -1.3000000000 \n"
    "   0.0000000000    0.0000000000    1.0000000000    0.2000000000 \n"
    "   0.0000000000    0.0000000000    0.0000000000    1.0000000000 \n"
    "\n"
    "Rotation Axis:\n"
    "              0              0              1\n"
    "Rotation Angle:\n"
    "                          0.01   0.5729578049\n"
    "\n"
    "Totoal Samples Used For Calculate:  12\n"
    "Line To Plane Angle RMS (Radian) Before Rotation:  0.0123456789   \n"
    "Line To Plane Angle RMS (Radian) After  Rotation:  0.0004567890123\n"
    "Line To Plane Angle RMS (Degree) After  Rotation:  0.02617208298  \n"
    "\n"
    "\n"
    "-------------------------------------Current Transformation Matrix-------------------------------------\n"
    "\n"
    "   0.0000000000   -1.0000000000    0.0000000000    0.2500000000 \n"
    "   1.0000000000    0.0000000000    0.0000000000   -0.5000000000 \n"
    "   0.0000000000    0.0000000000    1.0000000000    0.1250000000 \n"
    "   0.0000000000    0.0000000000    0.0000000000    1.0000000000 \n"
    "\n"
    "Rotation Axis:\n"
    "              0              0              1\n"
    "Rotation Angle:\n"
    "                   1.570796327    90.00000154\n"
    "\n"
    "Line To Plane Angle RMS (Radian) Current  Rotation:  0.002          \n"
    "Line To Plane Angle RMS (Degree) Current  Rotation:  0.114591561    \n"
    "\n"
    "Start Point To Plane Distance RMS(mm) Current Transformation Matrix:    19.1           +0.05          \n"
    "End   Point To Plane Distance RMS(mm) Current Transformation Matrix:    0              -19.05         \n"
    "\n"
    "-------------------------------------Final Translation-------------------------------------\n"
    "\n"
    "Expected Point To Plane Distance( = SMR Radian):                                  19.05\n"
    "\n"
    "Start Point To Plane Distance RMS(mm) Before Rotation:                            19.75           +0.7\n"
    "Start Point To Plane Distance RMS(mm) After  Rotation:                             19.5          +0.45\n"
    "Start Point To Plane Distance RMS(mm) After  Rotation and Translation:            19.05             +0\n"
    "\n"
    "End   Point To Plane Distance RMS(mm) Before Rotation:                           20.125         +1.075\n"
    "End   Point To Plane Distance RMS(mm) After  Rotation:                               19          -0.05\n"
    "End   Point To Plane Distance RMS(mm) After  Rotation and Translation:          19.0625        +0.0125\n"
    "\n"
    "Rotation    Sucess: 1\n"
    "Translation Sucess: 0\n";

constexpr const char* kSummaryHeader =
    "Data_File_Name   Axis_X  Axis_Y  Axis_Z  Rotation_Radian  Rotation_Angle   Rotation_RMS  Offset_X"
    "  Offset_Y  Offset_Z  Distance_Start  Difference  Distance_End  Difference\n";
// Column one is right-aligned to 30 characters and followed by two blanks: "data/run1.txt" has 13,
// hence 17 blanks before it. The axis columns are 5 wide and the later ones 20, left-aligned.
// Rotation_RMS is the figure in degrees, and the distances are those after rotation and
// translation.
constexpr const char* kSummaryRow =
    "                 data/run1.txt  0    0    1    0.01                0.5729578049        0.02617208298       "
    "0.4                 -1.3                0.2                 19.05               +0                  "
    "19.0625             +0.0125             \n";

// 125000 ms is 2 * 60000 + 5000, the "2 Minutes And 5 Seconds" that opens kExpectedReport; change
// the two together.
constexpr std::uint32_t kElapsedMs = 125000;

class BasicReport : public ::testing::Test {
protected:
    void SetUp() override {
        calibration_ = MakeEmptyCalibration();
        FillReportFields(*calibration_);
        // This path picks the output folder and is also the first column of kSummaryRow, so a test
        // that sets another path cannot compare with that row as it stands. The input file itself
        // is not created here.
        SetInputPath(*calibration_, "data/run1.txt");
    }

    // Declared before calibration_ so that it exists when SetUp builds the object, which writes a
    // file of its own, and is destroyed after it.
    ScratchDirectory scratch_;
    std::unique_ptr<GyraCalibration> calibration_;
};

TEST_F(BasicReport, WritesTheReportAndASummaryRowIntoTheInputDirectory) {
    WriteBasicReport(*calibration_, kElapsedMs);

    EXPECT_EQ(ReadText("data/TrovaInfiledCalibration_Report_Basic.txt"), kExpectedReport);
    EXPECT_EQ(ReadText("data/GyraCalibration_Summery.txt"), std::string(kSummaryHeader) + kSummaryRow);
    // A bare name means the working directory, so these two lines catch a writer that drops the
    // folder or writes a second copy.
    EXPECT_FALSE(FileExists(kReport));
    EXPECT_FALSE(FileExists(kSummary));
}

// Two runs on the same input give two equal rows under one header: rows are not merged by file
// name.
TEST_F(BasicReport, ASecondRunReplacesTheReportAndAppendsOneRow) {
    WriteBasicReport(*calibration_, kElapsedMs);
    WriteBasicReport(*calibration_, kElapsedMs);

    EXPECT_EQ(ReadText("data/TrovaInfiledCalibration_Report_Basic.txt"), kExpectedReport);
    EXPECT_EQ(ReadText("data/GyraCalibration_Summery.txt"),
              std::string(kSummaryHeader) + kSummaryRow + kSummaryRow);
}

TEST_F(BasicReport, AnExistingSummaryKeepsItsContentAndGetsNoHeader) {
    fs::create_directory("data");
    // The empty string matters: the header depends on whether the file exists, not on whether it
    // holds anything, so an empty file gets the row alone.
    for (const std::string before : {"", "a row of an earlier run\n"}) {
        WriteFile("data/GyraCalibration_Summery.txt", before);
        WriteBasicReport(*calibration_, kElapsedMs);
        EXPECT_EQ(ReadText("data/GyraCalibration_Summery.txt"), before + kSummaryRow);
    }
}

// Fractions of a second are cut, not rounded: 59999 ms stays at 59 seconds. The last case is the
// largest 32-bit value: 4294967 whole seconds are 71582 * 60 + 47.
TEST_F(BasicReport, ElapsedTimeInWholeMinutesAndRemainingSeconds) {
    const struct {
        std::uint32_t elapsedMs;
        const char* line;
    } cases[] = {
        {0, "Calculation Time: 0 Minutes And 0 Seconds"},
        {59999, "Calculation Time: 0 Minutes And 59 Seconds"},
        {125000, "Calculation Time: 2 Minutes And 5 Seconds"},
        {4294967295u, "Calculation Time: 71582 Minutes And 47 Seconds"},
    };
    for (const auto& c : cases) {
        WriteBasicReport(*calibration_, c.elapsedMs);
        const auto lines = ReadLines("data/TrovaInfiledCalibration_Report_Basic.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.line) << c.elapsedMs;
    }
}

TEST_F(BasicReport, AnIdentityCurrentMatrixHasAxisZAndAngleZero) {
    // A new object, because calibration_ already carries the filled-in fields, among them a
    // current matrix that turns by 90 degrees.
    auto fresh = MakeEmptyCalibration();
    SetInputPath(*fresh, "./run1.txt");  // with a folder: the report stays here on Windows too
    WriteBasicReport(*fresh, 0);

    const auto lines = ReadLines(kReport);
    // Guards the fixed indexes below. kExpectedReport has 77 lines as well, so an index can be
    // found by counting there from 0: the current matrix starts at 47, its axis is at 53 and its
    // angle, in radians and degrees, at 55.
    ASSERT_EQ(lines.size(), 77u);
    EXPECT_EQ(lines[47], "   1.0000000000    0.0000000000    0.0000000000    0.0000000000 ");
    EXPECT_EQ(lines[53], "              0              0              1");
    EXPECT_EQ(lines[55], "                             0              0");
    // No end points: the end-point distances are 0, their differences minus the radius.
    EXPECT_EQ(lines[71], "End   Point To Plane Distance RMS(mm) Before Rotation:                  "
                         "              0         -19.05");
}

#ifndef _WIN32  // on Windows they go to the current drive's root (tests/windows/report_places_test.cpp)
TEST_F(BasicReport, WithoutASeparatorBothFilesGoToTheWorkingDirectory) {
    // The report does not mention the input path, so one expected text serves both rounds.
    for (const char* path : {"run1.txt", ""}) {
        SetInputPath(*calibration_, path);
        WriteBasicReport(*calibration_, kElapsedMs);
        EXPECT_EQ(ReadText(kReport), kExpectedReport) << '"' << path << '"';
    }
    // Both rounds write to the same folder, so the summary holds the header and two rows.
    const auto rows = ReadLines(kSummary);
    ASSERT_EQ(rows.size(), 3u);
    // 37 characters are the 30 of the path column, two blanks and the 5 of Axis_X; "run1.txt" has
    // 8, so 22 blanks lead.
    EXPECT_EQ(rows[1].substr(0, 37), "                      run1.txt  0    ");
    // The default input file leaves the path empty: column 1 is blanks only.
    EXPECT_EQ(rows[2].substr(0, 37), std::string(32, ' ') + "0    ");
}
#endif

TEST_F(BasicReport, ALongPathReportsIntoItsOwnDirectory) {
    // The last separator lies beyond the 100th character; the parent must stay clean.
    const std::string parent = std::string(90, 'p');
    // 90 + 1 + 25 characters put the last separator at position 116 and the one before it at 91. A
    // path cut at 100 characters would end its folder at 91 and send the files into the parent.
    const std::string directory = parent + "/run-2024-06-18-long-name/";
    fs::create_directory(parent);
    SetInputPath(*calibration_, directory + "input.txt");

    WriteBasicReport(*calibration_, kElapsedMs);
    EXPECT_EQ(ReadText(directory + kReport), kExpectedReport);
    // Existence is enough here: the row begins with the long path, so kSummaryRow would not match.
    EXPECT_TRUE(FileExists(directory + kSummary));
    EXPECT_FALSE(FileExists(parent + "/" + kReport));
    EXPECT_FALSE(FileExists(parent + "/" + kSummary));
}

// The 30 characters of column one are a minimum width: a longer path is written whole and moves
// the rest of the row right, here by 15.
TEST_F(BasicReport, AnInputPathOfFortyFiveCharactersOverflowsColumnOne) {
    const std::string path = "measurements/2024/june/eighteenth/run0001.txt";
    ASSERT_EQ(path.size(), 45u);
    fs::create_directories("measurements/2024/june/eighteenth");
    SetInputPath(*calibration_, path);

    WriteBasicReport(*calibration_, kElapsedMs);
    const auto rows = ReadLines("measurements/2024/june/eighteenth/" + std::string(kSummary));
    ASSERT_EQ(rows.size(), 2u);
    // 45 characters of path, two blanks and three axis columns of 5 make 62.
    EXPECT_EQ(rows[1].substr(0, 62), path + "  0    0    1    ");
}

TEST_F(BasicReport, OneUnopenableFileDoesNotStopTheOther) {
    // A folder that bears the report's name makes opening the file fail. The call must still
    // return normally and write the summary.
    fs::create_directories("data/" + std::string(kReport));
    WriteBasicReport(*calibration_, kElapsedMs);
    EXPECT_EQ(ReadText("data/GyraCalibration_Summery.txt"), std::string(kSummaryHeader) + kSummaryRow);

    // The reverse case needs a fresh folder, since in "data" the report's name is still taken by a
    // folder.
    SetInputPath(*calibration_, "other/run1.txt");
    fs::create_directories("other/" + std::string(kSummary));
    WriteBasicReport(*calibration_, kElapsedMs);
    EXPECT_EQ(ReadText("other/TrovaInfiledCalibration_Report_Basic.txt"), kExpectedReport);
}

// The result keeps its closing separator, so a file name can be appended directly. The folders in
// the table are not created here; the expected values follow from the path text alone.
TEST(ReportDirectory, IsTheInputPathUpToItsLastSeparator) {
    ScratchDirectory scratch;
    auto calibration = MakeEmptyCalibration();
    const std::string deep = "/" + std::string(120, 'd') + "/";
#ifdef _WIN32
    const std::string none = "\\";  // no folder named: the root of the current drive
#else
    const std::string none;  // no folder named: the working directory
#endif
    // The two long cases differ in where the length lies: deep has its last separator at position
    // 122, while the 150-letter file name follows a separator at position 2. A path that ends in a
    // separator comes back whole.
    const struct {
        std::string inputPath;
        std::string directory;
    } cases[] = {
        {"data/run1.txt", "data/"},
        {"/srv/cal/data/run1.txt", "/srv/cal/data/"},
        {"run1.txt", none},
        {"", none},
        {"data/", "data/"},
        {deep + "run1.txt", deep},
        {"a/" + std::string(150, 'f'), "a/"},
#ifndef _WIN32
        {"C:\\data\\run1.txt", none},  // a backslash is an ordinary character here
#endif
    };
    for (const auto& c : cases) {
        SetInputPath(*calibration, c.inputPath);
        EXPECT_EQ(ReportDirectory(*calibration), c.directory) << c.inputPath;
    }
}

}  // namespace
}  // namespace gyracal::testing
