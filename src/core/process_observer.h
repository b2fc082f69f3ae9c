#ifndef GYRACAL_CORE_PROCESS_OBSERVER_H
#define GYRACAL_CORE_PROCESS_OBSERVER_H

#include "core/run_observer.h"

namespace gyracal {

// A fresh observer for a run of the exported functions: progress text to standard output, the
// error box, and every progress, result and stage change copied into the process-wide run status
// (core/run_status.h) at once, so that a host polling from another thread sees each value as the
// run sets it. Every addition to the progress reads the process-wide value first, so that one
// reset by fnGyraCalibResult during a run restarts from 0.
RunObserver ProcessWideObserver();

// The one a calibration object uses when it was made without an observer of its own (the
// object's four-argument constructor); one per thread.
RunObserver& DefaultProcessObserver();

}  // namespace gyracal

#endif
