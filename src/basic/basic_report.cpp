/*
 * Writes the text report of a basic run and adds the run's row to the summary table, both in the
 * directory ReportDirectory picks. WriteBasicReport opens the wanted outputs first, then fills
 * them in a fixed order, and records each file it could open together with whether it was
 * completed. A file that is unwanted or fails to open does not stop the other.
 */
#include "basic/basic_report.h"

#include <cstring>
#include <fstream>
#include <optional>

#include "basic/GyraCalibration.h"
#include "platform/platform.h"
#include "basic/basic_report_lines.h"
#include "core/report_format.h"
#include "basic/summary_table.h"
#include "core/file_writer.h"

namespace gyracal {

namespace {

std::string OrFolderOfBareName(std::string directory) {
    return directory.empty() ? platform::FolderOfBareName() : directory;
}

}  // namespace

std::string ReportDirectory(const GyraCalibration& calibration) {
    if (!calibration.outputs.folder.empty()) return calibration.outputs.folder;
    // The search is bounded by the field's capacity, so a field with no terminator is taken at
    // full length instead of being read past its end.
    const void* terminator = std::memchr(calibration.inputPath, '\0', kInputPathCapacity);
    const std::size_t length =
        terminator != nullptr
            ? static_cast<std::size_t>(static_cast<const char*>(terminator) - calibration.inputPath)
            : static_cast<std::size_t>(kInputPathCapacity);
    // A path longer than the stored field: its own folder, not the one its first 2047 characters
    // happen to end in.
    const std::string& full = calibration.fullInputPath;
    // The full path is used only when the field is filled to its last usable character and the
    // full path begins with the same text; otherwise the stored field decides. A path of 2100
    // characters, stored as its first 2047, takes this branch.
    if (length == static_cast<std::size_t>(kInputPathCapacity - 1) && full.size() > length &&
        full.compare(0, length, calibration.inputPath, length) == 0) {
        return OrFolderOfBareName(platform::DirectoryPart(full));
    }
    return OrFolderOfBareName(platform::DirectoryPart(std::string(calibration.inputPath, length)));
}

void WriteBasicReport(GyraCalibration& calibration, std::uint32_t elapsedMs) {
    const std::string directory = ReportDirectory(calibration);
    platform::EnsureDirectory(directory);
    BasicOutputs& outputs = calibration.outputs;

    const std::string reportPath = platform::JoinPath(directory, reports::kBasicReportFileName);
    const std::string summaryPath = platform::JoinPath(directory, reports::kSummaryFileName);
    std::optional<FileWriter> report;
    if (outputs.Wants(kBasicReportFile)) report.emplace(reportPath, outputs.safely);
    // Writes to a report that could not be opened go nowhere; the run's outcome does not depend on it.
    std::ofstream nowhere;
    // The stream behind nowhere is never opened, so output to it just fails quietly and the
    // writing code below needs no checks.
    std::ostream& reportOut = report && report->is_open() ? static_cast<std::ostream&>(report->stream()) : nowhere;

    std::optional<FileWriter> safeSummary;
    std::ofstream summaryInPlace;
    std::ostream* summary = nullptr;
    if (outputs.Wants(kSummaryTableFile)) {
        if (outputs.safely) {
            safeSummary.emplace(summaryPath, true, FileWriter::Mode::Append);
            if (safeSummary->is_open()) {
                summary = &safeSummary->stream();
                // In append mode the header belongs to a new file only; a table that already
                // existed gets just the row.
                if (!safeSummary->existed()) reports::WriteSummaryHeader(*summary);
            }
        } else if (reports::OpenSummaryTable(summaryPath, summaryInPlace)) {
            summary = &summaryInPlace;
        }
    }

    reports::WriteElapsedTimeLine(reportOut, elapsedMs);
    // The summary row is written in two halves, rotation columns here and translation columns
    // below, and their order makes up the row.
    if (summary != nullptr) reports::WriteSummaryRotationColumns(*summary, calibration);
    reports::WriteReportBody(reportOut, calibration);
    if (report && report->is_open()) outputs.Record(kBasicReportFile, reportPath, report->Commit());

    if (summary != nullptr) {
        reports::WriteSummaryTranslationColumns(*summary, calibration);
        bool complete = false;
        if (safeSummary) {
            complete = safeSummary->Commit();
        } else {
            // Closing flushes what is still buffered, so a write that fails this late shows in
            // fail() and the file is recorded as incomplete.
            summaryInPlace.close();
            complete = !summaryInPlace.fail();
        }
        outputs.Record(kSummaryTableFile, summaryPath, complete);
    }
}

}  // namespace gyracal
