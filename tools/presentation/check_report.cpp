/*
 * Formats what the readers found in a measurement, scan or plane file as indented lines of text.
 * Each report starts with the file's path, gives its figures if the file could be read, then lists
 * problems and says so when there are none. For scan and plane files the problems are gathered by
 * separate functions that the reports call themselves, so a caller that needs just the list gets
 * the same sentences.
 */
#include "presentation/check_report.h"

#include <fmt/format.h>

#include <map>

namespace gyracal::cli {
namespace {

constexpr int kListedPerKind = 8;   // findings of one kind shown before "and N more"
// Three points not on one line fix a plane exactly; with fewer there is no best plane to measure a
// distance from.
constexpr std::size_t kMinimumPlanePoints = 3;

std::string Unreadable(const std::string& error) {
    return "the file cannot be opened for reading: " + error;
}

}  // namespace

std::string DescribeWhere(long long line, long long column) {
    return line > 0 ? fmt::format("line {}, column {}", line, column) : std::string();
}

std::string FormatMeasurementFile(const MeasurementFile& file) {
    std::string out = fmt::format("measurement input file {}\n", file.path);
    // Nothing was read, so the figures and the closing count would say nothing about the file.
    if (!file.readable) return out + "  problem: " + Unreadable(file.error) + "\n";
    out += fmt::format("  samples that would be read: {} ({} end points)\n", file.samples.size(),
                       file.has_end_points ? "with" : "without");
    out += fmt::format("  records read: {} Lines, {} Endpt, {} Plane\n", file.lines_records, file.endpt_records,
                       file.plane_records);
    if (file.stopped_early)
        out += fmt::format("  problem: reading stops at {}: {}\n", DescribeWhere(file.stop_line, file.stop_column),
                           file.stop_reason);
    else
        out += "  reading reaches the end of the file\n";
    // Long files repeat the same finding; show a few of each kind.
    std::map<std::string, int> shownPerKind;
    // Starts from the findings the reader itself left out, so the final "and N more" covers both
    // those and the ones held back here.
    long long hidden = file.findings_left_out;
    for (const ReadFinding& finding : file.findings) {
        // The count goes up before the test and goes on past the limit. With 11 findings of one
        // kind, 8 are printed and 3 are hidden; if the reader had left out 5 more, the last line
        // says 8.
        if (++shownPerKind[finding.kind] > kListedPerKind) {
            ++hidden;
            continue;
        }
        const std::string where = DescribeWhere(finding.line, finding.column);
        out += fmt::format("  {}: {}{}\n", finding.problem ? "problem" : "note", where.empty() ? "" : where + ": ",
                           finding.text);
    }
    if (hidden > 0) out += fmt::format("  ... and {} more of the same kinds\n", hidden);
    // The total comes from the file object and not from the lines printed above, which may be cut
    // short.
    const long long problems = file.ProblemCount();
    out += problems == 0 ? "  no problems found\n" : fmt::format("  {} problem(s) found\n", problems);
    return out;
}

std::vector<std::string> ScanFileProblems(const ScanFile& file) {
    // An unreadable file yields exactly one problem, so callers can treat an empty list as "no
    // problems" without looking at readable.
    if (!file.readable) return {Unreadable(file.error)};
    std::vector<std::string> problems;
    for (const ReadFinding& finding : file.findings)
        if (finding.problem) problems.push_back(finding.text);
    return problems;
}

std::string FormatScanFile(const ScanFile& file) {
    std::string out = fmt::format("scan file {}\n", file.path);
    if (file.readable) {
        out += fmt::format("  {} bytes: {} record(s) of {} bytes, {} trailing byte(s)\n", file.bytes, file.records,
                           kScanRecordSize, file.trailing_bytes);
        out += fmt::format("  sample grid: {} record(s), {} sample(s)\n", file.grid_records, file.grid_samples);
    }
    // Outside the readable test on purpose: for a file that could not be opened this list holds
    // the reason, which must still be printed.
    const std::vector<std::string> problems = ScanFileProblems(file);
    for (const std::string& problem : problems) out += "  problem: " + problem + "\n";
    // Notes come after the problems and do not count as such, so a file with notes alone still
    // ends in "no problems found".
    for (const ReadFinding& finding : file.findings)
        if (!finding.problem) out += "  note: " + finding.text + "\n";
    if (problems.empty()) out += "  no problems found\n";
    return out;
}

std::vector<std::string> PlaneFileProblems(const PlaneFile& file) {
    if (!file.readable) return {Unreadable(file.error)};
    std::vector<std::string> problems;
    const std::string where = DescribeWhere(file.stop_line, file.stop_column);
    // A stop before the header was read is given by place and reason alone. After the header, the
    // points already parsed stay in use, and the sentence says so.
    if (file.stopped_early && !file.header_read) problems.push_back(where + ": " + file.stop_reason);
    else if (file.stopped_early)
        problems.push_back(fmt::format("reading stops at {}: {}; the points before it are used", where,
                                       file.stop_reason));
    for (const ReadFinding& finding : file.findings)
        if (finding.problem) problems.push_back(finding.text);
    return problems;
}

std::string FormatPlaneFile(const PlaneFile& file) {
    std::string out = fmt::format("plane file {}\n", file.path);
    if (file.readable) {
        out += fmt::format("  points that parse: {}\n", file.points.size());
        // The flatness figure is shown from three points up; the number of points is printed in
        // any case, so a short file explains its missing line.
        if (file.points.size() >= kMinimumPlanePoints)
            out += fmt::format("  RMS distance from their best plane: {:.4f} mm\n", file.flatness_rms_mm);
    }
    const std::vector<std::string> problems = PlaneFileProblems(file);
    for (const std::string& problem : problems) out += "  problem: " + problem + "\n";
    if (problems.empty()) out += "  no problems found\n";
    return out;
}

}  // namespace gyracal::cli
