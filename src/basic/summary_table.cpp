/*
 * Appends one row per run to a text table of padded columns. A caller opens the table first, then
 * writes the rotation half and the translation half to the same stream. Nothing is remembered
 * between the two calls and only the second half ends the line, so a row needs both, in that
 * order. The values are those the calibration object holds at each call.
 */
#include "basic/summary_table.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "basic/GyraCalibration.h"
#include "core/report_format.h"

namespace gyracal::reports {

namespace {

// The order must match the order in which the two row halves write their values, seven columns
// each.
constexpr const char* kHeaderColumns[] = {
    "Data_File_Name  ", " Axis_X ",     " Axis_Y ",     " Axis_Z ",         " Rotation_Radian ",
    " Rotation_Angle ", "  Rotation_RMS", "  Offset_X", "  Offset_Y",     "  Offset_Z",
    "  Distance_Start", "  Difference", "  Distance_End", "  Difference"};

constexpr int kPathWidth = 30;
constexpr const char* kPathGap = "  ";
// The axis columns are narrow and keep the stream's default precision of 6.
constexpr NumberField kAxisField{5, Align::Left, 6, Sign::Negative};
constexpr int kValueWidth = 20;
// Row-major 4×4 positions of the last column in the first three rows, row × 4 + 3: row 1 gives 7.
constexpr int kTranslationIndices[] = {3, 7, 11};

bool IsNewFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Only a definite not_found counts as new. A status that cannot be determined has another
    // type, so no header lands in a file that may already hold rows.
    return status.type() == std::filesystem::file_type::not_found;
}

// The table has one row per run: a line break in the input's path would split the row, so line
// breaks are written as '?'. Every other byte of the path is written as it is.
std::string OneLinePath(std::string path) {
    for (char& c : path)
        if (c == '\n' || c == '\r') c = '?';
    return path;
}

}  // namespace

bool OpenSummaryTable(const std::string& path, std::ofstream& out) {
    // Has to be asked before the open, which creates a missing file and would make it look old.
    const bool isNew = IsNewFile(path);
    out.open(path, std::ios::out | std::ios::app);
    if (!out.is_open()) return false;
    if (isNew) WriteSummaryHeader(out);
    return true;
}

void WriteSummaryHeader(std::ostream& out) {
    for (const char* column : kHeaderColumns) out << column;
    out << '\n';
}

void WriteSummaryRotationColumns(std::ostream& out, const GyraCalibration& calibration) {
    PutText(out, OneLinePath(calibration.inputPath), kPathWidth, Align::Right);
    out << kPathGap;
    for (double c : {calibration.searchAxis.x, calibration.searchAxis.y, calibration.searchAxis.z}) {
        PutNumber(out, c, kAxisField);
    }
    PutNumber(out, calibration.searchAngle, LeftAligned(kValueWidth));
    PutNumber(out, ToReportDegrees(calibration.searchAngle), LeftAligned(kValueWidth));
    PutNumber(out, ToReportDegrees(calibration.angleRmsRotated), LeftAligned(kValueWidth));
}

void WriteSummaryTranslationColumns(std::ostream& out, const GyraCalibration& calibration) {
    for (int index : kTranslationIndices) {
        PutNumber(out, calibration.resultTransform[index], LeftAligned(kValueWidth));
    }
    PutNumber(out, calibration.startDistanceRmsFinal, LeftAligned(kValueWidth));
    // Signed: with a radius of 12, an RMS of 12.5 gives 0.5 and one of 11.5 gives -0.5.
    PutNumber(out, calibration.startDistanceRmsFinal - calibration.smrRadius, SignedLeft(kValueWidth));
    PutNumber(out, calibration.endDistanceRmsFinal, LeftAligned(kValueWidth));
    PutNumber(out, calibration.endDistanceRmsFinal - calibration.smrRadius, SignedLeft(kValueWidth));
    out << '\n';
}

}  // namespace gyracal::reports
