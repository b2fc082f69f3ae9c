// The number columns of the library's files, read back by the tool: fields padded to a width, but
// a value wider than its field touches its neighbour.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "presentation/report_numbers.h"

namespace gyracal::cli {
namespace {

TEST(ReportNumbers, SplitsFieldsThatTouch) {
    const struct {
        std::string text;
        std::vector<double> expected;
    } cases[] = {
        {"           19.05         -19.05", {19.05, -19.05}},
        // 16 characters in a field of 15: the exponent's two digits end the number.
        {"-1.234567891e-05-1.234567891e-05", {-1.234567891e-05, -1.234567891e-05}},
        {"-1.234567891e-051.234567891e-05", {-1.234567891e-05, 1.234567891e-05}},
        // Fixed style below 1e-4 is 16 characters with its sign; the tenth significant digit ends it.
        {"-0.00012345678911.5", {-0.0001234567891, 1.5}},
        {"            nan           -nan            inf", {NAN, NAN, INFINITY}},
        {"      0      1e+20", {0.0, 1e20}},
    };
    for (const auto& c : cases) {
        const auto values = ParseGeneralNumbers(c.text);
        ASSERT_EQ(values.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(c.expected[i])) EXPECT_TRUE(std::isnan(values[i])) << c.text;
            else EXPECT_DOUBLE_EQ(values[i], c.expected[i]) << c.text << " #" << i;
        }
    }
}

TEST(ReportNumbers, StopsAtText) {
    EXPECT_EQ(ParseGeneralNumbers("0.5 Minutes").size(), 1u);
    EXPECT_EQ(ParseBlankSeparatedNumbers("   1.0000000000   -0.0000000000 ").size(), 2u);
}

}  // namespace
}  // namespace gyracal::cli
