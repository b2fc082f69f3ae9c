#ifndef GYRACAL_MULTIFILE_MULTIFILE_WARNINGS_H
#define GYRACAL_MULTIFILE_MULTIFILE_WARNINGS_H

#include "gyracal/multifile.h"

namespace gyracal {

// Appends to run.warnings what the run's own figures say about its input, file by file: a pair
// that could not be opened, a cut-off scan file, a plane file that stopped being numbers or gives
// no plane, a file that gives no angle residual or no spread, a spread far above the other files'.
// Reads only the fields the driver has filled so far, so it serves runs that stopped early too.
void AddMultiFileWarnings(MultiFileRun& run);

}  // namespace gyracal

#endif
