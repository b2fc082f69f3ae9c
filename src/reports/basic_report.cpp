// Placeholder until the basic report lands.
#include "reports/basic_report.h"

#include "measurement/GyraCalibration.h"

namespace gyracal {

std::string ReportDirectory(const GyraCalibration&) { return std::string(); }
void WriteBasicReport(const GyraCalibration&, std::uint32_t) {}

}  // namespace gyracal
