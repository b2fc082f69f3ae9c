#ifndef GYRACAL_REPORTS_REPORT_FORMAT_H
#define GYRACAL_REPORTS_REPORT_FORMAT_H

// Number formats shared by the basic-run text files. Every field sets its own flags, width and
// precision, so a field never inherits the alignment or sign of the one before it.

#include <ostream>

namespace gyracal::reports {

// Significant digits of every value in the report, summary and per-sample files.
constexpr int kValuePrecision = 10;
// Digits after the decimal point of a matrix element, and the field it fills.
constexpr int kMatrixDecimals = 10;
constexpr int kMatrixFieldWidth = 15;

// The reports convert with this truncated value of pi, not the full one, so their degree figures
// match those of earlier runs digit for digit.
constexpr double kReportPi = 3.1415926;
constexpr double kDegreesPerHalfTurn = 180.0;

// Degrees as the reports give them: radians × 180 / 3.1415926, in that order.
constexpr double ToReportDegrees(double radians) { return radians * kDegreesPerHalfTurn / kReportPi; }

enum class Align { Left, Right };
enum class Sign { Negative, Always };  // Always: '+' before positive values and zero

struct NumberField {
    int width;  // 0: no padding
    Align align;
    int precision;
    Sign sign;
};

constexpr NumberField RightAligned(int width) { return {width, Align::Right, kValuePrecision, Sign::Negative}; }
constexpr NumberField LeftAligned(int width) { return {width, Align::Left, kValuePrecision, Sign::Negative}; }
constexpr NumberField SignedLeft(int width) { return {width, Align::Left, kValuePrecision, Sign::Always}; }
constexpr NumberField SignedRight(int width) { return {width, Align::Right, kValuePrecision, Sign::Always}; }

// `value` in general notation (no trailing zeros), padded with blanks to the field.
void PutNumber(std::ostream& out, double value, const NumberField& field);

// `value` as a decimal integer, padded with blanks to `width`.
void PutInteger(std::ostream& out, long long value, int width, Align align);

// `text` padded with blanks to `width`, never cut.
void PutText(std::ostream& out, const char* text, int width, Align align);

// Four lines, one per row of the row-major 4×4 `matrix`: each element in fixed notation with 10
// decimals, right-aligned in 15 columns and followed by one blank; then an empty line.
void PutMatrixBlock(std::ostream& out, const double* matrix);

// Makes the stream independent of any global locale the host may have installed: the files are
// read by programs that expect '.' as decimal point and no digit grouping.
void UseFileNumberFormat(std::ostream& out);

}  // namespace gyracal::reports

#endif
