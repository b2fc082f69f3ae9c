// Placeholder until the multi-file driver lands.
#include "multifile/multifile_driver.h"

namespace gyracal {

bool RunMultiFileCalibration(data_file_description*, int, double*, double*) { return false; }

}  // namespace gyracal
