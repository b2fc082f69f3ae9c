// `gyracal check` on good and broken input files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

// Runs the command-line program on files written for each test and compares its exit status and
// message text with what is expected. A file with no problems gives status 0, a file with problems
// gives 1, and one that is absent or not a regular file gives 4. The text cases build on one
// well-formed input and add or prepend a single defect, so the expected line numbers follow from
// that input's length. The scan and plane cases start from simulated data or short literals. Each
// test makes its scratch directory before it writes under relative names.
class CliCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test starts a program that is
        // not there. The derived fixture inherits this.
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }
};

// Twelve complete samples, one per line triple.
std::string GoodInput(int samples = 12) {
    std::string text;
    for (int i = 0; i < samples; ++i) {
        // The last three numbers are the line direction. Its length here is 2, not 1, and the file
        // must still pass: only a zero direction is a problem.
        text += "Lines " + std::to_string(i) + " 10.5 -3.2 19.05 2.0 0.0 0.0\n";
        // The end point lies 50 further along x than the start (10.5 to 60.5), in line with the
        // direction, and both points are 19.05 above the plane z = 0 of the next record.
        text += "Endpt " + std::to_string(i) + " 60.5 -3.2 19.05\n";
        text += "Plane " + std::to_string(i) + " 0.0 0.0 0.0 0.0 0.0 1.0\n";
    }
    return text;
}

TEST_F(CliCheck, AGoodInputFilePasses) {
    ScratchDirectory scratch;
    WriteFile("input.txt", GoodInput());
    const CliResult result = RunCli({"check", "input.txt"});
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.out.find("samples that would be read: 12 (with end points)"), std::string::npos) << result.out;
    // Checked apart from the sample count, because a file can yield samples and still stop early
    // at a bad record.
    EXPECT_NE(result.out.find("reading reaches the end of the file"), std::string::npos);
    EXPECT_NE(result.out.find("no problems found"), std::string::npos);
}

TEST_F(CliCheck, BrokenInputFilesSayWhereAndWhy) {
    ScratchDirectory scratch;
    const std::string good = GoodInput();  // 36 lines
    std::string limit;
    for (int i = 0; i < 3001; ++i) limit += "Lines 0 0 0 0 1 0 0 Plane 0 0 0 0 0 0 1\n";
    const struct {
        const char* name;
        std::string content;
        const char* expected;
    } cases[] = {
        {"unknown token", good + "Plane2 0 1 2 3 4 5 6\n",
         "reading stops at line 37, column 1: unknown token \"Plane2\""},
        {"bad number", good + "Lines 1 0.0 x.5 0 1 0 0\n",
         "reading stops at line 37, column 13: a number that does not parse in the \"Lines\" record of line 37, "
         "column 1"},
        {"cut-off record", good + "Plane 3 0 0 0 0 0",
         "the file ends inside a record in the \"Plane\" record of line 37, column 1"},
        {"odd sample", good + "Plane 12 0 0 0 0 0 1\n",
         "sample 12 is completed by a \"Plane\" record after a completed sample without a new \"Lines\" record"},
        {"zero direction", "Lines 0 1 2 3 0 0 0\nPlane 0 0 0 0 0 0 1\n" + good,
         "line 1, column 1: sample 0: the line direction is zero"},
        {"zero normal", good + "Lines 0 1 2 3 1 0 0\nPlane 0 0 0 0 0 0 0\n", "sample 12: the plane normal is zero"},
        {"too few", GoodInput(9), "fewer than 10 samples"},
        {"sample limit", limit, "reading stops at line 3001, column 1: the 3000-sample limit is reached"},
        {"missing end points", good + "Lines 0 1 2 3 1 0 0\nPlane 0 0 0 0 0 0 1\n",
         "1 of 13 samples have no \"Endpt\" record while others do"},
    };
    for (const auto& c : cases) {
        WriteFile("input.txt", c.content);
        const CliResult result = RunCli({"check", "input.txt"});
        // Non-fatal checks let the remaining cases run after a mismatch, and the case name in the
        // output tells which one failed.
        EXPECT_EQ(result.exitStatus, 1) << c.name << "\n" << result.out;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.name << "\n" << result.out;
    }
}

// Where check used to read a file otherwise than a run does: it now says what the run takes.
#ifndef _WIN32
// A pipe nobody writes to is named as no file to check, not waited on.
TEST_F(CliCheck, APipeIsRefusedNotWaitedOn) {
    ScratchDirectory scratch;
    // Opening a pipe for reading normally blocks until a writer appears, so a program that simply
    // opened it would hang this test. The assertion is fatal because without the pipe the runs
    // would meet a missing file instead.
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check", "pipe"},
                                                 {"check", "--scan", "pipe"}, {"check", "--plane", "pipe"}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitStatus, 4) << args[1] << result.out << result.err;
        // Both streams are searched, so the test does not fix which one carries the refusal.
        EXPECT_NE((result.out + result.err).find("is not a regular file"), std::string::npos) << result.out << result.err;
    }
}
#endif

TEST_F(CliCheck, ReadsFilesAsTheRunDoes) {
    ScratchDirectory scratch;
    const std::string good = GoodInput();  // 36 lines, 12 samples
    const struct {
        const char* name;
        std::string content;
        int exitStatus;
        std::vector<std::string> expected;
    } cases[] = {
        {"a NUL byte after a keyword keeps the keyword",
         good + std::string("Lines\0x 0 1 2 3 1 0 0\n", 22) + "Endpt 0 1 0 0\nPlane 0 0 0 0 0 0 1\n", 1,
         {"samples that would be read: 13 (with end points)", "reading reaches the end of the file",
          "line 37, column 1: a NUL byte follows the \"Lines\" keyword inside its token"}},
        {"control bytes are shown, not printed", good + "Pl\x01ne 0 0 0 0 0 0 1\n", 1,
         {"unknown token \"Pl\\x01ne\"", "1 problem(s) found"}},
        {"an end point belongs to the sample being filled, whatever came before it",
         good + "Lines 0 1 2 3 1 0 0\nEndpt 0 1 0 0\nLines 0 1 2 3 1 0 0\nPlane 0 0 0 0 0 0 1\n", 0,
         {"samples that would be read: 13 (with end points)",
          "note: line 37, column 1: this \"Lines\" record is replaced by the one at line 39, column 1",
          "no problems found"}},
    };
    for (const auto& c : cases) {
        WriteFile("input.txt", c.content);
        const CliResult result = RunCli({"check", "input.txt"});
        // The status differs by case: a replaced record is only a note and leaves it at 0, whereas
        // an odd byte in a keyword makes it 1 even when reading reaches the end.
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name << "\n" << result.out;
        for (const std::string& expected : c.expected)
            EXPECT_NE(result.out.find(expected), std::string::npos) << c.name << ": " << expected << "\n" << result.out;
    }
}

TEST_F(CliCheck, AMissingFileExitsFour) {
    ScratchDirectory scratch;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check", "absent.txt"},
                                                 {"check", "--scan", "absent.scan"},
                                                 {"check", "--plane", "absent.txt"}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitStatus, 4) << args[1];
        EXPECT_NE(result.out.find("cannot be opened"), std::string::npos) << result.out;
    }
}

class CliCheckDataFiles : public CliCheck {
protected:
    // Returns nothing because a fatal GoogleTest assertion needs a void function, so the result is
    // left in the member. Call it before using the paths.
    void Generate() {
        simulation::MultiFileScenario scenario;
        scenario.files = 1;
        scenario.recordsPerFile = 31;
        scenario.pointsPerRecord = 100;
        scenario.planePointsPerFile = 12;
        ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, data_));
    }
    // GoogleTest builds a new fixture object for each test, so one test's data never reaches
    // another.
    simulation::GeneratedMultiFileData data_;
};

TEST_F(CliCheckDataFiles, GeneratedScanAndPlaneFilesPass) {
    ScratchDirectory scratch;
    Generate();
    const CliResult result = RunCli({"check", "--scan", data_.scanPaths[0], "--plane", data_.planePaths[0]});
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    // The counts expected here and below follow from the scenario in Generate, such as 31 records
    // and 12 plane points, and must change with it.
    EXPECT_NE(result.out.find("31 record(s) of 12856 bytes, 0 trailing byte(s)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("sample grid: 3 record(s), 12 sample(s)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("points that parse: 12"), std::string::npos) << result.out;
}

TEST_F(CliCheckDataFiles, BrokenScanFilesAreReported) {
    ScratchDirectory scratch;
    Generate();
    std::string scan = ReadFileBytes(data_.scanPaths[0]);
    const std::size_t record = 12856;
    // Record 2 claims 900 points, record 3 has a NaN point; 100 stray bytes at the end.
    const std::uint32_t tooMany = 900;
    // Records count from 0, in the file offsets as in the messages. The count of record 2 is at
    // byte 2 * 12856 + 12848 = 38560.
    std::memcpy(&scan[2 * record + 12848], &tooMany, sizeof tooMany);
    const float nan = std::nanf("");
    // Byte 3 * 12856 + 48 = 38616 lies in the first point of record 3. One bad value makes one bad
    // point, and the poses stay finite.
    std::memcpy(&scan[3 * record + 48], &nan, sizeof nan);
    // Fewer bytes than a record, so they count as trailing bytes and not as a 32nd record.
    scan += std::string(100, '\0');
    WriteFile("broken.scan", scan);
    const CliResult result = RunCli({"check", "--scan", "broken.scan"});
    EXPECT_EQ(result.exitStatus, 1);
    for (const char* expected : {"100 bytes after the last whole record",
                                 "1 record(s) with a point count above 800 (first: record 2)",
                                 "values that are not finite numbers: 0 pose(s), 1 point(s) (first in record 3)"})
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
}

TEST_F(CliCheckDataFiles, BrokenPlaneFilesAreReported) {
    ScratchDirectory scratch;
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"3 0\n0 0 0\n1 0 0\n0 1 0\n0 0 oops\n", "reading stops at line 5, column 5: \"oops\" is not a number"},
        {"3 0\n0 0 0\n1 0 0\n0 1 0\n5 5\n", "an incomplete point (2 of 3 numbers) at the end"},
        {"x 0\n0 0 0\n", "line 1, column 1: the header's two integers do not parse"},
        {"3 0\n0 0 0\n1 1 1\n2 2 2\n", "the points do not span a plane"},
        {"3 0\n0 0 0\n1 1 1\n", "2 point(s): a plane needs at least 3"},
    };
    for (const auto& c : cases) {
        WriteFile("plane.txt", c.content);
        const CliResult result = RunCli({"check", "--plane", "plane.txt"});
        EXPECT_EQ(result.exitStatus, 1) << c.content;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.expected << "\n" << result.out;
    }
}

}  // namespace
}  // namespace gyracal::testing
