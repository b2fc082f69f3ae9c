#ifndef GYRACAL_MULTIFILE_FINAL_REPORT_H
#define GYRACAL_MULTIFILE_FINAL_REPORT_H

#include <string>
#include <vector>

#include "gyracal/gyracal.h"

namespace gyracal {

// Each triple is (mean distance residual mm, mean angle residual degrees, distance spread mm), as
// the evaluations produce it; a triple shorter than three prints the missing figures as not a
// number. `matrix` is the refined transformation, 16 doubles row-major.

// The folder the report goes to: the directory of files[0].scanFileName (up to and including its
// last separator, the name read as at most its 2048-byte field), or the default report folder in
// the working directory when the name has no directory or `files` is null. `isDefault` tells which.
std::string FinalReportFolder(const data_file_description* files, bool& isDefault);

// The report text, given the working directory it names.
std::string FormatFinalReport(const std::string& workingDirectory, const std::vector<double>& initialRaw,
                              const std::vector<double>& initialKept, const double* matrix,
                              const std::vector<double>& finalRaw, const std::vector<double>& finalKept);

// Writes "TrovaInfiledCalibration_Report_Final.txt" into FinalReportFolder (creating the default
// folder when missing), replacing an earlier report. A report that cannot be written is skipped
// without a message; the result tells whether it was written completely.
bool WriteFinalReport(const std::vector<double>& initialRaw, const std::vector<double>& initialKept,
                      const data_file_description* files, const double* matrix,
                      const std::vector<double>& finalRaw, const std::vector<double>& finalKept);

}  // namespace gyracal

#endif
