/*
 * Supplies a stateless sink that routes alerts to the platform's error box and other messages to
 * standard output.
 */
#include "core/standard_output_sink.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace gyracal {

MessageSink StandardOutputSink() {
    return [](MessageKind kind, std::string_view text) {
        if (kind == MessageKind::Alert) {
            platform::ShowErrorMessage(std::string(text), "Error");
            return;
        }
        // Written by length, since a string view need not end in a null character.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
}

}  // namespace gyracal
