/*
 * Builds the shared mutex on first use, which C++ makes thread-safe.
 */
#include "core/engine_lock.h"

namespace gyracal {

std::recursive_mutex& EngineMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace gyracal
