/*
 * Turns numbers, text and matrices into blank-padded fields. The number functions convert into a
 * stack buffer through AppendConverted, which hands the piece to AppendPadded to be added to the
 * caller's string. The Put functions build the same text in a temporary string and send it with
 * one unformatted write, so the stream's own width, precision and flags play no part.
 */
#include "core/report_format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace gyracal::reports {

namespace {

constexpr int kMatrixSize = 4;
// Room for the longest fixed-notation double (309 integer digits, sign, point, decimals).
constexpr int kConversionBufferSize = 400;

void AppendPadded(std::string& text, std::string_view piece, int width, Align align) {
    // Testing width > 0 first keeps a negative width from becoming a huge unsigned value in the
    // comparison.
    const std::size_t padding =
        width > 0 && piece.size() < static_cast<std::size_t>(width) ? width - piece.size() : 0;
    if (align == Align::Right) text.append(padding, ' ');
    text.append(piece);
    if (align == Align::Left) text.append(padding, ' ');
}

template <typename Convert>
void AppendConverted(std::string& text, int width, Align align, bool plusSign, Convert convert) {
    char buffer[kConversionBufferSize];
    char* first = buffer;
    // The sign goes in ahead of the digits and so counts towards the width: 2.5 with an explicit
    // sign in a left-aligned field of 6 becomes "+2.5" and two blanks.
    if (plusSign) *first++ = '+';
    const std::to_chars_result result = convert(first, buffer + kConversionBufferSize);
    // The buffer holds any double in either notation, so the conversion cannot run out of room.
    const char* last = result.ec == std::errc() ? result.ptr : buffer;
    AppendPadded(text, std::string_view(buffer, static_cast<std::size_t>(last - buffer)), width, align);
}

template <typename Append>
void PutAppended(std::ostream& out, Append append) {
    std::string text;
    append(text);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

// std::to_chars writes a minus sign but never a plus, so the plus is requested separately;
// negative zero has its sign bit set and keeps its minus.
void AppendNumber(std::string& text, double value, const NumberField& field) {
    // As the stream's explicit sign: '+' for every value without a sign bit (zero and NaN included).
    const bool plusSign = field.sign == Sign::Always && !std::signbit(value);
    AppendConverted(text, field.width, field.align, plusSign, [&](char* first, char* last) {
        return std::to_chars(first, last, value, std::chars_format::general, field.precision);
    });
}

void AppendInteger(std::string& text, long long value, int width, Align align) {
    AppendConverted(text, width, align, false,
                    [&](char* first, char* last) { return std::to_chars(first, last, value); });
}

// `decimals` has to fit the conversion buffer: the largest double takes 309 integer digits, a sign
// and a point, which leaves 89 of the 400 characters.
void AppendFixed(std::string& text, double value, int decimals, int width) {
    AppendConverted(text, width, Align::Right, false, [&](char* first, char* last) {
        return std::to_chars(first, last, value, std::chars_format::fixed, decimals);
    });
}

void AppendText(std::string& text, std::string_view piece, int width, Align align) {
    AppendPadded(text, piece, width, align);
}

void AppendMatrixBlock(std::string& text, const double* matrix) {
    for (int row = 0; row < kMatrixSize; ++row) {
        for (int column = 0; column < kMatrixSize; ++column) {
            // 1.0 becomes "1.0000000000", 12 characters, so three blanks come before it. A wider
            // element shifts the rest of its row to the right.
            AppendFixed(text, matrix[row * kMatrixSize + column], kMatrixDecimals, kMatrixFieldWidth);
            text += ' ';
        }
        text += '\n';
    }
    text += '\n';
}

void PutNumber(std::ostream& out, double value, const NumberField& field) {
    PutAppended(out, [&](std::string& text) { AppendNumber(text, value, field); });
}

void PutInteger(std::ostream& out, long long value, int width, Align align) {
    PutAppended(out, [&](std::string& text) { AppendInteger(text, value, width, align); });
}

void PutText(std::ostream& out, std::string_view piece, int width, Align align) {
    PutAppended(out, [&](std::string& text) { AppendText(text, piece, width, align); });
}

void PutMatrixBlock(std::ostream& out, const double* matrix) {
    PutAppended(out, [&](std::string& text) { AppendMatrixBlock(text, matrix); });
}

}  // namespace gyracal::reports
