#ifndef GYRACAL_CORE_STANDARD_OUTPUT_SINK_H
#define GYRACAL_CORE_STANDARD_OUTPUT_SINK_H

#include "core/run_observer.h"
#include "gyracal/run_common.h"

namespace gyracal {

// The exported functions' sink: progress text to standard output, flushed at once so that a host
// reading the pipe sees each line as it comes, and alerts as the system's error box.
MessageSink StandardOutputSink();

// An observer that speaks as the exported functions do: the formatted-print lines (RunObserver::
// Printf) through the C library's standard output, the other lines through the standard output
// stream, each flushed at once; alerts as the error box.
RunObserver StandardOutputObserver();

}  // namespace gyracal

#endif
