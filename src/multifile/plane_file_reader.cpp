#include "multifile/plane_file_reader.h"

#include <newmat/newmat.h>
#include <newmat/newmatap.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <string>
#include <system_error>

#include "core/engine_lock.h"
#include "core/input_text.h"

namespace gyracal {
namespace {

constexpr std::size_t kMinimumPlanePoints = 3;
// Relative size of the middle eigenvalue below which the points lie on a line (or a point).
constexpr double kDegenerateRatio = 1e-12;

bool OutOfRange(double value) { return std::fabs(value) == std::numeric_limits<double>::max(); }

// The plane through the centroid whose normal has the least spread of the points along it (total
// least squares): the flatness figure, independent of the axis the run's own fit picks.
void FitFlatness(PlaneFile* report) {
    const std::vector<std::array<double, 3>>& points = report->points;
    if (points.size() < kMinimumPlanePoints) return;
    std::array<double, 3> centroid{};
    for (const auto& p : points)
        for (int i = 0; i < 3; ++i) centroid[i] += p[i];
    for (int i = 0; i < 3; ++i) centroid[i] /= static_cast<double>(points.size());
    report->centroid = centroid;

    NEWMAT::SymmetricMatrix scatter(3);
    scatter = 0.0;
    for (const auto& p : points)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c <= r; ++c) scatter(r + 1, c + 1) += (p[r] - centroid[r]) * (p[c] - centroid[c]);
    NEWMAT::DiagonalMatrix values(3);
    NEWMAT::Matrix vectors(3, 3);
    try {
        NEWMAT::Jacobi(scatter, values, vectors);
    } catch (...) {
        return;
    }
    int order[3] = {1, 2, 3};
    std::sort(order, order + 3, [&](int a, int b) { return values(a) < values(b); });
    for (int i = 0; i < 3; ++i) report->normal[i] = vectors(i + 1, order[0]);
    const double largest = values(order[2]);
    const bool degenerate = !(largest > 0.0) || values(order[1]) <= kDegenerateRatio * largest;
    report->spans_plane = !degenerate;
    report->flatness_rms_mm = std::sqrt(std::max(values(order[0]), 0.0) / static_cast<double>(points.size()));
}

class PlaneReader {
public:
    PlaneReader(std::streambuf* source, PlaneFile* report) : text_(source), in_(&text_), report_(report) {
        in_.imbue(std::locale::classic());
    }

    std::vector<Point4> Read() {
        std::vector<Point4> points;
        int unusedFirst = 0, unusedSecond = 0;
        if (!ReadHeaderField(unusedFirst) || !ReadHeaderField(unusedSecond)) {
            // The intake went on to try a first coordinate on the failed stream, which fails where
            // the header did.
            intakeStoppedEarly_ = !failedAtEnd_;
            return points;
        }
        if (report_ != nullptr) report_->header_read = true;
        while (!in_.eof()) {
            double xyz[3] = {0.0, 0.0, 0.0};
            TextPlace pointAt;
            int parsed = 0;
            while (parsed < 3 && ReadCoordinate(xyz[parsed], parsed, pointAt)) ++parsed;
            if (parsed < 3) {
                intakeStoppedEarly_ = parsed > 0 || !failedAtEnd_;
                break;
            }
            points.push_back({xyz[0], xyz[1], xyz[2], 1.0});
            SkipTextSpace(in_);
        }
        return points;
    }

    // The intake's own sense of an early stop, which differs from the report's at the end of the
    // text: a failed extraction that ran into the end (a lone "1e", an empty header) is the text's
    // ordinary end to it.
    bool IntakeStoppedEarly() const { return intakeStoppedEarly_; }

private:
    TextPlace MarkHere() {
        if (report_ == nullptr) return {};
        text_.Mark();
        return text_.Place();
    }

    bool ReadHeaderField(int& value) {
        SkipTextSpace(in_);
        const TextPlace at = MarkHere();
        const std::uint64_t before = text_.Taken();
        in_ >> value;
        if (in_) return true;
        failedAtEnd_ = in_.eof();
        if (report_ != nullptr) {
            if (text_.Taken() == before && in_.eof())
                Stop(at, "the file ends before the header's two integers: no points are read");
            else
                Stop(at, "the header's two integers do not parse (\"" + text_.QuoteFromMark() +
                             "\"): no points are read");
        }
        return false;
    }

    // Coordinate `index` of a point; the place of the point is that of its first coordinate.
    bool ReadCoordinate(double& value, int index, TextPlace& pointAt) {
        // Skipping the white space first changes nothing for the extraction, which skips it itself.
        SkipTextSpace(in_);
        const TextPlace at = MarkHere();
        if (index == 0) pointAt = at;
        const std::uint64_t before = text_.Taken();
        in_ >> value;
        if (in_) return true;
        failedAtEnd_ = in_.eof();
        if (report_ == nullptr) return false;
        if (text_.Taken() == before && in_.eof()) {
            // Nothing but white space after the last point: the end, not a stop.
            if (index > 0)
                Stop(pointAt, "an incomplete point (" + std::to_string(index) + " of 3 numbers) at the end");
        } else if (OutOfRange(value)) {
            Stop(at, "\"" + text_.QuoteFromMark() + "\" is out of the range of a double");
        } else {
            Stop(at, "\"" + text_.QuoteFromMark() + "\" is not a number");
        }
        return false;
    }

    void Stop(const TextPlace& at, const std::string& reason) {
        report_->stopped_early = true;
        report_->stop_line = at.line;
        report_->stop_column = at.column;
        report_->stop_reason = reason;
    }

    PlaceKeepingBuffer text_;
    std::istream in_;
    PlaneFile* report_;
    bool failedAtEnd_ = false;
    bool intakeStoppedEarly_ = false;
};

}  // namespace

std::vector<Point4> ReadPlaneFilePoints(std::istream& in, PlaneFile* report, bool* stoppedEarly) {
    in.imbue(std::locale::classic());
    std::vector<Point4> points;
    // A stream that has failed or ended already yields no points; to the intake it stopped early
    // unless it had ended.
    bool intakeStoppedEarly = !in.eof();
    if (in.good()) {
        PlaneReader reader(in.rdbuf(), report);
        points = reader.Read();
        intakeStoppedEarly = reader.IntakeStoppedEarly();
    }
    if (stoppedEarly != nullptr) *stoppedEarly = intakeStoppedEarly;
    if (report == nullptr) return points;

    report->points.clear();
    for (const Point4& p : points) report->points.push_back({p.x, p.y, p.z});
    if (!report->header_read) return points;
    if (report->points.size() < kMinimumPlanePoints) {
        report->findings.push_back({true, 0, 0,
                                    std::to_string(report->points.size()) + " point(s): a plane needs at least " +
                                        std::to_string(kMinimumPlanePoints),
                                    "points"});
        return points;
    }
    FitFlatness(report);
    if (!report->spans_plane)
        report->findings.push_back(
            {true, 0, 0, "the points do not span a plane (they coincide or lie on a line)", "plane"});
    return points;
}

PlaneFile ReadPlaneFile(const std::string& path) {
    // The flatness fit runs in the matrix library, whose process-wide trace a run on another
    // thread may be changing: the reader takes the library-wide lock as a run does.
    const auto lock = LockEngine();
    PlaneFile report;
    report.path = path;
    report.error = SpecialFileReason(path);
    if (!report.error.empty()) return report;
    // Opened as the run opens it (text mode).
    std::ifstream in(path);
    std::error_code ignored;
    if (!in.is_open() || std::filesystem::is_directory(path, ignored)) {
        report.error = UnreadableFileReason(path);
        if (report.error.empty()) report.error = "cannot be opened";
        return report;
    }
    report.readable = true;
    (void)ReadPlaneFilePoints(in, &report);
    return report;
}

}  // namespace gyracal
