#ifndef GYRACAL_MULTIFILE_MULTIFILE_DRIVER_CONSTANTS_H
#define GYRACAL_MULTIFILE_MULTIFILE_DRIVER_CONSTANTS_H

// Fixed settings of the multi-file run driver and its final report.

namespace gyracal::multifile {

// Grading of the refined transformation over the kept samples; both limits are strict.
constexpr double kAcceptedMeanDistanceMm = 0.1;
constexpr double kAcceptedMeanAngleDegrees = 0.05;

// The run progress at the driver's fixed points (fractions of the whole run).
constexpr float kProgressBeforeFirstPass = 0.0f;
constexpr float kProgressBeforeSecondPass = 0.5f;
constexpr float kProgressDone = 1.0f;


// Number of elements of a 4×4 transformation crossing the library boundary, row-major.
constexpr int kMatrixSize = 4;
constexpr int kMatrixElements = kMatrixSize * kMatrixSize;

constexpr const char* kWrongDimensionMessage = "wrong demension!";
constexpr const char* kEvaluationFailedMessage = " wrong matrix size or no input data!\n";
constexpr const char* kErrorCaption = "Error";

// Where the final report goes when the first scan file names no directory: this folder in the
// working directory, created when missing.
constexpr const char* kDefaultReportFolder = "TrovaInfiledReport";
constexpr const char* kFinalReportFileName = "TrovaInfiledCalibration_Report_Final.txt";

}  // namespace gyracal::multifile

#endif
