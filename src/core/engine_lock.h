#ifndef GYRACAL_CORE_ENGINE_LOCK_H
#define GYRACAL_CORE_ENGINE_LOCK_H

// One lock for every run of the library. The matrix library keeps a process-wide trace of the
// functions it is in (for its exception messages), and the plane-data counter and run status are
// process-wide too, so two runs at once would corrupt one another: each run holds this lock from
// start to end. Recursive, so that an exported function that holds it may run the engine, which
// takes it again.

#include <mutex>

#include "core/run_observer.h"

namespace gyracal {

std::recursive_mutex& EngineMutex();

inline std::unique_lock<std::recursive_mutex> LockEngine() { return std::unique_lock<std::recursive_mutex>(EngineMutex()); }

// The lock, waited for while asking `stopped` (may be null) every few milliseconds: a run queued
// behind another can still be stopped. An empty lock (not owned) when it was stopped first.
std::unique_lock<std::recursive_mutex> LockEngineUnlessStopped(RunObserver& observer);

}  // namespace gyracal

#endif
