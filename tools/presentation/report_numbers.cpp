/*
 * Splits a line of printed numbers into doubles in one of two ways. Where padded columns may
 * touch, a scanner first measures how far each number reaches, and only that slice is converted.
 * Where blanks separate the values, strtod finds the ends itself. Both stop at the first text that
 * is no number and return what was read before it, so a short result is the only sign of bad
 * input.
 */
#include "presentation/report_numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace gyracal::cli {
namespace {

constexpr int kSignificantDigits = 10;
constexpr int kExponentDigits = 2;

// The cast is needed because std::isdigit is undefined for negative values other than EOF, which a
// plain char can hold.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool StartsWithWord(std::string_view text, std::size_t at, std::string_view word) {
    return text.substr(at, word.size()) == word;
}

// Length of the number at `at`, 0 when none starts there.
std::size_t NumberLength(std::string_view text, std::size_t at) {
    std::size_t i = at;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (StartsWithWord(text, i, "nan") || StartsWithWord(text, i, "inf")) return i + 3 - at;
    int significant = 0;
    bool anyDigit = false;
    bool seenPoint = false;
    while (i < text.size() && significant < kSignificantDigits) {
        const char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            // Leading zeros are not significant: 0.0001234567891 still has its full ten digits,
            // counted from the 1.
            if (c != '0' || significant > 0) ++significant;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
        ++i;
    }
    // A tenth significant digit may be followed by the decimal point of an integer-valued number.
    if (i < text.size() && text[i] == '.' && !seenPoint) ++i;
    if (!anyDigit) return 0;
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E') &&
        (text[i + 1] == '+' || text[i + 1] == '-')) {
        std::size_t j = i + 2;
        int digits = 0;
        // Two digits are taken first. In "1.234567891e-051.5" the exponent ends at 05: the 1 after
        // it is followed by a point, not a blank, and so starts the next number.
        while (j < text.size() && IsDigit(text[j]) && digits < kExponentDigits) {
            ++j;
            ++digits;
        }
        // Three exponent digits only when nothing but a blank or the line end follows them.
        if (j < text.size() && IsDigit(text[j]) && (j + 1 == text.size() || text[j + 1] == ' ')) ++j;
        if (digits > 0) i = j;
    }
    return i - at;
}

}  // namespace

std::vector<double> ParseGeneralNumbers(std::string_view text) {
    std::vector<double> values;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r') {
            ++at;
            continue;
        }
        const std::size_t length = NumberLength(text, at);
        if (length == 0) break;
        const std::string token(text.substr(at, length));
        if (token.find("nan") != std::string::npos) {
            values.push_back(std::numeric_limits<double>::quiet_NaN());
        } else {
            values.push_back(std::strtod(token.c_str(), nullptr));
        }
        at += length;
    }
    return values;
}

std::vector<double> ParseBlankSeparatedNumbers(std::string_view text) {
    std::vector<double> values;
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    const char* cursor = copy.c_str();
    while (*cursor != '\0') {
        char* end = nullptr;
        const double value = std::strtod(cursor, &end);
        // Nothing was converted, as at trailing blanks; without this stop the cursor would stay
        // put and the loop would not end.
        if (end == cursor) break;
        values.push_back(value);
        cursor = end;
    }
    return values;
}

}  // namespace gyracal::cli
