#ifndef GYRACAL_TOOLS_TEXT_CURSOR_H
#define GYRACAL_TOOLS_TEXT_CURSOR_H

#include <cstddef>
#include <string>
#include <vector>

namespace gyracal::cli {

// Walks a whole text file the way the library's stream extraction does (C locale): whitespace is
// skipped before every item, a number is the longest run of characters that can belong to one,
// and the position of every item is known as a line and column for messages.
class TextCursor {
public:
    explicit TextCursor(std::string text);

    void SkipWhitespace();
    bool AtEnd();  // after skipping whitespace

    // The next run of non-whitespace characters; empty at the end of the text.
    std::string ReadToken();

    enum class NumberStatus { Ok, Missing, Malformed, OutOfRange };
    // A decimal number: [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
    NumberStatus ReadDouble(double* value);
    // [sign] digits, in the range of int.
    NumberStatus ReadInt(int* value);

    std::size_t offset() const { return offset_; }
    // 1-based line and column of `offset`.
    int LineOf(std::size_t offset) const;
    int ColumnOf(std::size_t offset) const;
    std::string Where(std::size_t offset) const;  // "line L, column C"
    // The characters at `offset` up to the next whitespace, shortened for a message.
    std::string TextAt(std::size_t offset) const;

private:
    std::string text_;
    std::size_t offset_ = 0;
    std::vector<std::size_t> lineStarts_;
};

}  // namespace gyracal::cli

#endif
