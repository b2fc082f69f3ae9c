#ifndef GYRACAL_REPORTS_BASIC_REPORT_H
#define GYRACAL_REPORTS_BASIC_REPORT_H

#include <cstdint>
#include <string>

class GyraCalibration;

namespace gyracal {

// The directory the basic report and the summary table go to: the run's output folder when it has
// one, else the input path up to and including its last separator, or empty (the working directory).
std::string ReportDirectory(const GyraCalibration& calibration);

// Writes "TrovaInfiledCalibration_Report_Basic.txt" (replacing it) and appends the run's row to
// "GyraCalibration_Summery.txt" in the report directory. Best effort: a file that cannot be opened
// is skipped. The files written are recorded in the object's outputs.
void WriteBasicReport(GyraCalibration& calibration, std::uint32_t elapsedMs);

}  // namespace gyracal

#endif
