/*
 * Provides the one mutex that serialises runs, and lets a waiting run give up when its observer
 * asks.
 */
#include "core/engine_lock.h"

#include <chrono>
#include <thread>

namespace gyracal {

std::recursive_mutex& EngineMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::unique_lock<std::recursive_mutex> LockEngineUnlessStopped(RunObserver& observer) {
    std::unique_lock<std::recursive_mutex> lock(EngineMutex(), std::defer_lock);
    // Without a stop callback nothing could end the polling early, so plain blocking is enough.
    if (!observer.stopRequested) {
        lock.lock();
        return lock;
    }
    while (!lock.try_lock()) {
        if (observer.StopRequested()) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lock;
}

}  // namespace gyracal
