/*
 * Recovers the figures of a saved final report by looking for fixed banner lines and reading
 * numbers at fixed distances below them. ReadFinalReport loads the file into lines, takes four
 * evaluation blocks through ReadTriple, then the matrix with its axis and angle. The outcome is
 * all or nothing: one missing banner, line or number gives nullopt and no partial figures.
 */
#include "commands/final_report_reader.h"

#include <fstream>
#include <vector>

#include "presentation/report_numbers.h"

namespace gyracal::cli {
namespace {

// Banners are matched letter by letter, "Inital" and "Intial" included; correcting the spelling
// here would stop those blocks from being found.
constexpr const char* kStartAllBanner = "-------------------------------------Inital Output Raw Data:";
constexpr const char* kStartKeptBanner = "-------------------------------------Intial Output No Outlier:";
constexpr const char* kMatrixBanner = "-------------------------------------Rotation Matrix:";
constexpr const char* kRefinedAllBanner = "-------------------------------------Final Output Raw Data:";
constexpr const char* kRefinedKeptBanner = "-------------------------------------Rotation Output No Outlier:";

// The first line that starts with the prefix wins, and text behind it, such as a carriage return,
// does not matter. The result is -1 when there is none.
int FindLine(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
}

// The value on line `offset` below line `index`, or false.
bool ValueBelow(const std::vector<std::string>& lines, int index, int offset, double* value) {
    // A banner that was not found arrives as -1 and fails here, so ReadTriple needs no check of
    // its own.
    if (index < 0 || index + offset >= static_cast<int>(lines.size())) return false;
    const auto numbers = ParseGeneralNumbers(lines[index + offset]);
    if (numbers.empty()) return false;
    *value = numbers[0];
    return true;
}

// A triple block: angle, distance, spread on the 2nd, 4th and 6th line after the banner.
bool ReadTriple(const std::vector<std::string>& lines, const char* banner, EvaluationFigures* figures) {
    const int index = FindLine(lines, banner);
    return ValueBelow(lines, index, 2, &figures->meanAngleDeg) &&
           ValueBelow(lines, index, 4, &figures->meanDistanceMm) &&
           ValueBelow(lines, index, 6, &figures->distanceStdMm);
}

}  // namespace

std::optional<FinalReportFigures> ReadFinalReport(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error != nullptr) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    FinalReportFigures f;
    bool ok = ReadTriple(lines, kStartAllBanner, &f.startAll) && ReadTriple(lines, kStartKeptBanner, &f.startKept) &&
              ReadTriple(lines, kRefinedAllBanner, &f.refinedAll) &&
              ReadTriple(lines, kRefinedKeptBanner, &f.refinedKept);
    const int matrixAt = FindLine(lines, kMatrixBanner);
    // The angle line, 9 below the banner, is the furthest one read, so this single check covers
    // the lines used below.
    ok = ok && matrixAt >= 0 && matrixAt + 9 < static_cast<int>(lines.size());
    if (ok) {
        for (int r = 0; r < 4 && ok; ++r) {
            const auto numbers = ParseBlankSeparatedNumbers(lines[matrixAt + 1 + r]);
            ok = numbers.size() == 4;
            for (int c = 0; ok && c < 4; ++c) f.refinedTransform[4 * r + c] = numbers[c];
        }
        // Matrix, an empty line, "Rotation Axis:", the axis, "Rotation Angle:", the angle line.
        const auto axis = ok ? ParseGeneralNumbers(lines[matrixAt + 7]) : std::vector<double>{};
        ok = ok && axis.size() >= 3;
        // Valid even if a matrix row has just failed, because the line count was checked before
        // entering this block.
        const std::string& angleLine = lines[matrixAt + 9];
        const auto radianAt = angleLine.find("Radian = ");
        ok = ok && radianAt != std::string::npos;
        if (ok) {
            f.rotation.axis = {axis[0], axis[1], axis[2]};
            // "Radian = " is 9 characters long, so parsing starts right behind it, and a degree
            // value earlier on the line is not picked up.
            const auto angle = ParseGeneralNumbers(std::string_view(angleLine).substr(radianAt + 9));
            ok = !angle.empty();
            if (ok) f.rotation.angleRad = angle[0];
        }
    }
    if (!ok) {
        if (error != nullptr) *error = path + ": not a complete final report";
        return std::nullopt;
    }
    return f;
}

}  // namespace gyracal::cli
