#ifndef GYRACAL_TESTS_SUPPORT_EXPORTED_MULTIFILE_CALL_H
#define GYRACAL_TESTS_SUPPORT_EXPORTED_MULTIFILE_CALL_H

#include <string>
#include <vector>

#include "gyracal/gyracal.h"
#include "gyracal/run_common.h"

namespace gyracal::testing {

// One call of fnGyraCalibrationPro as a host makes it, and all it shows: what it printed to
// standard output, its return, the result code and progress afterwards and both buffers.
struct ExportedMultiFileCall {
    bool returned = false;
    TROVA_CALIB_RESULT result = TROVA_CALIB_NONE;
    int progress = 0;
    Matrix4 matrix{};
    std::vector<double> tolerances;  // as the call left them; empty when none were passed
    std::string output;
};

// Calls with the first `count` records, the matrix buffer holding `start` (16 values) and, when
// `tolerances` is not empty, a tolerance buffer holding them (at least `count` values).
ExportedMultiFileCall CallExported(std::vector<data_file_description>& files, int count, const double* start,
                                   std::vector<double> tolerances = {});

}  // namespace gyracal::testing

#endif
