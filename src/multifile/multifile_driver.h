#ifndef GYRACAL_MULTIFILE_MULTIFILE_DRIVER_H
#define GYRACAL_MULTIFILE_MULTIFILE_DRIVER_H

#include <vector>

#include "multifile/levenberg_marquardt.h"
#include "gyracal/gyracal.h"

namespace gyracal {

// What a multi-file run computed on its way, for tests and diagnostics. The triples are
// (mean distance mm, mean angle degrees, distance spread mm).
struct MultiFileRunDiagnostics {
    std::vector<double> fileSpreads;   // per file under the starting matrix (tolerance check only)
    std::vector<double> initialRaw;
    std::vector<double> initialKept;
    std::vector<double> finalRaw;
    std::vector<double> finalKept;
    RefinementSummary firstPass;       // rotation only
    RefinementSummary secondPass;      // all six parameters
    bool reportWritten = false;
};

// One multi-file calibration from start to end. True when the run went through to the report,
// whatever its grade; false when it stopped early. `files` and `matrix` are non-null. Exceptions of
// the matrix library and allocation failures pass through; the context is released on the way and
// `matrix` is only written once the refined matrix is known.
bool RunMultiFileCalibration(data_file_description* files, int count, double* matrix, double* tolerances);
bool RunMultiFileCalibration(data_file_description* files, int count, double* matrix, double* tolerances,
                             MultiFileRunDiagnostics* diagnostics);

}  // namespace gyracal

#endif
