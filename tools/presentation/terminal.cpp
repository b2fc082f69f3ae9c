#include "presentation/terminal.h"

#include <cstdlib>

#include "platform/os.h"

namespace gyracal::cli {

bool StandardErrorIsTerminal() { return os::StandardErrorIsAnsiTerminal(); }

int TerminalColumns() {
    if (const int columns = os::StandardErrorColumns(); columns > 0) return columns;
    // A terminal that does not tell its size (some emulators, `script`): what the shell says.
    if (const char* columns = std::getenv("COLUMNS")) {
        const int value = std::atoi(columns);
        if (value > 0) return value;
    }
    return 0;
}

void WatchTerminalResize() { os::WatchTerminalResize(); }

bool ResizedSinceLastAsked() { return os::TerminalResized(); }

}  // namespace gyracal::cli
