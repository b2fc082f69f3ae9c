#ifndef GYRACAL_CORE_TEXT_FORMAT_H
#define GYRACAL_CORE_TEXT_FORMAT_H

// printf-style text at its full length: messages name paths and quote the readers' findings, which
// no fixed buffer is sure to hold.

#include <cstdarg>
#include <string>

#include "core/printf_format.h"

namespace gyracal {

std::string FormatTextV(const char* format, va_list arguments);
GYRACAL_PRINTF_FORMAT(1, 2) std::string FormatText(const char* format, ...);
// The same, added to the end of `out`.
GYRACAL_PRINTF_FORMAT(2, 3) void AppendFormatted(std::string& out, const char* format, ...);

}  // namespace gyracal

#endif
