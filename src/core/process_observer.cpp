/*
 * Builds on the standard-output observer by adding hooks that store each progress, result and
 * stage value in the process-wide run status.
 */
#include "core/process_observer.h"

#include "core/run_status.h"
#include "core/standard_output_sink.h"

namespace gyracal {

RunObserver ProcessWideObserver() {
    RunObserver observer = StandardOutputObserver();
    observer.onProgress = [](float fraction) { SetRunProgress(fraction); };
    observer.onResult = [](int code) { SetRunResult(static_cast<TROVA_CALIB_RESULT>(code)); };
    observer.onStage = [](int percent) { SetBasicRunStage(percent); };
    observer.progressSource = [] { return GetRunProgress(); };
    return observer;
}

RunObserver& DefaultProcessObserver() {
    // Made on the thread's first call and then reused, so its stored progress, result and any stop
    // carry over to later uses on that thread.
    thread_local RunObserver observer = ProcessWideObserver();
    return observer;
}

}  // namespace gyracal
