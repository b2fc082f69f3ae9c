// Options the engine must refuse before it starts, with the field and the reason: values in memory
// that are not numbers or not of a measurement's size, matrices that are no rigid transform, and
// names with a NUL inside (which the C library would cut silently). Each refused run writes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "support/basic_scenario.h"
#include "support/test_support.h"

namespace gyracal {
namespace {

using std::string_literals::operator""s;

// Each row spoils one thing in otherwise good options, and both IsValid and RunBasic must refuse
// it with the same text. Messages count samples from 1 and name the axis: an edit of
// samples[4].start[1] is reported as "sample 5: start y".
TEST(EngineOptions, BasicOptionsTheEngineRefuses) {
    testing::ScratchDirectory scratch;
    const testing::BasicScenario scenario =
        testing::WriteBasicScenario(testing::AcceptedBasicOptions(), scratch.File("input.txt"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::function<void(BasicOptions&)> edit;
        // A fragment of the expected reason, found anywhere in the message, so the wording around
        // it is free to change.
        const char* says;
    } cases[] = {
        {"NaN start", [&](BasicOptions& o) { (*o.samples)[4].start[1] = nan; }, "sample 5: start y is not a finite number"},
        {"inf end", [&](BasicOptions& o) { (*o.samples)[0].end[2] = -inf; }, "sample 1: end z is not a finite number"},
        {"1e300 plane point", [](BasicOptions& o) { (*o.samples)[9].plane_point[0] = 1e300; },
         "sample 10: plane_point x (1e+300) is beyond"},
        {"zero direction", [](BasicOptions& o) { (*o.samples)[2].direction = {0, 0, 0}; }, "sample 3: direction has no length"},
        {"NaN normal", [&](BasicOptions& o) { (*o.samples)[7].plane_normal[0] = nan; }, "sample 8: plane_normal x"},
        {"scaled current", [](BasicOptions& o) { o.current_matrix = Matrix4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}; },
         "current matrix is no rigid transform: its rotation part is not orthonormal"},
        {"mirrored current", [](BasicOptions& o) { o.current_matrix = Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}; },
         "reflection"},
        {"NUL in the input path", [](BasicOptions& o) { o.input_path = "input.txt\0.other"s; }, "input_path holds a NUL"},
        {"NUL in the output folder", [](BasicOptions& o) { o.output_folder = "out\0x"s; }, "output_folder holds a NUL"},
        {"NUL in the current file", [](BasicOptions& o) { o.current_matrix_file = "1-Trova.txt\0"s; },
         "current_matrix_file holds a NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for every row, and the scenario is const, so an edit works on a copy of the
        // samples and can't leak into the next row.
        BasicOptions options;
        options.samples = scenario.samples;
        options.samples_have_end_points = true;
        options.output_folder = scratch.File("run");
        c.edit(options);
        std::string why;
        EXPECT_FALSE(options.IsValid(&why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        const BasicRun run = RunBasic(options);
        EXPECT_FALSE(run.ok());
        // The run gives the very text IsValid gave, so a host may check beforehand or read the
        // run's error and learn the same.
        EXPECT_EQ(run.error, why);
        // The folder must not even have been created, which shows that the refusal comes before
        // any output.
        EXPECT_FALSE(std::filesystem::exists(scratch.File("run")));
    }
    BasicOptions ordinary;
    ordinary.samples = scenario.samples;
    ordinary.samples_have_end_points = true;
    // A true rigid transform that is not the identity, to show that the checks don't refuse too
    // much: the rows (0.6, -0.8) and (0.8, 0.6) have length 0.36 + 0.64 = 1 and product 0.48 -
    // 0.48 = 0. The translation (10, -5, 2) stands in the last column.
    ordinary.current_matrix = Matrix4{0.6, -0.8, 0, 10, 0.8, 0.6, 0, -5, 0, 0, 1, 2, 0, 0, 0, 1};
    std::string why;
    EXPECT_TRUE(ordinary.IsValid(&why)) << why;
}

TEST(EngineOptions, MultiFileStartsTheEngineRefuses) {
    testing::ScratchDirectory scratch;
    const struct {
        const char* name;
        // Each matrix breaks one rule: rows of length 1.5, two rows whose product is 0.3 instead
        // of 0, a last row that is not 0 0 0 1, and a shift of 1e7.
        Matrix4 start;
        const char* says;
    } cases[] = {
        {"scaled", {1.5, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 1}, "not orthonormal"},
        {"sheared", {1, 0.3, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "not orthonormal"},
        {"zeros", {}, "last row"},
        {"far", {1, 0, 0, 1e7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "beyond any accessory's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MultiFileOptions options;
        // The pair only fills the list; the reasons expected below all concern the start matrix.
        options.files = {{"a.scan", "a_plane.txt"}};
        options.start = c.start;
        std::string why;
        EXPECT_FALSE(options.IsValid(&why));
        EXPECT_NE(why.find("start matrix is no rigid transform"), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        // The same matrix in a start file is refused as the run reads it.
        testing::WriteFile("start.txt", [&] {
            std::string text;
            // to_string writes six decimals, which is enough for these values: 0.3 becomes
            // 0.300000 and 1e7 becomes 10000000.000000, so the file holds the same matrix.
            for (double v : c.start) text += std::to_string(v) + " ";
            return text;
        }());
        options.start_file = "start.txt";
        const MultiFileRun run = RunMultiFile(options);
        // `options.start` still holds the bad matrix, yet the error names the file: with a start
        // file set, it is the file's matrix that is judged.
        EXPECT_NE(run.error.find("start file start.txt is no rigid transform"), std::string::npos) << run.error;
    }
    MultiFileOptions named;
    named.files = {{"a.scan", "a_plane.txt"}};
    // The s suffix keeps the whole literal; a plain C string would end at the NUL and become the
    // ordinary name "start".
    named.start_file = "start\0.txt"s;
    std::string why;
    EXPECT_FALSE(named.IsValid(&why));
    EXPECT_NE(why.find("start_file holds a NUL"), std::string::npos) << why;
}

}  // namespace
}  // namespace gyracal
