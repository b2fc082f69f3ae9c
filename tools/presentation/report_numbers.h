#ifndef GYRACAL_TOOLS_PRESENTATION_REPORT_NUMBERS_H
#define GYRACAL_TOOLS_PRESENTATION_REPORT_NUMBERS_H

#include <string_view>
#include <vector>

namespace gyracal::cli {

// The numbers of one line written by the library in general notation with 10 significant digits.
// Fields are padded to a width, but a value wider than its field touches its neighbour
// ("-1.234567891e-05" is 16 characters in a field of 15), so blanks alone cannot split them: a
// number ends after its tenth significant digit or its two exponent digits. Also reads "nan",
// "-nan", "inf" and "-inf" as the platform prints them.
std::vector<double> ParseGeneralNumbers(std::string_view text);

// Numbers separated by blanks (the matrix blocks, whose elements are each followed by a blank).
std::vector<double> ParseBlankSeparatedNumbers(std::string_view text);

}  // namespace gyracal::cli

#endif
