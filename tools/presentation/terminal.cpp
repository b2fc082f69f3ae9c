#include "presentation/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace gyracal::cli {

namespace {

std::atomic<bool> resized{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void RecordResize(int) { resized.store(true, std::memory_order_relaxed); }

}  // namespace

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    // A terminal that does not tell its size (some emulators, `script`): what the shell says.
    if (const char* columns = std::getenv("COLUMNS")) {
        const int value = std::atoi(columns);
        if (value > 0) return value;
    }
    return 0;
}

void WatchTerminalResize() {
    struct sigaction action {};
    action.sa_handler = RecordResize;
    sigemptyset(&action.sa_mask);
    // A resize must not cut a read or a write short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

bool ResizedSinceLastAsked() { return resized.exchange(false, std::memory_order_relaxed); }

}  // namespace gyracal::cli
