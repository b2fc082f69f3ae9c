/*
 * Makes one exported multi-file call on private copies of the start matrix and tolerances, then
 * gathers everything the call left behind.
 */
#include "support/exported_multifile_call.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/run_status.h"

namespace gyracal::testing {

ExportedMultiFileCall CallExported(std::vector<data_file_description>& files, int count, const double* start,
                                   std::vector<double> tolerances) {
    ExportedMultiFileCall call;
    std::copy(start, start + call.matrix.size(), call.matrix.begin());
    call.tolerances = std::move(tolerances);
    ::testing::internal::CaptureStdout();
    // An empty vector has to become nullptr explicitly, since data() on it need not be null.
    call.returned = fnGyraCalibrationPro(files.data(), count, 0, call.matrix.data(),
                                         call.tolerances.empty() ? nullptr : call.tolerances.data());
    call.output = ::testing::internal::GetCapturedStdout();
    // The code and progress are read straight after the call, before another run can replace them.
    call.result = GetRunResult();
    call.progress = fnGyraCalibProgress();
    return call;
}

}  // namespace gyracal::testing
