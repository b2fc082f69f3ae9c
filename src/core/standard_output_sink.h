#ifndef GYRACAL_CORE_STANDARD_OUTPUT_SINK_H
#define GYRACAL_CORE_STANDARD_OUTPUT_SINK_H

#include "gyracal/run_common.h"

namespace gyracal {

// The exported functions' sink: progress text to standard output, flushed at once so that a host
// reading the pipe sees each line as it comes, and alerts as the system's error box.
MessageSink StandardOutputSink();

}  // namespace gyracal

#endif
