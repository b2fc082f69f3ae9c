#include "commands/interrupt.h"

#include <atomic>
#include <csignal>

namespace gyracal::cli {

namespace {

// Lock-free, so that the handler may store into it.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void RecordSignal(int signal) { received.store(signal, std::memory_order_relaxed); }

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    // The first signal asks for a clean stop; the handler then gives way to the default action.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return received.load(std::memory_order_relaxed) != 0; }

int InterruptExitStatus() {
    const int signal = received.load(std::memory_order_relaxed);
    return signal == 0 ? 0 : 128 + signal;
}

}  // namespace gyracal::cli
