#ifndef GYRACAL_REPORTS_REPORT_FORMAT_H
#define GYRACAL_REPORTS_REPORT_FORMAT_H

// Number formats shared by the basic-run text files.
//
// Numbers are converted with std::to_chars, which gives the text of the stream's general and fixed
// notations ("%.10g", "%.10f" of the C locale) without the per-value cost of the stream's number
// facets — the calibrated-data file formats some 60 000 numbers per run — and without any
// dependence on a locale the host may have installed.

#include <ostream>
#include <string>
#include <string_view>

#include "core/math_constants.h"

namespace gyracal::reports {

// Significant digits of every value in the report, summary and per-sample files.
constexpr int kValuePrecision = 10;
// Digits after the decimal point of a matrix element, and the field it fills.
constexpr int kMatrixDecimals = 10;
constexpr int kMatrixFieldWidth = 15;

constexpr double kDegreesPerHalfTurn = 180.0;

// Degrees as the reports give them: radians × 180 / the seven-decimal π, in that order, so that
// their figures match those of earlier runs digit for digit.
constexpr double ToReportDegrees(double radians) { return radians * kDegreesPerHalfTurn / kPiSevenDecimals; }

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

// `value` in general notation (up to field.precision significant digits, no trailing zeros, an
// exponent below 1e-4 and from 1e<precision> on), padded with blanks to the field, never cut.
void AppendNumber(std::string& text, double value, const NumberField& field);
// `value` as a decimal integer, padded with blanks to `width`.
void AppendInteger(std::string& text, long long value, int width, Align align);
// `value` in fixed notation with `decimals` digits after the point, right-aligned in `width`.
void AppendFixed(std::string& text, double value, int decimals, int width);
// `piece` padded with blanks to `width`, never cut.
void AppendText(std::string& text, std::string_view piece, int width, Align align);

// Four lines, one per row of the row-major 4×4 `matrix`: each element in fixed notation with 10
// decimals, right-aligned in 15 columns and followed by one blank; then an empty line.
void AppendMatrixBlock(std::string& text, const double* matrix);

// The same, written to a stream.
void PutNumber(std::ostream& out, double value, const NumberField& field);
void PutInteger(std::ostream& out, long long value, int width, Align align);
void PutText(std::ostream& out, std::string_view piece, int width, Align align);
void PutMatrixBlock(std::ostream& out, const double* matrix);

}  // namespace gyracal::reports

#endif
