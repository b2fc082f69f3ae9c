#ifndef GYRACAL_TESTS_RELIABILITY_RELIABILITY_FIXTURE_H
#define GYRACAL_TESTS_RELIABILITY_RELIABILITY_FIXTURE_H

// Inputs and observations shared by the malformed-input table, the fault tests and the polling
// tests: generated measurement files to break, and the files a run leaves.

#include <string>
#include <vector>

#include "gyracal/gyracal.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::reliability {

// The files a graded basic run writes: two in the working directory, two beside the input file.
constexpr const char* kCalibratedData = "Gyra_Calibrated_Data.txt";
constexpr const char* kErrorOutput = "GyraCalibration_Error_Output.txt";
constexpr const char* kBasicReportName = "TrovaInfiledCalibration_Report_Basic.txt";
constexpr const char* kSummaryName = "GyraCalibration_Summery.txt";
constexpr const char* kFinalReportName = "TrovaInfiledCalibration_Report_Final.txt";

// A realistic measurement input file of `samples` samples ("Lines", "Endpt", "Plane" each) that a
// basic run accepts with a new matrix.
std::string BasicInputText(int samples);

// Small multi-file data in the folder "data" of the working directory: `files` pairs, each with
// enough kept samples for an angle residual, and a starting matrix near the truth.
simulation::GeneratedMultiFileData MultiFileData(int files = 3);

// Runs the basic calibration with standard output captured. `result` is filled with a marker first.
bool RunBasic(const char* inputPath, int currentMatrixNumber, double* result);
// The same for the multi-file calibration.
bool RunMultiFile(data_file_description* files, int count, double* matrix, double* tolerances);

// The marker RunBasic leaves in the caller's matrix, and whether it is still there.
constexpr double kUntouched = -4242.25;
bool Untouched(const double* matrix);

// Lines of a text file (0 when it cannot be read).
int LineCount(const std::string& path);
// The plane-data file the last basic intake wrote.
std::string LastPlaneDataFile();

}  // namespace gyracal::reliability

#endif
