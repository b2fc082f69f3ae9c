/*
 * Builds the text of a run's final report and puts it on disk. FinalReportPlace picks the folder
 * and how much of it may be created, FormatFinalReport composes the whole text in memory, and
 * WriteFinalReport stores it. These steps share no state; the caller carries the place and the
 * text from one to the next. The Write helpers below do share one stream, whose number format
 * carries over from section to section, so each must leave it as FormatFinalReport set it.
 */
#include "multifile/final_report.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>

#include "multifile/fitting_constants.h"
#include "core/file_writer.h"
#include "gyracal/JRotation.h"
#include "gyracal/JVector.h"
#include "multifile/multifile_driver_constants.h"
#include "platform/platform.h"

namespace gyracal {

namespace {

// The banners are the report's own, spelling included: readers of earlier reports search for them.
constexpr const char* kInitialRawBanner =
    "\n-------------------------------------Inital Output Raw Data:-------------------------------------\n";
constexpr const char* kInitialKeptBanner =
    "\n-------------------------------------Intial Output No Outlier:-------------------------------------\n";
constexpr const char* kMatrixBanner =
    "\n-------------------------------------Rotation Matrix:-------------------------------------\n";
constexpr const char* kFinalRawBanner =
    "\n-------------------------------------Final Output Raw Data:-------------------------------------\n";
constexpr const char* kFinalKeptBanner =
    "\n-------------------------------------Rotation Output No Outlier:-------------------------------------\n";

constexpr int kFigureWidth = 30;
constexpr int kMatrixFieldWidth = 15;
constexpr int kAxisFieldWidth = 15;
constexpr int kDegreeLabelWidth = 15;
constexpr int kSignificantDigits = 10;
constexpr int kFixedDecimals = 10;

// Triple positions.
constexpr std::size_t kMeanDistance = 0;
constexpr std::size_t kMeanAngle = 1;
constexpr std::size_t kSpread = 2;

// Upper-left 3×3 block of a row-major 4×4 matrix, row by row.
constexpr int kRotationElements[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

// A missing figure becomes not a number, so a short or empty triple still prints all its headings.
double Figure(const std::vector<double>& triple, std::size_t index) {
    return index < triple.size() ? triple[index] : std::numeric_limits<double>::quiet_NaN();
}

// The angle is printed first although it is stored second. The width applies only to the next
// value, so it is set again for each figure.
void WriteTriple(std::ostream& out, const std::vector<double>& triple) {
    out << "Rotation L2P RMS (degree):\n" << std::setw(kFigureWidth) << Figure(triple, kMeanAngle) << "\n";
    out << "Distance L2P RMS (mm):\n" << std::setw(kFigureWidth) << Figure(triple, kMeanDistance) << "\n";
    out << "STD:\n" << std::setw(kFigureWidth) << Figure(triple, kSpread) << "\n";
}

void WriteMatrix(std::ostream& out, const double* matrix) {
    out << std::fixed << std::setprecision(kFixedDecimals);
    for (int r = 0; r < multifile::kMatrixSize; ++r) {
        for (int c = 0; c < multifile::kMatrixSize; ++c) {
            // The width is a minimum: -1234.5 prints as -1234.5000000000, 16 characters in a field
            // of 15, and the trailing space still keeps the columns apart.
            out << std::setw(kMatrixFieldWidth) << matrix[multifile::kMatrixSize * r + c] << " ";
        }
        out << "\n";
    }
    out << "\n";
    // Back to general notation. Left fixed, the precision below would count decimals instead of
    // significant digits in everything printed after the matrix.
    out.unsetf(std::ios::floatfield);
    out << std::setprecision(kSignificantDigits);
}

void WriteRotation(std::ostream& out, const double* matrix) {
    double rotation[9];
    // Skips elements 3, 7 and 11 (the translation) and the bottom row, so rotation[3] comes from
    // matrix[4].
    for (int i = 0; i < 9; ++i) rotation[i] = matrix[kRotationElements[i]];
    JRotation r;
    r.SetMatrix(rotation);
    double radians = 0.0;
    JVector axis(0.0, 0.0, 0.0);
    r.GetAngleAxis(&radians, &axis);
    const double degrees = radians * kHalfTurnDegrees / kPiSevenDecimals;

    out << "Rotation Axis:\n";
    out << std::setw(kAxisFieldWidth) << axis.x << std::setw(kAxisFieldWidth) << axis.y
        << std::setw(kAxisFieldWidth) << axis.z << "\n";
    out << "Rotation Angle:\n";
    // The widths pad the labels, not the numbers: the nine characters of the radian label get 21
    // spaces in front, and the angle follows directly.
    out << std::setw(kFigureWidth) << "Radian = " << radians << std::setw(kDegreeLabelWidth) << "Degree = "
        << degrees << "\n";
}

}  // namespace

std::string FinalReportFolder(const std::string& firstScanName, bool& isDefault) {
    const std::string folder = platform::DirectoryPart(firstScanName);
    isDefault = folder.empty();
    return isDefault ? platform::JoinPath(platform::FolderOfBareName(), multifile::kDefaultReportFolder) : folder;
}

ReportPlace FinalReportPlace(const std::string& firstScanName, const std::string& outputFolder) {
    // A named output folder wins outright; the scan file's name is then not looked at.
    if (!outputFolder.empty()) return {outputFolder, ReportPlace::Create::WithParents};
    bool isDefault = false;
    std::string folder = FinalReportFolder(firstScanName, isDefault);
    // A report that silently vanished because its folder was missing would be lost data; where the
    // default folder belongs to the drive's root, the host provides it.
    const bool create = isDefault && platform::CreatesDefaultReportFolder();
    return {std::move(folder), create ? ReportPlace::Create::Folder : ReportPlace::Create::No};
}

std::string FormatFinalReport(const std::string& workingDirectory, const std::vector<double>& initialRaw,
                              const std::vector<double>& initialKept, const double* matrix,
                              const std::vector<double>& finalRaw, const std::vector<double>& finalKept) {
    std::ostringstream out;
    // The classic locale keeps a decimal point and no digit grouping, whatever global locale the
    // host program has set.
    out.imbue(std::locale::classic());
    out << std::setprecision(kSignificantDigits);
    out << "Working Directory: " << workingDirectory << "\n";
    out << kInitialRawBanner;
    WriteTriple(out, initialRaw);
    out << kInitialKeptBanner;
    WriteTriple(out, initialKept);
    out << kMatrixBanner;
    WriteMatrix(out, matrix);
    WriteRotation(out, matrix);
    out << kFinalRawBanner;
    WriteTriple(out, finalRaw);
    out << kFinalKeptBanner;
    WriteTriple(out, finalKept);
    return out.str();
}

// An empty result means the report could not be opened; a failed write still returns the path,
// with complete false.
std::optional<WrittenFile> WriteFinalReport(const ReportPlace& place, const std::string& text, bool safely) {
    if (place.create == ReportPlace::Create::Folder) {
        // The outcome is not checked here, because a folder that is still missing shows when the
        // file is opened.
        platform::EnsureDirectory(place.folder);
    } else if (place.create == ReportPlace::Create::WithParents) {
        std::error_code ignored;  // a folder that cannot be made shows as a report that cannot be opened
        std::filesystem::create_directories(place.folder, ignored);
    }
    WrittenFile written;
    written.kind = kFinalReportFile;
    written.path = platform::JoinPath(place.folder, multifile::kFinalReportFileName);
    FileWriter file(written.path, safely);
    if (!file.is_open()) return std::nullopt;
    file.stream() << text;
    // Commit comes after all the text is streamed, and its result alone decides whether the report
    // counts as complete.
    written.complete = file.Commit();
    return written;
}

}  // namespace gyracal
