/*
 * Reads words and numbers from a text held whole in memory, moving one offset forward. Each read
 * skips whitespace first, so after a failed number the offset stands at the start of the offending
 * item, ready for a message. Line starts are collected once at construction, so a position becomes
 * a line and column by search, without rescanning the text.
 */
#include "text_cursor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace gyracal::cli {
namespace {

constexpr std::size_t kQuotedTextLimit = 24;

// The cast is needed because std::isspace is undefined for negative values, which bytes above 127
// have where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

TextCursor::TextCursor(std::string text) : text_(std::move(text)) {
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < text_.size(); ++i)
        if (text_[i] == '\n') lineStarts_.push_back(i + 1);
}

void TextCursor::SkipWhitespace() {
    while (offset_ < text_.size() && IsSpace(text_[offset_])) ++offset_;
}

bool TextCursor::AtEnd() {
    SkipWhitespace();
    return offset_ >= text_.size();
}

std::string TextCursor::ReadToken() {
    SkipWhitespace();
    const std::size_t start = offset_;
    while (offset_ < text_.size() && !IsSpace(text_[offset_])) ++offset_;
    return text_.substr(start, offset_ - start);
}

// Finds the number's extent by hand and gives strtod only that piece, so hex, inf and nan are not
// recognised: "0x10" reads as 0 and stops at the x.
TextCursor::NumberStatus TextCursor::ReadDouble(double* value) {
    SkipWhitespace();
    if (offset_ >= text_.size()) return NumberStatus::Missing;
    std::size_t i = offset_;
    if (text_[i] == '+' || text_[i] == '-') ++i;
    int mantissaDigits = 0;
    while (i < text_.size() && IsDigit(text_[i])) ++i, ++mantissaDigits;
    if (i < text_.size() && text_[i] == '.') {
        ++i;
        while (i < text_.size() && IsDigit(text_[i])) ++i, ++mantissaDigits;
    }
    bool exponentOk = true;
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
        ++i;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
        int exponentDigits = 0;
        while (i < text_.size() && IsDigit(text_[i])) ++i, ++exponentDigits;
        // "2e+" is malformed as a whole, not read as 2 with the rest left over.
        exponentOk = exponentDigits > 0;
    }
    if (mantissaDigits == 0 || !exponentOk) return NumberStatus::Malformed;
    const std::string token = text_.substr(offset_, i - offset_);
    errno = 0;
    const double parsed = std::strtod(token.c_str(), nullptr);
    // ERANGE can also mean underflow, so the finite test rejects 1e400 but accepts 1e-400 as zero
    // or a tiny value.
    if (errno == ERANGE && !std::isfinite(parsed)) return NumberStatus::OutOfRange;
    *value = parsed;
    offset_ = i;
    return NumberStatus::Ok;
}

TextCursor::NumberStatus TextCursor::ReadInt(int* value) {
    SkipWhitespace();
    if (offset_ >= text_.size()) return NumberStatus::Missing;
    std::size_t i = offset_;
    if (text_[i] == '+' || text_[i] == '-') ++i;
    const std::size_t digitsStart = i;
    while (i < text_.size() && IsDigit(text_[i])) ++i;
    if (i == digitsStart) return NumberStatus::Malformed;
    const std::string token = text_.substr(offset_, i - offset_);
    errno = 0;
    const long parsed = std::strtol(token.c_str(), nullptr, 10);
    // Both tests are needed: 3000000000 fits a 64-bit long without ERANGE, while a 32-bit long
    // reports it through errno.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return NumberStatus::OutOfRange;
    *value = static_cast<int>(parsed);
    offset_ = i;
    return NumberStatus::Ok;
}

int TextCursor::LineOf(std::size_t offset) const {
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return static_cast<int>(it - lineStarts_.begin());
}

int TextCursor::ColumnOf(std::size_t offset) const {
    const int line = LineOf(offset);
    return static_cast<int>(offset - lineStarts_[static_cast<std::size_t>(line - 1)]) + 1;
}

std::string TextCursor::Where(std::size_t offset) const {
    return fmt::format("line {}, column {}", LineOf(offset), ColumnOf(offset));
}

std::string TextCursor::TextAt(std::size_t offset) const {
    std::size_t end = offset;
    while (end < text_.size() && !IsSpace(text_[end])) ++end;
    std::string word = text_.substr(offset, end - offset);
    if (word.size() > kQuotedTextLimit) word = word.substr(0, kQuotedTextLimit) + "...";
    return word;
}

}  // namespace gyracal::cli
