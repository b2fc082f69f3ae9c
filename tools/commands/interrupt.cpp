/*
 * Holds one process-wide stop status: the handler passed to the os layer stores an exit status
 * into it, and running code polls it, with zero meaning no stop, until ForgetInterrupt sets it
 * back.
 */
#include "commands/interrupt.h"

#include <atomic>

#include "platform/os.h"

namespace gyracal::cli {

namespace {

// Lock-free, so that a signal handler may store into it.
std::atomic<int> stopStatus{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop handler needs a lock-free flag");

void RecordStop(int exitStatus) { stopStatus.store(exitStatus, std::memory_order_relaxed); }

}  // namespace

void InstallInterruptHandlers() { os::InstallStopHandler(RecordStop); }

bool Interrupted() { return stopStatus.load(std::memory_order_relaxed) != 0; }

int InterruptExitStatus() { return stopStatus.load(std::memory_order_relaxed); }

void ForgetInterrupt() { stopStatus.store(0, std::memory_order_relaxed); }

}  // namespace gyracal::cli
