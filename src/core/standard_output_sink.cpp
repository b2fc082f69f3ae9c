/*
 * Sends a run's text to standard output by two routes, C stdio for the sink and std::cout for the
 * stream hook, and alerts to an error box.
 */
#include "core/standard_output_sink.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/platform.h"

namespace gyracal {

MessageSink StandardOutputSink() {
    return [](MessageKind kind, std::string_view text) {
        if (kind == MessageKind::Alert) {
            platform::ShowErrorMessage(std::string(text), "Error");
            return;
        }
        // Written by length, since a string_view need not end in a null character.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
}

RunObserver StandardOutputObserver() {
    RunObserver observer(StandardOutputSink());
    // Once this is set, Write bypasses the sink.
    observer.streamSink = [](std::string_view text) {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        std::cout.flush();
    };
    return observer;
}

}  // namespace gyracal
