#ifndef GYRACAL_REPORTS_BASIC_REPORT_LINES_H
#define GYRACAL_REPORTS_BASIC_REPORT_LINES_H

#include <cstdint>
#include <ostream>

class GyraCalibration;

namespace gyracal::reports {

constexpr const char* kBasicReportFileName = "TrovaInfiledCalibration_Report_Basic.txt";

// Report line 1: the run time in whole minutes and the remaining whole seconds.
void WriteElapsedTimeLine(std::ostream& out, std::uint32_t elapsedMs);

// Everything after line 1: the three rotation blocks, the angle statistics, the current matrix,
// the distance statistics and the two success flags.
void WriteReportBody(std::ostream& out, const GyraCalibration& calibration);

}  // namespace gyracal::reports

#endif
