#ifndef GYRACAL_SRC_API_RUN_C_HANDLES_H
#define GYRACAL_SRC_API_RUN_C_HANDLES_H

// What the opaque handles of gyracal_run_c.h hold: the engine's options and run values with the
// host's callbacks and the handle's own last error. Shared by the options and the run halves of the
// interface, nothing else.

#include <atomic>
#include <optional>
#include <string>

#include "gyracal/basic.h"
#include "gyracal/gyracal_run_c.h"
#include "gyracal/multifile.h"

namespace gyracal::c_run {

// A host's callbacks as given: C function pointers and their user pointers.
struct Callbacks {
    gyracal_progress_callback progress = nullptr;
    void* progress_user = nullptr;
    gyracal_message_callback messages = nullptr;
    void* messages_user = nullptr;
    gyracal_stop_callback stop = nullptr;
    void* stop_user = nullptr;
};

// Sets `error` for a failed call and returns its status; an empty text clears it.
inline int Report(std::string& error, int status, const char* why) {
    try {
        error = why;
    } catch (...) {
        // Out of memory for the text itself: the status still says it.
    }
    return status;
}

}  // namespace gyracal::c_run

struct gyracal_basic_options {
    gyracal::BasicOptions options;
    gyracal::c_run::Callbacks callbacks;
    std::string error;
};

struct gyracal_multifile_options {
    gyracal::MultiFileOptions options;
    gyracal::c_run::Callbacks callbacks;
    std::string error;
};

struct gyracal_run {
    std::atomic<bool> stop_requested{false};
    std::string error;
    int kind = GYRACAL_RUN_NONE;
    std::optional<gyracal::BasicRun> basic;
    std::optional<gyracal::MultiFileRun> multifile;
    // Made once the run ends, so that the getters hand out pointers into the handle.
    std::string brief_report;
    std::string full_report;
};

#endif
