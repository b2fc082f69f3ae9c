#ifndef GYRACAL_MULTIFILE_DATA_FILES_H
#define GYRACAL_MULTIFILE_DATA_FILES_H

#include <string>

#include "gyracal/gyracal.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Reads every file pair (stopping at the first that cannot be opened), fits each plane file's plane
// and selects the kept samples. True when at least one pair was read.
bool ReadDataFiles(MultiFileCalibration& context, const std::string& folder,
                   const data_file_description* files, int count);

// Fills keptSamples from the distance residuals of the current parameters over all samples.
void SelectSamples(MultiFileCalibration& context);

}  // namespace gyracal

#endif
