// The plane file reader against the intake's ReadPlanePoints, which it is to replace: the same points
// bit for bit on every fuzz corpus file and a table of hostile inputs, from a string and from a
// file. Then its diagnosis.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/readers.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/data_files.h"
#include "multifile/plane_file_reader.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using gyracal::testing::ReadFileBytes;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

// Comparing bytes is stricter than comparing doubles in one way and looser in another: 0.0 and
// -0.0 differ, while two NaNs with the same bits agree. The fourth member of the point is
// included.
void ExpectSamePoints(const std::vector<Point4>& expected, const std::vector<Point4>& actual) {
    ASSERT_EQ(actual.size(), expected.size());
    // memcmp may not be given the null data of an empty vector.
    if (!expected.empty()) {
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size() * sizeof(Point4)), 0);
    }
}

// The report holds three numbers per point, so the expected point is first packed into a plain
// array of x, y and z. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectSamePoints(const std::vector<Point4>& expected, const std::vector<std::array<double, 3>>& actual) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double xyz[3] = {expected[i].x, expected[i].y, expected[i].z};
        ASSERT_EQ(std::memcmp(actual[i].data(), xyz, sizeof xyz), 0) << i;
    }
}

// Reads one text with the intake, then with the new reader without a report, with a report, and
// from a file. The streams are separate because reading uses them up, and the intake's points and
// stop flag serve as the reference for the string reads.
void ExpectSameAsIntake(const std::string& text) {
    std::istringstream intake(text);
    bool expectedStop = false;
    const std::vector<Point4> expected = gyracal::ReadPlanePoints(intake, &expectedStop);
    std::istringstream plain(text);
    // The flag starts as the opposite of the expected answer, so a reader that never writes it
    // fails the check.
    bool plainStop = !expectedStop;
    ExpectSamePoints(expected, gyracal::ReadPlaneFilePoints(plain, nullptr, &plainStop));
    EXPECT_EQ(plainStop, expectedStop);
    std::istringstream reported(text);
    gyracal::PlaneFile report;
    bool reportedStop = !expectedStop;
    ExpectSamePoints(expected, gyracal::ReadPlaneFilePoints(reported, &report, &reportedStop));
    EXPECT_EQ(reportedStop, expectedStop);
    // The report's stop is the wider one: every stop the intake sees, and extractions cut by the end.
    if (expectedStop) {
        EXPECT_TRUE(report.stopped_early);
    }
    ExpectSamePoints(expected, report.points);

    // From a file, as the intake opens it.
    WriteFile("plane.txt", text);
    // The file gets its own reference instead of reusing the string's points, because a stream
    // opened in text mode may translate line ends on some platforms. The name is relative and
    // overwritten on each call, so both reads must follow the write.
    std::ifstream file("plane.txt");
    const std::vector<Point4> fromFile = gyracal::ReadPlanePoints(file);
    ExpectSamePoints(fromFile, gyracal::ReadPlaneFile("plane.txt").points);
}

TEST(PlaneFileReader, ReadsEveryCorpusFileAndHostileInputAsTheIntakeDoes) {
    ScratchDirectory scratch;
    std::vector<std::string> inputs;
    const fs::path folder = fs::path(GYRACAL_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "plane_file";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        inputs.push_back(ReadFileBytes(entry.path().string()));
    // An empty folder would otherwise let the test pass on the hostile inputs alone.
    ASSERT_FALSE(inputs.empty());
    // The input with a NUL is built with an explicit length of 16, since construction from a plain
    // literal would end at the NUL and lose the numbers after it. Other entries vary the header,
    // the number syntax, the range and the white space.
    const std::vector<std::string> hostile = {
        "", "3", "3 0", "3 0   ", "3 0\n1 2 3", "3 0\n1 2 3\n", "3 0\n1 2 3 4", "3 0.5 2 3",
        "x 0\n1 2 3\n", "3 99999999999\n1 2 3\n", "3 0\n1 2 0x1p3\n4 5 6\n", "3 0\n1 nan 3\n",
        "3 0\n1 2 1e999\n4 5 6\n", "3 0\n1 2 1e-400\n", std::string("3 0\n1 2 3\0 4 5 6\n", 16),
        "3 0\r\n1\t2\v3\f\r\n4 5 6\r\n", "3 0\n1.5.5 2 3 4\n", "3 0\n1e 2 3\n", "3 0\n-.5 +.5 .5e1\n",
        // Extractions cut by the end of the text: the ordinary end to the intake, a stop to the report.
        "3 0\n1 2 3\n1e", "3 0\n1 2 3\n-", "3 1e", "3 0\n1 2 3 4 5 6e+",
    };
    inputs.insert(inputs.end(), hostile.begin(), hostile.end());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Only the first 40 bytes go into the trace, which keeps a failure on a long corpus file
        // readable.
        SCOPED_TRACE("input " + std::to_string(i) + ": " + inputs[i].substr(0, 40));
        ExpectSameAsIntake(inputs[i]);
    }
}

TEST(PlaneFileReader, SaysWhereAndWhyReadingStops) {
    ScratchDirectory scratch;
    const std::string points = "3 0\n0 0 0\n1 0 0\n0 1 0\n";
    const struct {
        const char* name;
        std::string content;
        bool header;
        std::size_t points;
        long long line, column;
        std::string reason;
    } cases[] = {
        {"to the end", points, true, 3, 0, 0, ""},
        {"to the end, white space after", points + "\n  \t\n", true, 3, 0, 0, ""},
        {"a word", points + "0 0 oops\n", true, 3, 5, 5, "\"oops\" is not a number"},
        {"an incomplete point", points + "5\n 5\n", true, 3, 5, 1, "an incomplete point (2 of 3 numbers) at the end"},
        {"a number out of range", points + "1 2 -1e999\n", true, 3, 5, 5, "\"-1e999\" is out of the range of a double"},
        {"a NUL byte", points + std::string("1 2 3\0", 6), true, 4, 5, 6, "\"\\x00\" is not a number"},
        {"a header that does not parse", "x 0\n0 0 0\n", false, 0, 1, 1,
         "the header's two integers do not parse (\"x\"): no points are read"},
        {"a header cut short", "  3\n", false, 0, 2, 1, "the file ends before the header's two integers: no points are read"},
        {"an empty file", "", false, 0, 1, 1, "the file ends before the header's two integers: no points are read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("plane.txt", c.content);
        const gyracal::PlaneFile file = gyracal::ReadPlaneFile("plane.txt");
        // Readable means only that the file could be opened and read; the cases with a broken or
        // absent header expect it to be true as well.
        ASSERT_TRUE(file.readable);
        EXPECT_EQ(file.header_read, c.header);
        EXPECT_EQ(file.points.size(), c.points);
        // The table has no column for the flag: a stop and a reason must come together, and
        // neither without the other.
        EXPECT_EQ(file.stopped_early, !c.reason.empty());
        EXPECT_EQ(file.stop_line, c.line);
        EXPECT_EQ(file.stop_column, c.column);
        EXPECT_EQ(file.stop_reason, c.reason);
    }
}

TEST(PlaneFileReader, JudgesHowFlatThePointsAre) {
    ScratchDirectory scratch;
    const struct {
        const char* name;
        std::string content;
        bool spans;
        // The root mean square distance from the fitted plane, or a negative value to skip the
        // check. For the point off by 0.4 the smallest eigenvalue is about 0.0392; divided by 4
        // points, its root is about 0.099.
        double flatness;
        std::vector<std::string> findings;
    } cases[] = {
        {"a flat square", "4 0\n0 0 2\n1 0 2\n0 1 2\n1 1 2\n", true, 0.0, {}},
        // The scatter's smallest eigenvalue, from its block in the plane of (1, 1, 0) and (0, 0, 1).
        {"one point off by 0.4", "4 0\n0 0 0\n2 0 0\n0 2 0\n2 2 0.4\n", true,
         std::sqrt((4.12 - std::sqrt(3.88 * 3.88 + 4 * 0.32)) / 2 / 4), {}},
        {"on a line", "3 0\n0 0 0\n1 1 1\n2 2 2\n", false, -1.0,
         {"the points do not span a plane (they coincide or lie on a line)"}},
        {"too few", "3 0\n0 0 0\n1 1 1\n", false, 0.0, {"2 point(s): a plane needs at least 3"}},
        {"no header, no judgement", "x\n", false, 0.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("plane.txt", c.content);
        const gyracal::PlaneFile file = gyracal::ReadPlaneFile("plane.txt");
        EXPECT_EQ(file.spans_plane, c.spans);
        if (c.flatness >= 0.0) {
            EXPECT_NEAR(file.flatness_rms_mm, c.flatness, 1e-12);
        }
        std::vector<std::string> findings;
        for (const auto& f : file.findings) findings.push_back(f.text);
        EXPECT_EQ(findings, c.findings);
    }
    // The last case left a file without a header behind, so the flat square is written again.
    WriteFile("plane.txt", "4 0\n0 0 2\n1 0 2\n0 1 2\n1 1 2\n");
    const gyracal::PlaneFile flat = gyracal::ReadPlaneFile("plane.txt");
    // A plane has two opposite unit normals, and either is accepted.
    EXPECT_NEAR(std::fabs(flat.normal[2]), 1.0, 1e-12);
    // Exact equality is possible because the sums 2, 2 and 8 and their quarters have exact binary
    // forms.
    EXPECT_EQ(flat.centroid, (std::array<double, 3>{0.5, 0.5, 2.0}));
}

TEST(PlaneFileReader, AFileThatCannotBeReadSaysWhy) {
    ScratchDirectory scratch;
    // A folder exists but cannot be read as a file, so it needs an error different from that of an
    // absent path.
    fs::create_directory("folder");
    const struct {
        const char* path;
        const char* error;
    } cases[] = {{"absent.txt", "no such file"}, {"folder", "is a folder, not a file"}};
    for (const auto& c : cases) {
        const gyracal::PlaneFile file = gyracal::ReadPlaneFile(c.path);
        EXPECT_FALSE(file.readable);
        EXPECT_EQ(file.error, c.error);
    }
}

}  // namespace
