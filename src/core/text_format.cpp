/*
 * Formats text in two passes, one to measure and one to write; the variadic functions wrap
 * FormatTextV.
 */
#include "core/text_format.h"

#include <cstdio>

namespace gyracal {

std::string FormatTextV(const char* format, va_list arguments) {
    va_list again;
    // The first pass uses up `arguments`, so the second needs a copy taken beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text;
    // A formatting error (negative length) gives an empty string, as empty output does.
    if (length > 0) {
        // The extra character is for vsnprintf's terminating null, cut off again below.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatTextV(format, arguments);
    va_end(arguments);
    return text;
}

void AppendFormatted(std::string& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    out += FormatTextV(format, arguments);
    va_end(arguments);
}

}  // namespace gyracal
