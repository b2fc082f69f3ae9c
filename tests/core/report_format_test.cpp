/*
 * Holds the report number formatting to the text a standard stream produces. StreamText and
 * StreamFixed build the reference text, TrickyValues supplies edge cases plus seeded random
 * numbers, and the tests compare AppendNumber and AppendFixed with the references character by
 * character. A last test fixes how integers and text fill their fields.
 */
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/report_format.h"

namespace gyracal::reports {
namespace {

// What a standard stream in the classic locale writes for the same field: the reference the
// files' number text must match.
std::string StreamText(double value, const NumberField& field) {
    // A new stream for each value keeps flags such as showpos from carrying over to the next
    // field.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << (field.align == Align::Left ? std::left : std::right);
    if (field.sign == Sign::Always) out << std::showpos;
    // setw applies only to the next insertion, so it has to come directly before the value.
    out << std::setprecision(field.precision) << std::setw(field.width) << value;
    return out.str();
}

std::string StreamFixed(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(kMatrixDecimals) << std::setw(kMatrixFieldWidth) << value;
    return out.str();
}

std::vector<double> TrickyValues() {
    // General notation turns to exponent form below 1e-4, so 1e-4 and 9.99999e-5 fall on either
    // side of the switch. Values such as 9.9999999995 can gain a digit when rounded, and 4.9e-324
    // is the smallest subnormal.
    std::vector<double> values = {0.0,         -0.0,          1.0,        -1.0,       19.05,      -19.05,
                                  0.1,         1e-4,          9.99999e-5, 1e-5,       1e10,       9999999999.0,
                                  12345678905, 0.99999999995, 9.9999999995, 123456.789012345,
                                  1.0 / 3.0,   2.0 / 3.0,     1e-300,     4.9e-324,   1.7e308,    -2.5e-7,
                                  0.5,         1.25,          2.5e15,     0.0004567890123};
    // Pseudo-random values over many magnitudes; a fixed seed keeps failures reproducible.
    std::mt19937_64 generator(20240618);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 14);
    for (int i = 0; i < 5000; ++i) values.push_back(mantissa(generator) * std::pow(10.0, exponent(generator)));
    return values;
}

TEST(ReportNumberFormat, MatchesTheStreamsGeneralNotation) {
    const NumberField fields[] = {RightAligned(15), LeftAligned(15), SignedLeft(20), SignedRight(15),
                                  RightAligned(0),  {5, Align::Left, 6, Sign::Negative}};
    for (double value : TrickyValues()) {
        for (const NumberField& field : fields) {
            std::string text;
            AppendNumber(text, value, field);
            // ASSERT ends the test at the first mismatch, since one wrong rule could otherwise
            // fail thousands of times. The hexfloat output identifies the exact double.
            ASSERT_EQ(text, StreamText(value, field)) << std::hexfloat << value;
        }
    }
}

TEST(ReportNumberFormat, MatrixElementsMatchTheStreamsFixedNotation) {
    for (double value : TrickyValues()) {
        std::string text;
        // Fixed notation writes 1.7e308 with 309 digits before the point, so the text can be far
        // longer than the field.
        AppendFixed(text, value, kMatrixDecimals, kMatrixFieldWidth);
        ASSERT_EQ(text, StreamFixed(value)) << std::hexfloat << value;
    }
}

#ifndef _WIN32
TEST(ReportNumberFormat, NonFiniteValuesAsTheStreamWritesThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // nan and -nan differ only in the sign bit, which the stream's text may show.
    for (double value : {nan, -nan, inf, -inf}) {
        for (const NumberField& field : {RightAligned(15), SignedLeft(20)}) {
            std::string text;
            AppendNumber(text, value, field);
            EXPECT_EQ(text, StreamText(value, field));
        }
    }
}
#endif

TEST(ReportNumberFormat, FieldsPadButNeverCut) {
    // The calls share one string, so each must append and keep what is there. The 21-character
    // text and the six-digit number exceed their width of 5 and appear whole, without padding.
    std::string text;
    AppendInteger(text, 7, 5, Align::Right);
    AppendText(text, "abc", 5, Align::Left);
    AppendText(text, "longer than the field", 5, Align::Right);
    AppendInteger(text, 123456, 5, Align::Left);
    EXPECT_EQ(text, "    7abc  longer than the field123456");
}

}  // namespace
}  // namespace gyracal::reports
