/*
 * Writes numbers, texts and 4×4 matrices to report streams in fixed-width fields. Each function
 * replaces all format flags, so nothing left by an earlier call shows through; the flags and
 * precision it sets stay on the stream afterwards.
 */
#include "reports/report_format.h"

#include <iomanip>
#include <locale>

namespace gyracal::reports {

namespace {

constexpr int kMatrixSize = 4;

std::ios_base::fmtflags AlignmentFlags(Align align) {
    return align == Align::Left ? std::ios_base::left : std::ios_base::right;
}

}  // namespace

void PutNumber(std::ostream& out, double value, const NumberField& field) {
    std::ios_base::fmtflags flags = AlignmentFlags(field.align) | std::ios_base::dec;
    if (field.sign == Sign::Always) flags |= std::ios_base::showpos;
    out.flags(flags);  // no floatfield bit: general notation
    out.precision(field.precision);
    // The width applies to the next output only and is a minimum: a longer value is not cut.
    out << std::setw(field.width) << value;
}

void PutInteger(std::ostream& out, long long value, int width, Align align) {
    out.flags(AlignmentFlags(align) | std::ios_base::dec);
    out << std::setw(width) << value;
}

void PutText(std::ostream& out, const char* text, int width, Align align) {
    out.flags(AlignmentFlags(align) | std::ios_base::dec);
    out << std::setw(width) << text;
}

void PutMatrixBlock(std::ostream& out, const double* matrix) {
    out.flags(std::ios_base::right | std::ios_base::dec | std::ios_base::fixed);
    out.precision(kMatrixDecimals);
    for (int row = 0; row < kMatrixSize; ++row) {
        for (int column = 0; column < kMatrixSize; ++column) {
            // The width is set again for each element because every insertion resets it.
            out << std::setw(kMatrixFieldWidth) << matrix[row * kMatrixSize + column] << ' ';
        }
        out << '\n';
    }
    out << '\n';
}

// The classic locale gives a decimal point and no digit grouping, whatever the global locale is.
void UseFileNumberFormat(std::ostream& out) { out.imbue(std::locale::classic()); }

}  // namespace gyracal::reports
