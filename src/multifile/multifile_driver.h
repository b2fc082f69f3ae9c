#ifndef GYRACAL_MULTIFILE_MULTIFILE_DRIVER_H
#define GYRACAL_MULTIFILE_MULTIFILE_DRIVER_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/run_observer.h"
#include "gyracal/multifile.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// One multi-file calibration as the driver takes it: the options of a run once its start is known.
struct MultiFileJob {
    // Read in order up to the first pair that cannot be opened.
    std::vector<FilePair> files;
    Matrix4 start = IdentityMatrix();
    // A file whose spread under the start is strictly above it stops the run with Failed; any
    // value is taken as it is (not a number lets every file pass).
    std::optional<double> toleranceMm;
    // Compute the per-file spreads also without a tolerance.
    bool fileSpreads = false;
    // Where the final report goes (created when missing); empty: beside the first scan file.
    std::string outputFolder;
    unsigned writeFiles = kAllFiles;
    // Write the report under a temporary name and rename it into place once complete.
    bool replaceSafely = false;
    // Threads of the model evaluations (0: the hardware's), at most one per file read; the run's
    // outcome does not depend on it.
    int threads = 0;
    // The reflector radius (mm), the records left out and the grading's limits.
    double planeDistanceMm = kExpectedPlaneDistance;
    std::vector<RecordExclusion> excludedRecords;
    MultiFileLimits limits;
    // Called once the refined matrix has been evaluated and graded and the report written, before
    // the context is destroyed, so that a later step can work on the same intake. Not called when
    // the run stopped early.
    std::function<void(const MultiFileCalibration&)> afterEvaluation;
};

// One multi-file calibration from start to end, filling `run` (reset first) as it goes. Its
// progress lines, error box, progress fraction and result code go to `observer` at the points and
// in the order the exported function has always shown them. Exceptions of the matrix library and
// allocation failures pass through; the context is released on the way and `run` holds what was
// known by then (`refined` tells whether the matrix was).
void RunMultiFileCalibration(const MultiFileJob& job, RunObserver& observer, MultiFileRun& run);

}  // namespace gyracal

#endif
