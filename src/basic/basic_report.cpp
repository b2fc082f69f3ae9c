#include "basic/basic_report.h"

#include <cstring>
#include <fstream>

#include "basic/GyraCalibration.h"
#include "platform/platform.h"
#include "basic/basic_report_lines.h"
#include "core/report_format.h"
#include "basic/summary_table.h"

namespace gyracal {

std::string ReportDirectory(const GyraCalibration& calibration) {
    const void* terminator = std::memchr(calibration.inputPath, '\0', kInputPathCapacity);
    const std::size_t length =
        terminator != nullptr
            ? static_cast<std::size_t>(static_cast<const char*>(terminator) - calibration.inputPath)
            : static_cast<std::size_t>(kInputPathCapacity);
    return platform::DirectoryPart(std::string(calibration.inputPath, length));
}

void WriteBasicReport(const GyraCalibration& calibration, std::uint32_t elapsedMs) {
    const std::string directory = ReportDirectory(calibration);
    platform::EnsureDirectory(directory);

    std::ofstream report(platform::JoinPath(directory, reports::kBasicReportFileName),
                         std::ios::out | std::ios::trunc);
    std::ofstream summary;
    const bool haveSummary = reports::OpenSummaryTable(platform::JoinPath(directory, reports::kSummaryFileName), summary);

    // Writes to a report that could not be opened go nowhere; the run's outcome does not depend on it.
    reports::WriteElapsedTimeLine(report, elapsedMs);
    if (haveSummary) reports::WriteSummaryRotationColumns(summary, calibration);
    reports::WriteReportBody(report, calibration);
    report.close();

    if (haveSummary) {
        reports::WriteSummaryTranslationColumns(summary, calibration);
        summary.close();
    }
}

}  // namespace gyracal
