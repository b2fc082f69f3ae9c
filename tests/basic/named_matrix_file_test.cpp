// A matrix file a user names (a start, a saved matrix, a current matrix by file name) is read one
// way in every client: 16 finite numbers with every digit, or refused with what is wrong.

#include <string>

#include <gtest/gtest.h>

#include "gyracal/readers.h"
#include "support/test_support.h"

namespace {

using gyracal::Matrix4;

TEST(NamedMatrixFile, SixteenFiniteNumbersInDoublePrecisionOrARefusalThatSaysWhy) {
    gyracal::testing::ScratchDirectory scratch;
    gyracal::testing::WriteFile("whole.txt", "0.1 0 0 1.23456789012345\n0 1 0 -2\n0 0 1 3.25\n0 0 0 1\n");
    Matrix4 matrix{};
    std::string error;
    ASSERT_TRUE(gyracal::ReadNamedMatrixFile("whole.txt", &matrix, &error)) << error;
    // Every digit: not the float a basic run's "<n>-Trova.txt" reading would make of it.
    EXPECT_EQ(matrix[0], 0.1);
    EXPECT_EQ(matrix[3], 1.23456789012345);
    EXPECT_EQ(matrix[11], 3.25);

    const struct {
        const char* name;
        const char* text;  // nullptr: no such file
        const char* why;
    } refused[] = {
        {"stops at a word", "2 2 2 x 5 5", "3 numbers, 16 are needed (row by row); reading stopped at line 1, column 7"},
        {"empty", "", "0 numbers, 16 are needed"},
        {"decimal commas", "1,0 0 0 0\n", "1 numbers, 16 are needed"},
        {"more than sixteen", "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 9 9", "16 numbers, 16 are needed"},
        {"not finite", "1 0 0 0 0 1 0 0 0 0 1 nan 0 0 0 1", "number 12 (row 3, column 4) is not finite"},
        {"absent", nullptr, "absent.txt: "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text != nullptr ? "refused.txt" : "absent.txt";
        if (c.text != nullptr) gyracal::testing::WriteFile(path, c.text);
        Matrix4 untouched{};
        untouched[0] = 7.0;
        error.clear();
        EXPECT_FALSE(gyracal::ReadNamedMatrixFile(path, &untouched, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(untouched[0], 7.0);
    }
}

}  // namespace
