// Runs of the per-run C interface: the options handle's engine options with the host's C callbacks
// wired in, one engine run, its value kept in the run handle. Never throws across the boundary and
// never prints (the engine prints nothing without a message sink, and shows no message box).

#include <new>
#include <string>
#include <string_view>

#include "api/run_c_handles.h"
#include "gyracal/gyracal_run_c.h"

namespace {

using gyracal::c_run::Callbacks;
using gyracal::c_run::Report;

// The host's callbacks as the engine takes them. The stop question is always asked, so that
// gyracal_run_request_stop reaches a run without a stop callback of its own.
template <typename Options>
void Wire(Options& options, const Callbacks& callbacks, const std::atomic<bool>& stop_requested) {
    if (callbacks.progress != nullptr) {
        options.progress = [callbacks](double percent) { callbacks.progress(callbacks.progress_user, percent); };
    }
    if (callbacks.messages != nullptr) {
        options.messages = [callbacks](gyracal::MessageKind kind, std::string_view text) {
            const std::string terminated(text);  // the host gets a NUL-terminated text
            callbacks.messages(callbacks.messages_user,
                               kind == gyracal::MessageKind::Alert ? GYRACAL_MESSAGE_ALERT : GYRACAL_MESSAGE_LINE,
                               terminated.c_str(), terminated.size());
        };
    }
    options.stop_requested = [callbacks, &stop_requested] {
        if (stop_requested.load()) return true;
        return callbacks.stop != nullptr && callbacks.stop(callbacks.stop_user) != 0;
    };
}

// Clears the handle's previous outcome, runs `start` and keeps what it gives. The stop request is
// dropped once the run returns, whatever it came to.
template <typename Start>
int Run(gyracal_run* run, int kind, Start start) {
    struct DropStopRequest {
        std::atomic<bool>& flag;
        ~DropStopRequest() { flag = false; }
    } drop{run->stop_requested};
    try {
        run->basic.reset();
        run->multifile.reset();
        run->brief_report.clear();
        run->full_report.clear();
        run->kind = kind;
        const std::string error = start();
        if (!error.empty()) return Report(run->error, GYRACAL_ERROR_NOT_STARTED, error.c_str());
        run->error.clear();
        return GYRACAL_OK;
    } catch (const std::bad_alloc&) {
        return Report(run->error, GYRACAL_ERROR_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
        return Report(run->error, GYRACAL_ERROR_INTERNAL, "internal error");
    }
}

}  // namespace

extern "C" {

const char* gyracal_status_name(int status) {
    switch (status) {
        case GYRACAL_OK: return "ok";
        case GYRACAL_ERROR_NULL_ARGUMENT: return "null argument";
        case GYRACAL_ERROR_INVALID_ARGUMENT: return "invalid argument";
        case GYRACAL_ERROR_NOT_STARTED: return "not started";
        case GYRACAL_ERROR_NO_RUN: return "no run";
        case GYRACAL_ERROR_INDEX: return "index out of range";
        case GYRACAL_ERROR_SIZE: return "record too small";
        case GYRACAL_ERROR_OUT_OF_MEMORY: return "out of memory";
        case GYRACAL_ERROR_INTERNAL: return "internal error";
        default: return "unknown status";
    }
}

int gyracal_interface_version(void) { return GYRACAL_INTERFACE_VERSION; }

gyracal_run* gyracal_run_create(void) { return new (std::nothrow) gyracal_run(); }

void gyracal_run_free(gyracal_run* run) { delete run; }

const char* gyracal_run_error(const gyracal_run* run) { return run == nullptr ? "null handle" : run->error.c_str(); }

int gyracal_run_basic(gyracal_run* run, const gyracal_basic_options* options) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    if (options == nullptr) return Report(run->error, GYRACAL_ERROR_NULL_ARGUMENT, "no options given");
    return Run(run, GYRACAL_RUN_BASIC, [&] {
        gyracal::BasicOptions engine = options->options;
        Wire(engine, options->callbacks, run->stop_requested);
        run->basic = gyracal::RunBasic(engine);
        run->brief_report = run->basic->BriefReport();
        run->full_report = run->basic->FullReport();
        return run->basic->error;
    });
}

int gyracal_run_multifile(gyracal_run* run, const gyracal_multifile_options* options) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    if (options == nullptr) return Report(run->error, GYRACAL_ERROR_NULL_ARGUMENT, "no options given");
    return Run(run, GYRACAL_RUN_MULTIFILE, [&] {
        gyracal::MultiFileOptions engine = options->options;
        Wire(engine, options->callbacks, run->stop_requested);
        run->multifile = gyracal::RunMultiFile(engine);
        run->brief_report = run->multifile->BriefReport();
        run->full_report = run->multifile->FullReport();
        return run->multifile->error;
    });
}

int gyracal_run_request_stop(gyracal_run* run) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    run->stop_requested = true;
    return GYRACAL_OK;
}

}  // extern "C"
