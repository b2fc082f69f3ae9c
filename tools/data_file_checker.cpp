/*
 * Checks scan files and plane files the way the calibration's reader would take them, and turns
 * the findings into text reports. Each check opens its file through OpenChecked and collects raw
 * counters first; the problem sentences are built from those counters at the end. The scan check
 * streams fixed-size binary records, while the plane check parses the whole text and then fits a
 * plane to its points. The formatters work only from the returned structs and never reopen the
 * file.
 */
#include "data_file_checker.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli_constants.h"
#include "file_paths.h"
#include "plane_geometry.h"
#include "scan_records.h"
#include "text_cursor.h"

namespace gyracal::cli {
namespace {

// Fewer than three points cannot fix a plane, and FitPlaneTotalLeastSquares leaves its default
// result below the same count.
constexpr int kMinimumPlanePoints = 3;

// Opens the checked file into `in`; one that cannot be read is the check's only problem.
template <typename Check>
bool OpenChecked(const std::string& path, Check* check, std::ifstream* in) {
    // Stored before the open so that the report can name the file even when opening it fails.
    check->path = path;
    if (!OpenForReading(path, in)) {
        check->problems.push_back("the file cannot be opened for reading: " + UnreadableReason(path));
        return false;
    }
    check->readable = true;
    return true;
}

}  // namespace

// Holds one record in memory at a time, so the size of the file does not matter. Indices in the
// messages count from 0.
ScanFileCheck CheckScanFile(const std::string& path) {
    ScanFileCheck check;
    std::ifstream in;
    if (!OpenChecked(path, &check, &in)) return check;
    ScanRecordBytes record;
    for (;;) {
        in.read(reinterpret_cast<char*>(record.bytes.data()), kScanRecordBytes);
        // A read that hits the end of the file still reports the bytes it got. With 12856-byte
        // records, a 30000-byte file gives two whole records and then 4288 trailing bytes; a file
        // of exact multiples ends with 0 here, which is no problem.
        const long long got = in.gcount();
        check.bytes += got;
        if (got < kScanRecordBytes) {
            check.trailingBytes = got;
            break;
        }
        const long long index = check.records++;
        const ScanRecordView view(record);
        const std::uint32_t pointCount = view.PointCount();
        // The count is unsigned in the file, so the capacity is cast to match; a huge count cannot
        // turn negative and slip under the limit.
        if (pointCount > static_cast<std::uint32_t>(kScanPointCapacity)) {
            if (check.recordsOverCapacity++ == 0) check.firstOverCapacity = index;
        }
        bool poseFinite = true;
        for (int i = 0; i < 12; ++i) poseFinite = poseFinite && std::isfinite(view.PoseValue(i));
        // The loop below runs to the usable count, not the stored one, which may exceed the
        // capacity.
        const int used = view.UsablePointCount();
        long long badPoints = 0;
        for (int p = 0; p < used; ++p) {
            const auto point = view.Point(p);
            // A point counts once, however many of its coordinates are not finite.
            if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) ++badPoints;
        }
        if (!poseFinite) ++check.nonFinitePoses;
        check.nonFinitePoints += badPoints;
        // -1 means none found yet, so only the first affected record is kept, whether its pose or
        // its points are at fault.
        if ((!poseFinite || badPoints > 0) && check.firstNonFinite < 0) check.firstNonFinite = index;
        if (index % kRecordStep == 0) {
            ++check.gridRecords;
            // Rounds up because the grid starts at point 0: with a step of 25, 30 points give two
            // samples (points 0 and 25) and 25 points give one.
            check.gridSamples += (used + kSampleStep - 1) / kSampleStep;
        }
    }
    if (check.records == 0) check.problems.push_back("no whole record: the file contributes no samples");
    if (check.trailingBytes > 0)
        check.problems.push_back(fmt::format("{} bytes after the last whole record (a cut-off file?); the reader "
                                             "ignores them",
                                             check.trailingBytes));
    if (check.recordsOverCapacity > 0)
        check.problems.push_back(fmt::format("{} record(s) with a point count above {} (first: record {}); only {} "
                                             "points of each are read",
                                             check.recordsOverCapacity, kScanPointCapacity, check.firstOverCapacity,
                                             kScanPointCapacity));
    if (check.nonFinitePoses > 0 || check.nonFinitePoints > 0)
        check.problems.push_back(fmt::format("values that are not finite numbers: {} pose(s), {} point(s) (first in "
                                             "record {})",
                                             check.nonFinitePoses, check.nonFinitePoints, check.firstNonFinite));
    // A file without a whole record already has its own problem above, so this note is left out
    // for it. Too few grid samples is a note and does not prevent the "no problems found" line.
    if (check.records > 0 && check.gridSamples < kMinimumAngleResidualSamples)
        check.notes.push_back(fmt::format("only {} samples on the sample grid: the file gives no angle residual "
                                             "(more than {} are needed)",
                                             check.gridSamples, kMinimumAngleResidualSamples - 1));
    return check;
}

// Only a header that fails to parse ends the check early; a bad point ends the reading, but the
// points before it are still counted and fitted.
PlaneFileCheck CheckPlaneFile(const std::string& path) {
    PlaneFileCheck check;
    std::ifstream in;
    if (!OpenChecked(path, &check, &in)) return check;
    std::ostringstream content;
    content << in.rdbuf();
    TextCursor cursor(content.str());
    int header = 0;
    // Both integers land in the same variable because only their presence matters; the values are
    // not used.
    for (int i = 0; i < 2; ++i) {
        cursor.SkipWhitespace();
        const std::size_t at = cursor.offset();
        if (cursor.ReadInt(&header) != TextCursor::NumberStatus::Ok) {
            check.problems.push_back(fmt::format("{}: the header's two integers do not parse (\"{}\"): no points "
                                                 "are read",
                                                 cursor.Where(at), cursor.TextAt(at)));
            return check;
        }
    }
    std::vector<std::array<double, 3>> points;
    while (!cursor.AtEnd()) {
        const std::size_t at = cursor.offset();
        std::array<double, 3> point{};
        int parsed = 0;
        TextCursor::NumberStatus status = TextCursor::NumberStatus::Ok;
        while (parsed < 3 && (status = cursor.ReadDouble(&point[parsed])) == TextCursor::NumberStatus::Ok) ++parsed;
        if (parsed < 3) {
            cursor.SkipWhitespace();
            // When the numbers run out there is no token to point at, so the start of the
            // incomplete point is reported; otherwise the position of the text that is not a
            // number. A file ending in "1 2" gives "2 of 3 numbers".
            const std::size_t where = status == TextCursor::NumberStatus::Missing ? at : cursor.offset();
            check.stoppedEarly = true;
            check.stopWhere = cursor.Where(where);
            check.stopReason = status == TextCursor::NumberStatus::Missing
                                   ? fmt::format("an incomplete point ({} of 3 numbers) at the end", parsed)
                                   : fmt::format("\"{}\" is not a number", cursor.TextAt(where));
            break;
        }
        // Reached only with all three numbers, so a partial point never enters the fit.
        points.push_back(point);
    }
    check.points = static_cast<int>(points.size());
    if (check.stoppedEarly)
        check.problems.push_back(fmt::format("reading stops at {}: {}; the points before it are used",
                                             check.stopWhere, check.stopReason));
    if (check.points < kMinimumPlanePoints) {
        check.problems.push_back(fmt::format("{} point(s): a plane needs at least {}", check.points,
                                             kMinimumPlanePoints));
    } else {
        const PlaneFit fit = FitPlaneTotalLeastSquares(points);
        check.flatnessRmsMm = fit.rmsDistance;
        if (fit.degenerate)
            check.problems.push_back("the points do not span a plane (they coincide or lie on a line)");
    }
    return check;
}

// An unreadable file gets just its name and the problem, since its counters are still zero and
// would read like an empty file.
std::string FormatScanFileCheck(const ScanFileCheck& check) {
    std::string out = fmt::format("scan file {}\n", check.path);
    if (check.readable) {
        out += fmt::format("  {} bytes: {} record(s) of {} bytes, {} trailing byte(s)\n", check.bytes, check.records,
                           kScanRecordBytes, check.trailingBytes);
        out += fmt::format("  sample grid: {} record(s), {} sample(s)\n", check.gridRecords, check.gridSamples);
    }
    for (const auto& problem : check.problems) out += "  problem: " + problem + "\n";
    for (const auto& note : check.notes) out += "  note: " + note + "\n";
    if (check.problems.empty()) out += "  no problems found\n";
    return out;
}

std::string FormatPlaneFileCheck(const PlaneFileCheck& check) {
    std::string out = fmt::format("plane file {}\n", check.path);
    if (check.readable) {
        out += fmt::format("  points that parse: {}\n", check.points);
        // Below the minimum no fit was made and the RMS is still its default 0.0, which would look
        // like a perfectly flat plane.
        if (check.points >= kMinimumPlanePoints)
            out += fmt::format("  RMS distance from their best plane: {:.4f} mm\n", check.flatnessRmsMm);
    }
    for (const auto& problem : check.problems) out += "  problem: " + problem + "\n";
    if (check.problems.empty()) out += "  no problems found\n";
    return out;
}

}  // namespace gyracal::cli
