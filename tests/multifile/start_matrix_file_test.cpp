// The start-matrix file is read as the basic run reads its current-matrix file.

#include <string>

#include <gtest/gtest.h>

#include "multifile/start_matrix_file.h"
#include "support/test_support.h"

namespace {

using gyracal::Matrix4;

// Comparison is exact, so the first case expects the double made from 0.1f, which differs from
// 0.1. In "2 2 2 x 5 5" the x ends the reading: elements 0 to 2 are 2, the rest are the
// identity's, and the 5s are ignored.
TEST(StartMatrixFile, SixteenNumbersInSinglePrecisionAndTheIdentityAfterTheFirstThatFails) {
    gyracal::testing::ScratchDirectory scratch;
    const struct {
        const char* name;
        const char* text;
        int numbers;
        Matrix4 expected;
    } cases[] = {
        {"whole", "0.1 0 0 1.5\n0 1 0 -2\n0 0 1 3.25\n0 0 0 1\n", 16,
         {static_cast<double>(0.1f), 0, 0, 1.5, 0, 1, 0, -2, 0, 0, 1, 3.25, 0, 0, 0, 1}},
        {"stops at a word", "2 2 2 x 5 5", 3, {2, 2, 2, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"empty", "", 0, gyracal::IdentityMatrix()},
        {"more than sixteen", "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 9 9", 16,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gyracal::testing::WriteFile("start.txt", c.text);
        // No case expects a zero matrix or a count of -1, so an output left unset shows up.
        Matrix4 matrix{};
        int numbers = -1;
        ASSERT_TRUE(gyracal::ReadMatrixFile("start.txt", matrix, numbers));
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(matrix, c.expected);
    }
    // An absent file fails and leaves the matrix alone, unlike an empty one, which succeeds with
    // the identity.
    Matrix4 untouched{};
    untouched[0] = 7.0;
    int numbers = -1;
    EXPECT_FALSE(gyracal::ReadMatrixFile("absent.txt", untouched, numbers));
    EXPECT_EQ(untouched[0], 7.0);
}

}  // namespace
