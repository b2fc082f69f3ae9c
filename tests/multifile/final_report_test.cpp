/*
 * Checks the text and the placement of a final report: the exact characters FormatFinalReport
 * returns, the folder FinalReportFolder derives from a scan file name, and the files
 * WriteFinalReport leaves on disk. The text and folder tests work on strings alone. The tests that
 * write create a ScratchDirectory first, because their relative names and the directory printed in
 * the report both depend on the working directory. Most of them go through WriteReport, which
 * chains the steps in the order they depend on each other: scan name, text, place, write.
 */
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/gyracal.h"
#include "multifile/data_files.h"
#include "multifile/final_report.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

using gyracal::FileNameField;
using gyracal::FinalReportFolder;
using gyracal::FinalReportPlace;
using gyracal::FormatFinalReport;
using gyracal::WriteFinalReport;
using gyracal::testing::FileExists;
using gyracal::testing::ReadFile;
using gyracal::testing::ScratchDirectory;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Row by row, so a translation would sit at indices 3, 7 and 11, as in the quarter-turn test.
const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const char* const kReportName = "TrovaInfiledCalibration_Report_Final.txt";

// The descriptor starts zeroed and strncpy copies at most size − 1 characters, so both names end
// in a null however long scanName is. A name too long for its field is cut without notice.
data_file_description Describe(const std::string& scanName) {
    data_file_description file{};
    std::strncpy(file.scanFileName, scanName.c_str(), sizeof(file.scanFileName) - 1);
    std::strncpy(file.planeFileName, "plane.txt", sizeof(file.planeFileName) - 1);
    return file;
}

// The report of one triple (the same for all four evaluations) as a run beside `file`'s scan file
// writes it, or in `outputFolder`; true when it was written in full.
bool WriteReport(const data_file_description* file, const std::vector<double>& triple,
                 const std::string& outputFolder = "") {
    // A null descriptor is treated as an empty scan name, which leads to the default folder.
    const std::string scan = file != nullptr ? FileNameField(file->scanFileName) : std::string();
    const std::string text =
        FormatFinalReport(gyracal::platform::CurrentDirectory(), triple, triple, kIdentity, triple, triple);
    // An empty outputFolder leaves the choice to the scan name; any other value takes precedence
    // over it.
    const std::optional<gyracal::WrittenFile> written = WriteFinalReport(FinalReportPlace(scan, outputFolder), text);
    // A file that could not be opened and one written only in part both count as failure. The
    // order matters: the optional must be tested before it is dereferenced.
    return written && written->complete;
}

// Written out by hand from the report's layout: angle first in every block, figures right-aligned
// in 30 at ten significant digits (exponent form beyond ten digits), matrix fields of 15 in fixed notation each followed by a blank.
TEST(FinalReport, TextIsExactlyTheLayout) {
    // Compared character by character, so heading spelling, dash counts and padding must change
    // here and in the formatter together.
    const std::string expected =
        "Working Directory: /home/cal/run 7\n"
        "\n-------------------------------------Inital Output Raw Data:-------------------------------------\n"
        "Rotation L2P RMS (degree):\n"
        "                          0.25\n"
        "Distance L2P RMS (mm):\n"
        "                           0.5\n"
        "STD:\n"
        "                         0.125\n"
        "\n-------------------------------------Intial Output No Outlier:-------------------------------------\n"
        "Rotation L2P RMS (degree):\n"
        "                  0.0123456789\n"
        "Distance L2P RMS (mm):\n"
        "                        1234.5\n"
        "STD:\n"
        "                       1.5e-12\n"
        "\n-------------------------------------Rotation Matrix:-------------------------------------\n"
        "   1.0000000000    0.0000000000    0.0000000000    0.0000000000 \n"
        "   0.0000000000    1.0000000000    0.0000000000    0.0000000000 \n"
        "   0.0000000000    0.0000000000    1.0000000000    0.0000000000 \n"
        "   0.0000000000    0.0000000000    0.0000000000    1.0000000000 \n"
        "\n"
        "Rotation Axis:\n"
        "              0              0              1\n"
        "Rotation Angle:\n"
        "                     Radian = 0      Degree = 0\n"
        "\n-------------------------------------Final Output Raw Data:-------------------------------------\n"
        "Rotation L2P RMS (degree):\n"
        "                   3.333333333\n"
        "Distance L2P RMS (mm):\n"
        "               -1.23456789e+11\n"
        "STD:\n"
        "                             0\n"
        "\n-------------------------------------Rotation Output No Outlier:-------------------------------------\n"
        "Rotation L2P RMS (degree):\n"
        "                           nan\n"
        "Distance L2P RMS (mm):\n"
        "                         0.075\n"
        "STD:\n"
        "                           nan\n";

    // Each triple goes in as distance, angle, STD, while the text puts the angle first: {0.5,
    // 0.25, 0.125} prints 0.25, 0.5, 0.125. The other figures exercise the number format:
    // 0.01234567890123 keeps ten significant digits and drops the trailing zero, giving
    // 0.0123456789, and the twelve-digit −123456789000 switches to exponent form.
    const std::string text = FormatFinalReport("/home/cal/run 7", {0.5, 0.25, 0.125},
                                               {1234.5, 0.01234567890123, 1.5e-12}, kIdentity,
                                               {-123456789000.0, 10.0 / 3.0, 0.0}, {0.075, kNaN, kNaN});
    EXPECT_EQ(text, expected);
}

TEST(FinalReport, MatrixRowsAndRotationOfAQuarterTurn) {
    // A quarter turn about z with a translation in the fourth column. −0.000001 shows that small
    // entries stay in fixed notation. 1234.56789012345 rounds to 1234.5678901235, which fills all
    // 15 places, so only the blank after the preceding field keeps the two numbers apart.
    const double quarterTurn[16] = {0, -1, 0, 12.5, 1, 0, 0, -0.000001, 0, 0, 1, 1234.56789012345, 0, 0, 0, 1};
    const std::string text = FormatFinalReport("/w", {0, 0, 0}, {0, 0, 0}, quarterTurn, {0, 0, 0}, {0, 0, 0});
    EXPECT_NE(text.find("   0.0000000000   -1.0000000000    0.0000000000   12.5000000000 \n"
                        "   1.0000000000    0.0000000000    0.0000000000   -0.0000010000 \n"
                        "   0.0000000000    0.0000000000    1.0000000000 1234.5678901235 \n"),
              std::string::npos)
        << text;
    // 2·acos(√0.5) radians; degrees through 180 / 3.1415926, hence not exactly 90.
    EXPECT_NE(text.find("Rotation Axis:\n              0              0              1\n"
                        "Rotation Angle:\n                     Radian = 1.570796327      Degree = 90.00000154\n"),
              std::string::npos)
        << text;
}

TEST(FinalReport, ShortTriplesPrintNotANumber) {
    // The empty triple lacks all its figures and {1.0} has only a distance; the two full triples
    // print real numbers, so each nan can be traced to its block.
    const std::string text = FormatFinalReport("/w", {}, {1.0}, kIdentity, {1, 2, 3}, {1, 2, 3});
    // The second raw-data heading ends the same way, but its full triple prints 2 and 1 there, so
    // only the first block can match.
    EXPECT_NE(text.find("Raw Data:-------------------------------------\n"
                        "Rotation L2P RMS (degree):\n                           nan\n"
                        "Distance L2P RMS (mm):\n                           nan\n"),
              std::string::npos);
    // The last two blocks also print a distance of 1, but with an STD of 3, so only the second
    // triple can give this text.
    EXPECT_NE(text.find("Distance L2P RMS (mm):\n                             1\nSTD:\n                           nan\n"),
              std::string::npos);
}

TEST(FinalReport, FolderIsTheFirstScanFilesDirectory) {
    // The name has 170 characters with its last '/' at index 161, so scanFileName must hold at
    // least 171 for it to arrive uncut.
    const std::string deep = "/data/" + std::string(150, 'd') + "/run1/scan.bin";  // last '/' beyond 100
#ifdef _WIN32
    const std::string byDefault = "\\TrovaInfiledReport";  // in the root of the current drive
#else
    const std::string byDefault = "TrovaInfiledReport";  // in the working directory
#endif
    struct Case {
        std::string scanName;
        std::string folder;
        bool isDefault;
    };
    // The folder keeps its closing '/', so a file in the root gives "/" and not an empty string;
    // only a name without any '/' selects the default.
    const Case cases[] = {
        {"/data/run1/scan.bin", "/data/run1/", false},
        {"x/scan.bin", "x/", false},
        {"/scan.bin", "/", false},
        {deep, "/data/" + std::string(150, 'd') + "/run1/", false},
        {"scan.bin", byDefault, true},
        {"", byDefault, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanName);
        const data_file_description file = Describe(c.scanName);
        // Starts as the opposite of the expected answer, so a call that left the flag unset would
        // fail.
        bool isDefault = !c.isDefault;
        EXPECT_EQ(FinalReportFolder(FileNameField(file.scanFileName), isDefault), c.folder);
        EXPECT_EQ(isDefault, c.isDefault);
    }
}

TEST(FinalReport, UnterminatedNameIsReadWithinItsField) {
    data_file_description file{};
    // Leaves no null anywhere in the field, so only the field's size can end the name.
    std::memset(file.scanFileName, 'x', sizeof(file.scanFileName));
    // Copies four characters without the terminating null, which would otherwise end the name here
    // and defeat the test.
    std::memcpy(file.scanFileName, "dir/", 4);
    std::strcpy(file.planeFileName, "elsewhere/plane.txt");  // a '/' right after the field
    bool isDefault = true;
    // Reading on into the next field would find its '/' as the last one and return a much longer
    // folder.
    EXPECT_EQ(FinalReportFolder(FileNameField(file.scanFileName), isDefault), "dir/");
    EXPECT_FALSE(isDefault);
}

TEST(FinalReport, WrittenIntoTheScanDirectoryAndReplaced) {
    ScratchDirectory scratch;
    // Must exist before the write: a scan file's folder is not created for the report.
    gyracal::platform::EnsureDirectory("scans");
    const data_file_description file = Describe("scans/scan_0.bin");
    ASSERT_TRUE(WriteReport(&file, {1, 2, 3}));
    // Different figures from the first write, so the comparison below fails if the old report is
    // kept or appended to.
    ASSERT_TRUE(WriteReport(&file, {4, 5, 6}));
    const std::string text = ReadFile("scans/" + std::string(kReportName));
    EXPECT_EQ(text, FormatFinalReport(gyracal::platform::CurrentDirectory(), {4, 5, 6}, {4, 5, 6}, kIdentity,
                                      {4, 5, 6}, {4, 5, 6}));
    // rfind with position 0 matches only at the start of the text. The comparison above uses the
    // same formatter on both sides; this one checks the directory line against the scratch path
    // itself.
    EXPECT_EQ(text.rfind("Working Directory: " + scratch.path(), 0), 0u);
    EXPECT_FALSE(FileExists("TrovaInfiledReport"));
}

#ifndef _WIN32
// On Windows the default folder is the drive's, and is not created (tests/windows).
TEST(FinalReport, DefaultFolderIsCreatedWhenTheNameHasNoDirectory) {
    ScratchDirectory scratch;
    const data_file_description file = Describe("scan_0.bin");
    EXPECT_TRUE(WriteReport(&file, {1, 2, 3}));
    EXPECT_TRUE(FileExists("TrovaInfiledReport/" + std::string(kReportName)));
    // No scan name at all: the same folder, already there now.
    EXPECT_TRUE(WriteReport(nullptr, {1, 2, 3}));
}
#endif

TEST(FinalReport, MissingScanDirectoryMeansNoReport) {
    ScratchDirectory scratch;
    const data_file_description file = Describe("absent/scan_0.bin");
    // A named but absent directory is neither created nor replaced by the default folder; the
    // write simply fails.
    EXPECT_FALSE(WriteReport(&file, {1, 2, 3}));
    EXPECT_FALSE(FileExists("absent"));
    EXPECT_FALSE(FileExists("TrovaInfiledReport"));
}

// An output folder takes the report instead of the scan file's folder, and is made with its
// parents; the written file is named as it was opened.
TEST(FinalReport, OutputFolderIsCreatedAndTakesTheReport) {
    ScratchDirectory scratch;
    // The scan folder exists, so the report's absence from it at the end shows that the output
    // folder was chosen, not that the write there failed.
    gyracal::platform::EnsureDirectory("scans");
    const gyracal::ReportPlace place = FinalReportPlace("scans/scan_0.bin", "out/run 2");
    EXPECT_EQ(place.folder, "out/run 2");
    const std::optional<gyracal::WrittenFile> written = WriteFinalReport(place, "text");
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->kind, gyracal::kFinalReportFile);
    EXPECT_EQ(written->path, gyracal::platform::JoinPath("out/run 2", kReportName));
    EXPECT_TRUE(written->complete);
    EXPECT_EQ(ReadFile(written->path), "text");
    EXPECT_FALSE(FileExists("scans/" + std::string(kReportName)));
}

}  // namespace
