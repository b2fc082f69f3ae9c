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
    if (!calibration.outputs.folder.empty()) return calibration.outputs.folder;
    const void* terminator = std::memchr(calibration.inputPath, '\0', kInputPathCapacity);
    const std::size_t length =
        terminator != nullptr
            ? static_cast<std::size_t>(static_cast<const char*>(terminator) - calibration.inputPath)
            : static_cast<std::size_t>(kInputPathCapacity);
    return platform::DirectoryPart(std::string(calibration.inputPath, length));
}

void WriteBasicReport(GyraCalibration& calibration, std::uint32_t elapsedMs) {
    const std::string directory = ReportDirectory(calibration);
    platform::EnsureDirectory(directory);
    BasicOutputs& outputs = calibration.outputs;

    const std::string reportPath = platform::JoinPath(directory, reports::kBasicReportFileName);
    const std::string summaryPath = platform::JoinPath(directory, reports::kSummaryFileName);
    std::ofstream report;
    if (outputs.Wants(kBasicReportFile)) report.open(reportPath, std::ios::out | std::ios::trunc);
    const bool haveReport = report.is_open();
    std::ofstream summary;
    const bool haveSummary =
        outputs.Wants(kSummaryTableFile) && reports::OpenSummaryTable(summaryPath, summary);

    // Writes to a report that could not be opened go nowhere; the run's outcome does not depend on it.
    reports::WriteElapsedTimeLine(report, elapsedMs);
    if (haveSummary) reports::WriteSummaryRotationColumns(summary, calibration);
    reports::WriteReportBody(report, calibration);
    if (haveReport) {
        report.close();
        outputs.Record(kBasicReportFile, reportPath, !report.fail());
    }

    if (haveSummary) {
        reports::WriteSummaryTranslationColumns(summary, calibration);
        summary.close();
        outputs.Record(kSummaryTableFile, summaryPath, !summary.fail());
    }
}

}  // namespace gyracal
