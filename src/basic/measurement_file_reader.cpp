/*
 * Reads measurement text made of "Lines", "Plane" and "Endpt" records and groups them into
 * samples. RecordReader handles one record at a time: keyword, label, numbers, then a Take method
 * that stores the numbers in the slot being filled. A plane that follows a line completes a
 * sample, so an end point must stand between its line and its plane to belong to that sample. The
 * reading ends at the capacity, at the end of the input, at an unknown token or at a field that
 * does not parse. With a report the same reading also collects places and findings; the records
 * returned do not depend on it.
 */
#include "basic/measurement_file_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <istream>
#include <limits>
#include <locale>
#include <map>
#include <string>
#include <system_error>

#include "core/input_text.h"

namespace gyracal {
namespace {

constexpr const char* kLinesKeyword = "Lines";
constexpr const char* kEndPointKeyword = "Endpt";
constexpr const char* kPlaneKeyword = "Plane";

// A token is read into a buffer of this size; anything longer is no keyword and ends the reading.
constexpr int kTokenBufferSize = 100;

constexpr int kLineFields = 6;
constexpr int kPlaneFields = 6;
constexpr int kEndPointFields = 3;

enum class Keyword { Lines, EndPoint, Plane, Unknown };

// Compared as C strings: a NUL byte inside a token ends the keyword there.
Keyword KeywordOf(const char* token) {
    // Whole words are compared with their case, so "lines" or "Lines:" is unknown and ends the
    // reading.
    if (std::strcmp(token, kLinesKeyword) == 0) return Keyword::Lines;
    if (std::strcmp(token, kPlaneKeyword) == 0) return Keyword::Plane;
    if (std::strcmp(token, kEndPointKeyword) == 0) return Keyword::EndPoint;
    return Keyword::Unknown;
}

const char* NameOf(Keyword keyword) {
    switch (keyword) {
        case Keyword::Lines: return kLinesKeyword;
        case Keyword::EndPoint: return kEndPointKeyword;
        case Keyword::Plane: return kPlaneKeyword;
        default: return "";
    }
}

// Unknown would get the line count, but Read leaves its loop before asking for the fields of an
// unknown keyword.
int FieldsOf(Keyword keyword) {
    if (keyword == Keyword::EndPoint) return kEndPointFields;
    return keyword == Keyword::Plane ? kPlaneFields : kLineFields;
}

// Start points, end points and plane points are stored as read; directions and normals go through
// here.
JVector Normalised(double x, double y, double z) {
    JVector v(x, y, z);
    v.Normalize();
    return v;
}

// A direction or normal the run would normalise into something that is not a unit vector: zero, or
// a length that overflows or underflows.
std::string VectorProblem(double x, double y, double z) {
    if (x == 0.0 && y == 0.0 && z == 0.0) return "is zero";
    // The squares can leave the range although the components are finite: 1e200 squared overflows
    // to infinity, and 1e-200 squared underflows to zero, which makes the length zero.
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(length) || length == 0.0) return "has a length that is not a finite number";
    return {};
}

std::array<double, 3> ArrayOf(const JVector& v) { return {v.x, v.y, v.z}; }

// Stream extraction stores the largest value of the type when a field is too large and zero when
// it does not parse at all, so the stored value tells the two apart.
bool OutOfRange(double value) { return std::fabs(value) == std::numeric_limits<double>::max(); }
// Serves the record label, the one integer field: 99999999999 stores INT_MAX.
bool OutOfRange(int value) { return value == INT_MAX || value == INT_MIN; }
const char* RangeName(double) { return "a double"; }
const char* RangeName(int) { return "an int"; }

class RecordReader {
public:
    // report may be null, in which case the reader does not mark text or collect findings. Neither
    // the source nor the report is owned, and both must outlive the reader.
    RecordReader(std::streambuf& source, int capacity, MeasurementFile* report)
        : text_(&source), in_(&text_), capacity_(capacity), report_(report) {
        in_.imbue(std::locale::classic());
    }

    // Good for one call per reader, since the records are moved out at the end.
    MeasurementRecords Read() {
        char token[kTokenBufferSize];
        while (records_.completed < capacity_) {
            token[0] = '\0';
            // Skipping the white space first changes nothing for the extraction, which would skip it
            // itself; it puts the place of the token at its first character.
            SkipTextSpace(in_);
            // The mark has to be set before the extraction, because an unknown token is quoted
            // from it afterwards.
            const TextPlace at = MarkHere();
            const std::uint64_t before = text_.Taken();
            in_ >> std::setw(kTokenBufferSize) >> token;
            // Fails when no token is left. A token that ends exactly at the end of the file still
            // passes, as that sets the end-of-file state without a failure.
            if (!in_) break;
            const Keyword keyword = KeywordOf(token);
            if (keyword == Keyword::Unknown) {
                if (report_ != nullptr) Stop(at, "unknown token \"" + text_.QuoteFromMark() + "\"");
                break;
            }
            // The token array alone cannot show a NUL, since string functions stop there, so the
            // number of characters taken from the source is passed along.
            if (report_ != nullptr) NoteNulInToken(keyword, token, text_.Taken() - before, at);
            // Sized for the longest record and zeroed each time, so after an "Endpt" record, which
            // has three numbers, v[3] to v[5] are 0.
            double v[kLineFields] = {};
            // The numbers are in v and not yet in a slot, so leaving here keeps the samples
            // completed so far and drops the broken record whole.
            if (!ReadFields(keyword, at, v)) break;
            switch (keyword) {
                case Keyword::Lines: TakeLines(v, at); break;
                case Keyword::Plane: TakePlane(v, at); break;
                default: TakeEndPoint(v, at); break;
            }
        }
        if (report_ != nullptr) Finish();
        // A member is not moved implicitly on return; without the move the slots would be copied.
        return std::move(records_);
    }

private:
    // Per sample being filled: where its records were, for the findings.
    struct SlotPlaces {
        TextPlace lines;
        TextPlace endPoint;
        // The components as the file gives them, before normalising, because a zero or overflowing
        // vector can no longer be recognised for certain afterwards.
        double direction[3] = {0.0, 0.0, 0.0};
    };

    // slots holds either as many entries as there are completed samples or one more, the one being
    // filled. A new slot is made at the first record after a completion, so a file that ends on a
    // completed sample leaves no empty slot behind.
    MeasurementSlot& Filling() {
        if (records_.slots.size() == static_cast<std::size_t>(records_.completed)) records_.slots.emplace_back();
        return records_.slots.back();
    }

    // Without a report nothing is marked and a default place is returned, which nobody reads.
    TextPlace MarkHere() {
        if (report_ == nullptr) return {};
        text_.Mark();
        return text_.Place();
    }

    // The label (an integer, ignored) and the numbers of one record. A field that does not parse
    // fails the whole record: it then completes no sample and writes nothing.
    bool ReadFields(Keyword keyword, const TextPlace& recordAt, double* values) {
        int label = 0;
        // The label must be there although its value is dropped; without it the first coordinate
        // would be taken as the label.
        if (!ReadField(keyword, recordAt, label)) return false;
        for (int k = 0; k < FieldsOf(keyword); ++k)
            if (!ReadField(keyword, recordAt, values[k])) return false;
        return true;
    }

    template <typename Number>
    bool ReadField(Keyword keyword, const TextPlace& recordAt, Number& value) {
        SkipTextSpace(in_);
        const TextPlace at = MarkHere();
        const std::uint64_t before = text_.Taken();
        in_ >> value;
        // A number that ends at the end of the file sets the end-of-file state but no failure, so
        // the last field needs no white space after it.
        if (in_) return true;
        if (report_ != nullptr) {
            // No character taken at the end of the file means the field is absent, and there is
            // then no text to quote.
            const bool nothing = text_.Taken() == before && in_.eof();
            std::string reason;
            if (nothing) reason = "the file ends inside a record";
            else if (OutOfRange(value)) reason = std::string("a number out of the range of ") + RangeName(value);
            else reason = "a number that does not parse";
            // Two places are reported: the text names the start of the record, and the stop
            // position is the field that failed.
            reason += std::string(" in the \"") + NameOf(keyword) + "\" record of " + DescribePlace(recordAt);
            if (!nothing) reason += " (\"" + text_.QuoteFromMark() + "\")";
            Stop(at, reason + "; the record does not complete a sample");
        }
        return false;
    }

    void TakeLines(const double* v, const TextPlace& at) {
        MeasurementSlot& slot = Filling();
        if (report_ != nullptr) {
            ++report_->lines_records;
            // Done at the first line, before lineSeen_ is set below, because the count of planes
            // before any line is final at this point.
            if (!lineSeen_) NoteUnusedPlanes();
            // A line already in the same slot means that no sample was completed in between, so
            // the earlier line is lost.
            if (slot.lineWritten)
                Add(false, places_.lines, "this \"Lines\" record is replaced by the one at " + DescribePlace(at),
                    "replaced");
            // Replaced after the finding above, which still needs the place of the earlier record.
            places_.lines = at;
            std::copy(v + 3, v + 6, places_.direction);
        }
        slot.start.Assign(v[0], v[1], v[2]);
        slot.direction = Normalised(v[3], v[4], v[5]);
        slot.lineWritten = true;
        lineSeen_ = true;
        // A plane seen before this line must not complete its sample; the line waits for a plane
        // of its own.
        planeSeen_ = false;
        // A line alone completes nothing.
    }

    void TakePlane(const double* v, const TextPlace& at) {
        MeasurementSlot& slot = Filling();
        if (report_ != nullptr) {
            ++report_->plane_records;
            // The counter goes up just for planes before the first line, and the place is kept for
            // the first of them. Those planes share slot 0 and overwrite one another there.
            if (!lineSeen_ && unusedPlanes_++ == 0) firstUnusedPlane_ = at;
        }
        slot.planePoint.Assign(v[0], v[1], v[2]);
        slot.planeNormal = Normalised(v[3], v[4], v[5]);
        slot.planeWritten = true;
        planeSeen_ = true;
        // Passes the raw numbers on, so the normal is judged as written in the file.
        CompleteIfDue(Keyword::Plane, v, at);
    }

    void TakeEndPoint(const double* v, const TextPlace& at) {
        MeasurementSlot& slot = Filling();
        if (report_ != nullptr) {
            ++report_->endpt_records;
            if (slot.endWritten)
                Add(false, places_.endPoint, "this \"Endpt\" record is replaced by the one at " + DescribePlace(at),
                    "replaced");
            places_.endPoint = at;
        }
        slot.end.Assign(v[0], v[1], v[2]);
        slot.endWritten = true;
        // Set even if this slot is never completed, so it tells that the input held an end point,
        // not that a sample has one.
        records_.endPointRead = true;
        // Completes a sample just when the record follows a completed one. For "Lines", "Plane",
        // "Endpt" the plane completes sample 0, and the end point then completes sample 1, which
        // has no line.
        CompleteIfDue(Keyword::EndPoint, v, at);
    }

    // Only a new line clears planeSeen, so a plane or end point after a completed sample completes
    // another one whose line fields no record wrote.
    void CompleteIfDue(Keyword keyword, const double* v, const TextPlace& at) {
        if (!lineSeen_ || !planeSeen_) return;
        // Comes before the count goes up, because the sample's number and its slot are taken from
        // the current state.
        if (report_ != nullptr) DiagnoseCompletion(keyword, v, at);
        ++records_.completed;
        // The places belong to the sample just completed; kept, they would be reported for the
        // next one.
        places_ = SlotPlaces{};
    }

    void DiagnoseCompletion(Keyword keyword, const double* v, const TextPlace& at) {
        const MeasurementSlot& slot = records_.slots.back();
        // Samples are numbered from 0 in the findings, like the index in the report's samples.
        const std::string sample = "sample " + std::to_string(records_.completed);
        if (!slot.lineWritten) {
            Add(true, at,
                sample + " is completed by a \"" + NameOf(keyword) +
                    "\" record after a completed sample without a new \"Lines\" record: its line" +
                    (slot.planeWritten ? "" : " and plane") + " fields are zero",
                "odd");
        } else {
            // Judged from the raw components kept by TakeLines; a sample without a line skips
            // this, as there is no record to point at.
            const std::string problem = VectorProblem(places_.direction[0], places_.direction[1], places_.direction[2]);
            if (!problem.empty()) Add(true, places_.lines, sample + ": the line direction " + problem, "direction");
        }
        // For an end point v[3] to v[5] are the zeros set in Read, which would be reported as a
        // zero normal.
        if (keyword == Keyword::Plane) {
            const std::string problem = VectorProblem(v[3], v[4], v[5]);
            if (!problem.empty()) Add(true, at, sample + ": the plane normal " + problem, "normal");
        }
        if (!slot.endWritten) ++report_->samples_without_end_point;
    }

    // Planes before the first line are overwritten by the first plane after it (or never complete a
    // sample), so they lie at the start of the file: one finding for all of them.
    void NoteUnusedPlanes() {
        if (unusedPlanes_ == 0) return;
        Add(true, firstUnusedPlane_,
            unusedPlanes_ == 1
                ? std::string("a \"Plane\" record before the first \"Lines\" record: it is never part of a sample")
                : std::to_string(unusedPlanes_) +
                      " \"Plane\" records from here on come before the first \"Lines\" record: none is ever part "
                      "of a sample",
            "unused");
        // Cleared because Finish calls this again, to cover input that has planes but no line at
        // all.
        unusedPlanes_ = 0;
    }

    // For "Plane", a NUL and one more letter, 7 bytes are taken and the string length is 5, so 2
    // bytes are reported as ignored.
    void NoteNulInToken(Keyword keyword, const char* token, std::uint64_t length, const TextPlace& at) {
        const std::uint64_t keywordLength = std::strlen(token);
        if (length <= keywordLength) return;
        Add(true, at,
            std::string("a NUL byte follows the \"") + NameOf(keyword) +
                "\" keyword inside its token: the run reads the token as \"" + NameOf(keyword) +
                "\" and ignores the " + std::to_string(length - keywordLength) + " byte(s) from the NUL on",
            "nul");
    }

    // A stop is kept in fields of its own and not in the findings, so ProblemCount adds it
    // separately.
    void Stop(const TextPlace& at, const std::string& reason) {
        report_->stopped_early = true;
        report_->stop_line = at.line;
        report_->stop_column = at.column;
        report_->stop_reason = reason;
    }

    // A file can repeat one oddity without end (a "Lines" record after another, never a plane):
    // beyond a number of one kind they are only counted, so that memory stays bounded.
    void Add(bool problem, const TextPlace& at, const std::string& text, const char* kind) {
        // Counts before comparing, so exactly kListedFindingsPerKind findings of a kind are listed
        // and the next one is the first left out.
        if (++perKind_[kind] > kListedFindingsPerKind) {
            ++report_->findings_left_out;
            // Kept apart from the total so that ProblemCount stays correct although the texts are
            // dropped.
            if (problem) ++report_->problems_left_out;
            return;
        }
        report_->findings.push_back({problem, at.line, at.column, text, kind});
    }

    // Runs once, after the loop, when the counts are final: the checks here concern the input as a
    // whole or a sample left open.
    void Finish() {
        NoteUnusedPlanes();
        if (records_.completed >= capacity_ && !report_->stopped_early) {
            SkipTextSpace(in_);
            const TextPlace at = text_.Place();
            // Reaching the limit is a stop just when something other than white space follows;
            // input that ends there was read in full.
            if (!std::istream::traits_type::eq_int_type(in_.peek(), std::istream::traits_type::eof()))
                Stop(at, "the " + std::to_string(capacity_) + "-sample limit is reached; the rest of the file is "
                                                                 "not read");
        }
        // A new line clears planeSeen_, so this holds when the last line got no plane after it.
        if (lineSeen_ && !planeSeen_)
            Add(true, places_.lines, "a \"Lines\" record without its \"Plane\": no sample is formed from it",
                "unfinished");

        report_->has_end_points = records_.endPointRead;
        report_->samples.clear();
        // Stops at the completed samples, so a slot still being filled does not reach the report.
        for (int i = 0; i < records_.completed; ++i) {
            const MeasurementSlot& slot = records_.slots[static_cast<std::size_t>(i)];
            BasicSample sample;
            sample.start = ArrayOf(slot.start);
            sample.direction = ArrayOf(slot.direction);
            sample.end = ArrayOf(slot.end);
            sample.plane_point = ArrayOf(slot.planePoint);
            sample.plane_normal = ArrayOf(slot.planeNormal);
            report_->samples.push_back(sample);
        }

        std::vector<ReadFinding> whole;
        if (records_.completed < kBasicMinSamples)
            whole.push_back({true, 0, 0,
                             "fewer than " + std::to_string(kBasicMinSamples) +
                                 " samples: a calibration would end with result 5 (not enough input)",
                             "samples"});
        // If no record gave an end point, that is a consistent input and not reported; a mixture
        // is.
        if (records_.endPointRead && report_->samples_without_end_point > 0)
            whole.push_back({true, 0, 0,
                             std::to_string(report_->samples_without_end_point) + " of " +
                                 std::to_string(records_.completed) +
                                 " samples have no \"Endpt\" record while others do: their end point is taken as "
                                 "(0, 0, 0)",
                             "end points"});
        // Findings about the whole file go before those with a place, which keep the order in
        // which they were added.
        report_->findings.insert(report_->findings.begin(), whole.begin(), whole.end());
    }

    // Must stay declared before in_, which reads through it: members are built in this order and
    // destroyed in reverse.
    PlaceKeepingBuffer text_;
    std::istream in_;
    const int capacity_;
    MeasurementFile* report_;
    MeasurementRecords records_;
    bool lineSeen_ = false;
    bool planeSeen_ = false;
    SlotPlaces places_;
    int unusedPlanes_ = 0;
    TextPlace firstUnusedPlane_;
    std::map<std::string, int> perKind_;
};

}  // namespace

// The source is read from its current position. A capacity of zero or less gives no samples, as
// the loop is not entered.
MeasurementRecords ReadMeasurementRecords(std::streambuf& source, int capacity, MeasurementFile* report) {
    RecordReader reader(source, capacity, report);
    return reader.Read();
}

// With an early stop, 2 problems left out and 3 listed, the result is 1 + 2 + 3 = 6. Findings that
// are not problems, such as a replaced record, do not count.
long long MeasurementFile::ProblemCount() const {
    if (!readable) return 1;
    long long count = (stopped_early ? 1 : 0) + problems_left_out;
    for (const ReadFinding& finding : findings) count += finding.problem ? 1 : 0;
    return count;
}

// Does not throw for an unreadable path: the result then has an error text and readable keeps its
// initial value.
MeasurementFile ReadMeasurementFile(const std::string& path) {
    MeasurementFile file;
    file.path = path;
    file.error = SpecialFileReason(path);
    if (!file.error.empty()) return file;
    // Opened as the run opens it (text mode), so that both see the same characters.
    std::ifstream in(path);
    std::error_code ignored;
    // A directory can open without an error on some platforms, so it is checked separately; the
    // error_code form reports failure without throwing.
    if (!in || std::filesystem::is_directory(path, ignored)) {
        file.error = UnreadableFileReason(path);
        if (file.error.empty()) file.error = "cannot be opened";
        return file;
    }
    file.readable = true;
    in.imbue(std::locale::classic());
    (void)ReadMeasurementRecords(*in.rdbuf(), kBasicMaxSamples, &file);
    // The samples and findings are already in file, filled through the pointer, which is why the
    // returned records are dropped.
    return file;
}

}  // namespace gyracal
