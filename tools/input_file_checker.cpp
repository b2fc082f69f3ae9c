/*
 * Replays how a measurement input file would be read, recording the samples formed and whatever
 * looks odd on the way. CheckInputFile loads the text and hands it to InputReader, whose Run
 * dispatches on keywords; the records update shared state, and Complete turns that state into a
 * sample once a line and a plane are both present. The usual order is "Lines", optionally "Endpt",
 * then "Plane", and flags track departures from it. ProblemCount and FormatInputFileCheck then
 * work from the filled InputFileCheck, and both must apply the same conditions so that the printed
 * total matches the printed problems.
 */
#include "input_file_checker.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_constants.h"
#include "file_paths.h"
#include "text_cursor.h"

namespace gyracal::cli {
namespace {

constexpr std::size_t kKeywordLimit = 99;   // longer tokens are never a keyword
constexpr int kListedPerKind = 8;           // findings of one kind shown before "and N more"

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Called only for a failed read, so the default branch stands for text that is not a number.
std::string NumberProblem(TextCursor::NumberStatus status) {
    switch (status) {
        case TextCursor::NumberStatus::Missing: return "the file ends inside a record";
        case TextCursor::NumberStatus::OutOfRange: return "a number out of the range of a double";
        default: return "a number that does not parse";
    }
}

// Describes a direction or normal the reader would normalise: zero length, or a length that is
// not a finite positive number (components so large or small that the square overflows).
std::string VectorProblem(const Vector3& v) {
    // Components of 1e200 square to infinity, and components of 1e-200 square to 0 although the
    // vector is not zero. That is why zero is tested on the components themselves and the length
    // is tested separately.
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) return "is zero";
    if (!std::isfinite(length) || length == 0.0) return "has a length that is not a finite number";
    return {};
}

// A small state machine over the records. It writes into the caller's InputFileCheck, which it
// does not own and which must outlive it.
class InputReader {
public:
    InputReader(std::string text, InputFileCheck* check) : cursor_(std::move(text)), check_(check) {}

    void Run() {
        for (;;) {
            // Tested before the next token is read, so a file that holds exactly the limit and
            // nothing more ends normally; only leftover text counts as an early stop.
            if (check_->samples >= kMaximumSamples) {
                if (!cursor_.AtEnd()) {
                    Stop(cursor_.offset(), fmt::format("the {}-sample limit is reached; the rest of the file is "
                                                       "not read",
                                                       kMaximumSamples));
                }
                break;
            }
            cursor_.SkipWhitespace();
            const std::size_t at = cursor_.offset();
            const std::string token = cursor_.ReadToken();
            // An empty token is the end of the file, the one way out of the token loop that is
            // neither a stop nor the sample limit.
            if (token.empty()) break;
            if (token.size() <= kKeywordLimit && token == "Lines") {
                if (!ReadLines(at)) break;
            } else if (token.size() <= kKeywordLimit && token == "Endpt") {
                if (!ReadEndpt(at)) break;
            } else if (token.size() <= kKeywordLimit && token == "Plane") {
                if (!ReadPlane(at)) break;
            } else {
                Stop(at, fmt::format("unknown token \"{}\"", cursor_.TextAt(at)));
                break;
            }
        }
        // Runs however the loop ended. "Lines Plane Lines" reports the second "Lines", because
        // each "Lines" clears planeSeen_.
        if (lineSeen_ && !planeSeen_) {
            Add(true, lastLinesAt_, "a \"Lines\" record without its \"Plane\": no sample is formed from it",
                "unfinished");
        }
    }

private:
    // Each record starts with an integer that must parse but is not used, followed by `count`
    // doubles. On false the stop is already recorded, and the callers return before touching any
    // state, so a broken record changes neither the counters nor the pending sample.
    bool ReadNumbers(std::size_t recordAt, const char* keyword, int count, double* values) {
        int ignored = 0;
        auto status = cursor_.ReadInt(&ignored);
        if (status != TextCursor::NumberStatus::Ok) return FailNumber(recordAt, keyword, status);
        for (int i = 0; i < count; ++i) {
            status = cursor_.ReadDouble(&values[i]);
            if (status != TextCursor::NumberStatus::Ok) return FailNumber(recordAt, keyword, status);
        }
        return true;
    }

    bool FailNumber(std::size_t recordAt, const char* keyword, TextCursor::NumberStatus status) {
        cursor_.SkipWhitespace();
        const std::size_t at = cursor_.offset();
        std::string reason = fmt::format("{} in the \"{}\" record of {}", NumberProblem(status), keyword,
                                         cursor_.Where(recordAt));
        // With Missing the text has run out, so there is nothing to quote.
        if (status != TextCursor::NumberStatus::Missing) reason += fmt::format(" (\"{}\")", cursor_.TextAt(at));
        Stop(at, reason + "; the record does not complete a sample");
        return false;
    }

    bool ReadLines(std::size_t at) {
        double v[6];
        if (!ReadNumbers(at, "Lines", 6, v)) return false;
        ++check_->linesRecords;
        // A pending line without a plane is simply overwritten, which loses no completed sample;
        // hence a note and not a problem.
        if (lineSeen_ && !planeSeen_)
            Add(false, lastLinesAt_, fmt::format("this \"Lines\" record is replaced by the one at {}", cursor_.Where(at)),
                "replaced");
        lineSeen_ = true;
        planeSeen_ = false;
        linesSinceCompletion_ = true;
        lastLinesAt_ = cursor_.Where(at);
        start_ = {v[0], v[1], v[2]};
        // Cleared so that a sample without an "Endpt" reports (0, 0, 0) and not the end point of
        // the sample before it.
        end_ = {};
        direction_ = {v[3], v[4], v[5]};
        directionAt_ = lastLinesAt_;
        endPointInSample_ = false;
        return true;
    }

    bool ReadEndpt(std::size_t at) {
        double v[3];
        if (!ReadNumbers(at, "Endpt", 3, v)) return false;
        ++check_->endptRecords;
        check_->hasEndPoints = true;
        endPointInSample_ = true;
        end_ = {v[0], v[1], v[2]};
        // In the usual order no plane has been seen since the "Lines", so this returns at once and
        // the sample waits for its "Plane". After a completed sample it forms another one.
        Complete(at, "Endpt");
        return true;
    }

    bool ReadPlane(std::size_t at) {
        double v[6];
        if (!ReadNumbers(at, "Plane", 6, v)) return false;
        ++check_->planeRecords;
        planeSeen_ = true;
        planePoint_ = {v[0], v[1], v[2]};
        normal_ = {v[3], v[4], v[5]};
        normalAt_ = cursor_.Where(at);
        Complete(at, "Plane");
        return true;
    }

    // Forms a sample when a line and a plane have both been seen. The flags stay set afterwards,
    // so "Lines Plane Plane" gives sample 0 and then sample 1, the latter odd because no new
    // "Lines" came between them.
    void Complete(std::size_t at, const char* keyword) {
        if (!lineSeen_ || !planeSeen_) return;
        const int index = check_->samples;
        if (!linesSinceCompletion_) {
            Add(true, cursor_.Where(at),
                fmt::format("sample {} is completed by a \"{}\" record after a completed sample without a new "
                            "\"Lines\" record: its line fields are zero",
                            index, keyword),
                "odd");
        } else {
            const std::string directionProblem = VectorProblem(direction_);
            if (!directionProblem.empty())
                Add(true, directionAt_, fmt::format("sample {}: the line direction {}", index, directionProblem),
                    "direction");
        }
        const std::string normalProblem = VectorProblem(normal_);
        // An "Endpt" gets this far only after a "Plane" has completed a sample with the same
        // normal, so a bad normal was reported then and is not repeated.
        if (!normalProblem.empty() && keyword == std::string("Plane"))
            Add(true, normalAt_, fmt::format("sample {}: the plane normal {}", index, normalProblem),
                "normal");
        if (!endPointInSample_) ++check_->samplesWithoutEndPoint;
        // Must come before the two flags are cleared, since it reads both. The counter goes up
        // last, so a sample's number in the messages equals its position in samplesRead.
        RecordSample();
        endPointInSample_ = false;
        linesSinceCompletion_ = false;
        ++check_->samples;
    }

    // An odd sample's line fields are zero in the reader's arrays.
    void RecordSample() {
        if (!linesSinceCompletion_) start_ = end_ = Vector3{};
        const double length = std::sqrt(normal_.x * normal_.x + normal_.y * normal_.y + normal_.z * normal_.z);
        // A normal of (0, 0, 2) becomes (0, 0, 1). One without a usable length is kept as read,
        // because dividing by it would spoil the values.
        const Vector3 n = length > 0.0 && std::isfinite(length)
                              ? Vector3{normal_.x / length, normal_.y / length, normal_.z / length}
                              : normal_;
        InputSample sample;
        sample.start = {start_.x, start_.y, start_.z};
        sample.end = {end_.x, end_.y, end_.z};
        sample.planePoint = {planePoint_.x, planePoint_.y, planePoint_.z};
        sample.normal = {n.x, n.y, n.z};
        sample.hasEndPoint = endPointInSample_;
        check_->samplesRead.push_back(sample);
    }

    // Only records the stop; the caller has to leave the loop itself.
    void Stop(std::size_t at, const std::string& reason) {
        check_->stoppedEarly = true;
        check_->stopWhere = cursor_.Where(at);
        check_->stopReason = reason;
    }

    void Add(bool problem, const std::string& where, const std::string& text, const std::string& kind) {
        check_->findings.push_back({problem, where, text, kind});
    }

    TextCursor cursor_;
    InputFileCheck* check_;
    bool lineSeen_ = false;
    bool planeSeen_ = false;
    // True from a "Lines" record until the next completed sample; false at completion marks the
    // sample as odd.
    bool linesSinceCompletion_ = false;
    bool endPointInSample_ = false;
    std::string lastLinesAt_;
    Vector3 start_;
    Vector3 end_;
    Vector3 planePoint_;
    Vector3 direction_;
    std::string directionAt_;
    Vector3 normal_;
    std::string normalAt_;
};

}  // namespace

// Counts one for each "problem" line of the report, including findings the report hides. A new
// problem line in FormatInputFileCheck needs its counterpart here.
int InputFileCheck::ProblemCount() const {
    if (!readable) return 1;
    int count = stoppedEarly ? 1 : 0;
    // Findings that are only notes do not count.
    for (const auto& finding : findings) count += finding.problem ? 1 : 0;
    if (samples < kMinimumValidSamples) ++count;
    if (hasEndPoints && samplesWithoutEndPoint > 0) ++count;
    return count;
}

InputFileCheck CheckInputFile(const std::string& path) {
    InputFileCheck check;
    check.path = path;
    std::ifstream in;
    if (!OpenForReading(path, &in)) return check;
    check.readable = true;
    std::ostringstream content;
    content << in.rdbuf();
    InputReader reader(content.str(), &check);
    reader.Run();
    return check;
}

std::string FormatInputFileCheck(const InputFileCheck& check) {
    std::string out = fmt::format("measurement input file {}\n", check.path);
    if (!check.readable)
        return out + fmt::format("  problem: the file cannot be opened for reading: {}\n", UnreadableReason(check.path));
    out += fmt::format("  samples that would be read: {} ({} end points)\n", check.samples,
                       check.hasEndPoints ? "with" : "without");
    out += fmt::format("  records read: {} Lines, {} Endpt, {} Plane\n", check.linesRecords, check.endptRecords,
                       check.planeRecords);
    if (check.stoppedEarly)
        out += fmt::format("  problem: reading stops at {}: {}\n", check.stopWhere, check.stopReason);
    else
        out += "  reading reaches the end of the file\n";
    if (check.samples < kMinimumValidSamples)
        out += fmt::format("  problem: fewer than {} samples: a calibration would end with result 5 (not enough "
                           "input)\n",
                           kMinimumValidSamples);
    if (check.hasEndPoints && check.samplesWithoutEndPoint > 0)
        out += fmt::format("  problem: {} of {} samples have no \"Endpt\" record while others do: their end point "
                           "is taken as (0, 0, 0)\n",
                           check.samplesWithoutEndPoint, check.samples);
    // Long files repeat the same finding; show a few of each kind.
    std::map<std::string, int> shownPerKind;
    int hidden = 0;
    for (const auto& finding : check.findings) {
        // Counts per kind, so many bad normals cannot crowd out a single bad direction. Ten
        // findings of one kind show eight and add two to `hidden`.
        if (++shownPerKind[finding.kind] > kListedPerKind) {
            ++hidden;
            continue;
        }
        out += fmt::format("  {}: {}{}\n", finding.problem ? "problem" : "note",
                           finding.where.empty() ? "" : finding.where + ": ", finding.text);
    }
    if (hidden > 0) out += fmt::format("  ... and {} more of the same kinds\n", hidden);
    const int problems = check.ProblemCount();
    out += problems == 0 ? "  no problems found\n" : fmt::format("  {} problem(s) found\n", problems);
    return out;
}

}  // namespace gyracal::cli
