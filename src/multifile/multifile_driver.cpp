#include "multifile/multifile_driver.h"

#include <cstdio>
#include <memory>
#include <string>

#include <newmat/newmat.h>

#include "core/run_status.h"
#include "multifile/levenberg_marquardt.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/data_files.h"
#include "multifile/evaluation.h"
#include "multifile/final_report.h"
#include "multifile/multifile_driver_constants.h"
#include "multifile/rotation_conversions.h"
#include "platform/platform.h"

namespace gyracal {

namespace {

using multifile::kMatrixElements;
using multifile::kMatrixSize;

// Figure `index` of an evaluation triple; a triple that was never filled grades as a failure.
bool Below(const std::vector<double>& triple, std::size_t index, double limit) {
    return index < triple.size() && triple[index] < limit;
}

}  // namespace

bool RunMultiFileCalibration(data_file_description* files, int count, double* matrix, double* tolerances) {
    return RunMultiFileCalibration(files, count, matrix, tolerances, nullptr);
}

bool RunMultiFileCalibration(data_file_description* files, int count, double* matrix, double* tolerances,
                             MultiFileRunDiagnostics* diagnostics) {
    MultiFileRunDiagnostics local;
    MultiFileRunDiagnostics& seen = diagnostics != nullptr ? *diagnostics : local;
    seen = MultiFileRunDiagnostics{};

    // On the heap and owned here, so that an exception from the matrix library releases it too.
    const auto context = std::make_unique<MultiFileCalibration>();

    NEWMAT::Matrix startMatrix(kMatrixSize, kMatrixSize);
    startMatrix << matrix;
    if (!SetParametersFromMatrix(*context, startMatrix)) std::printf("%s\n", multifile::kWrongDimensionMessage);

    if (!ReadDataFiles(*context, std::string(), files, count)) return false;

    if (tolerances != nullptr) {
        const double tolerance = tolerances[0];
        (void)EvaluateFileSpread(*context, startMatrix, seen.fileSpreads);
        bool rejected = false;
        // Every spread is handed back, also after the first one out of tolerance.
        for (std::size_t i = 0; static_cast<long long>(i) < count && i < seen.fileSpreads.size(); ++i) {
            tolerances[i] = seen.fileSpreads[i];
            if (seen.fileSpreads[i] > tolerance) rejected = true;
        }
        if (rejected) {
            SetRunProgress(multifile::kProgressDone);
            SetRunResult(TROVA_CALIB_FAILED);
            return false;
        }
    }

    if (!EvaluateTransform(*context, startMatrix, false, seen.initialRaw)) {
        platform::ShowErrorMessage(multifile::kEvaluationFailedMessage, multifile::kErrorCaption);
    }
    if (!EvaluateTransform(*context, startMatrix, true, seen.initialKept)) {
        platform::ShowErrorMessage(multifile::kEvaluationFailedMessage, multifile::kErrorCaption);
    }

    SetRunProgress(multifile::kProgressBeforeFirstPass);
    (void)RefineParameters(*context, multifile::kFirstPassObjective, &seen.firstPass);
    SetRunProgress(multifile::kProgressBeforeSecondPass);
    (void)RefineParameters(*context, multifile::kSecondPassObjective, &seen.secondPass);
    SetRunProgress(multifile::kProgressDone);

    // The caller gets the refined matrix whatever its grade.
    const NEWMAT::Matrix finalMatrix = BuildTransform(*context);
    double refined[kMatrixElements];
    for (int r = 1; r <= kMatrixSize; ++r) {
        for (int c = 1; c <= kMatrixSize; ++c) refined[kMatrixSize * (r - 1) + (c - 1)] = finalMatrix(r, c);
    }
    for (int i = 0; i < kMatrixElements; ++i) matrix[i] = refined[i];

    (void)EvaluateTransform(*context, finalMatrix, false, seen.finalRaw);
    (void)EvaluateTransform(*context, finalMatrix, true, seen.finalKept);

    // Not-a-number figures compare false and so grade as a failure.
    const bool accepted = Below(seen.finalKept, 0, multifile::kAcceptedMeanDistanceMm) &&
                          Below(seen.finalKept, 1, multifile::kAcceptedMeanAngleDegrees);
    SetRunResult(accepted ? TROVA_CALIB_NEW_MATRIX_OK : TROVA_CALIB_FAILED);

    seen.reportWritten =
        WriteFinalReport(seen.initialRaw, seen.initialKept, files, matrix, seen.finalRaw, seen.finalKept);
    return true;
}

}  // namespace gyracal
