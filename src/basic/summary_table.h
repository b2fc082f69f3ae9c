#ifndef GYRACAL_REPORTS_SUMMARY_TABLE_H
#define GYRACAL_REPORTS_SUMMARY_TABLE_H

#include <fstream>
#include <ostream>
#include <string>

class GyraCalibration;

namespace gyracal::reports {

constexpr const char* kSummaryFileName = "GyraCalibration_Summery.txt";

// Opens the table at `path` for appending, creating it when missing; only a file that did not exist
// before receives the header line, so an existing one (even an empty one) is never rewritten.
// Returns false, with `out` closed, when the file can be neither created nor opened.
bool OpenSummaryTable(const std::string& path, std::ofstream& out);
// The header line alone.
void WriteSummaryHeader(std::ostream& out);

// The row is written in two halves around the report: the input path and the rotation (columns
// 1-7), then the translation and final distances with the line end (columns 8-14).
void WriteSummaryRotationColumns(std::ostream& out, const GyraCalibration& calibration);
void WriteSummaryTranslationColumns(std::ostream& out, const GyraCalibration& calibration);

}  // namespace gyracal::reports

#endif
