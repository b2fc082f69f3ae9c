#ifndef GYRACAL_MULTIFILE_MULTIFILE_DRIVER_H
#define GYRACAL_MULTIFILE_MULTIFILE_DRIVER_H

#include "gyracal/gyracal.h"

namespace gyracal {

// One multi-file calibration from start to end. True when the run went through to the report,
// whatever its grade; false when it stopped early. `files` and `matrix` are non-null.
bool RunMultiFileCalibration(data_file_description* files, int count, double* matrix, double* tolerances);

}  // namespace gyracal

#endif
