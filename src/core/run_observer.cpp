#include "core/run_observer.h"

#include <cstdio>
#include <string>

namespace gyracal {

void RunObserver::Printf(const char* format, ...) const {
    if (!sink_) return;
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        va_end(again);
        Host([&] { sink_(MessageKind::Line, std::string_view(buffer, static_cast<std::size_t>(length))); });
        return;
    }
    // Wider than the buffer (a %f of a huge number): format again at its full length.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<std::size_t>(length));
    Host([&] { sink_(MessageKind::Line, text); });
}

RunObserver& SilentObserver() {
    // Thread-local, so that the progress and stage it is given by one thread's call never race
    // with another's; nobody reads them.
    thread_local RunObserver silent;
    return silent;
}

}  // namespace gyracal
