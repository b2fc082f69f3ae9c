/*
 * Reads binary scan files made of fixed-size records, either in one pass or block by block.
 * ReadScanFile opens and closes the file around ReadScanFileRecords, which gathers the sparse grid
 * of records and points for the residual model while CheckRecord tallies defects and optionally
 * copies whole records into a ScanRecordBlock. Once the totals are known, AddFindings words them
 * as findings. ScanFileRecords is the separate incremental path: it keeps its file open in State
 * and hands out every step-th record on each call to Next.
 */
#include "multifile/scan_file_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/input_text.h"
#include "multifile/fitting_constants.h"
#include "multifile/multifile_constants.h"

namespace gyracal {

// The public constants are separate definitions of the same values; these checks stop the build
// when one side changes alone.
static_assert(kScanRecordSize == sizeof(ScanRecord), "the public record size is the record's");
static_assert(kScanRecordPoints == ::kScanPointsPerRecord, "the public point capacity is the record's");
static_assert(kGridRecordStep == kRecordStep && kGridSampleStep == kSampleStep,
              "the public grid is the one the intake visits");

namespace {

constexpr std::uint64_t kStep = kRecordStep;
constexpr std::uint32_t kPointCapacity = kScanPointsPerRecord;
// Bytes between the end of one visited record and the start of the next.
constexpr long kGapBytes = static_cast<long>((kRecordStep - 1) * kScanRecordBytes);

// The size of a regular file; false when it is none or its size cannot be known.
bool RegularFileSize(const std::string& path, std::uintmax_t& bytes) {
    std::error_code error;
    // The error_code overloads report failure without throwing, so an unreadable path simply
    // counts as having no known size.
    if (path.empty() || !std::filesystem::is_regular_file(path, error) || error) return false;
    bytes = std::filesystem::file_size(path, error);
    return !error;
}

// What the grid visits of a record: its pose and its points 0, 25, 50, … below its count, a count
// above 800 counting as 800.
void AppendVisited(FileRecords& file, const ScanRecord& record) {
    GridRecord grid{};
    std::copy(record.rotation, record.rotation + 9, grid.rotation);
    std::copy(record.translation, record.translation + 3, grid.translation);
    // An index rather than a pointer, because `points` may reallocate as later records are added.
    grid.firstPoint = static_cast<std::uint32_t>(file.points.size());
    const std::uint32_t limit = std::min<std::uint32_t>(record.pointCount, kPointCapacity);
    // A count of 60 takes points 0, 25 and 50; a full record of 800 takes 32.
    for (std::uint32_t s = 0; s < limit; s += kSampleStep) {
        const ScanPoint& p = record.points[s];
        file.points.push_back({p.x, p.y, p.z});
    }
    // The growth of `points` is the number taken. A record with a count of 0 is still stored, with
    // no points.
    grid.pointCount = static_cast<std::uint32_t>(file.points.size()) - grid.firstPoint;
    file.records.push_back(grid);
}

// Record `index` in the layout of a ScanRecordBlock: the pose as a 4×4 and all 800 point slots.
void AppendToBlock(const ScanRecord& record, std::uint64_t index, ScanRecordBlock& block) {
    // The block's arrays run in parallel: each record adds one index, 16 pose values, 2400
    // coordinates and one count.
    block.indices.push_back(index);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) block.poses.push_back(record.rotation[3 * row + column]);
        block.poses.push_back(record.translation[row]);
    }
    block.poses.insert(block.poses.end(), {0.0f, 0.0f, 0.0f, 1.0f});
    for (const ScanPoint& p : record.points) block.points.insert(block.points.end(), {p.x, p.y, p.z});
    // Stored as read, without the cap at 800, so users of the block must limit it before indexing
    // the point slots.
    block.point_counts.push_back(record.pointCount);
}

// Called once per record that is read for checking. The copy into `kept` comes first because a
// caller may want the block without a report.
void CheckRecord(const ScanRecord& record, std::uint64_t index, ScanFile* report, ScanRecordBlock* kept) {
    if (kept != nullptr) AppendToBlock(record, index, *kept);
    if (report == nullptr) return;
    ++report->records_checked;
    // The post-increment counts each oversized record, while its old value of 0 lets only the
    // first one set the index.
    if (record.pointCount > kPointCapacity && report->records_over_capacity++ == 0)
        report->first_over_capacity = static_cast<long long>(index);
    bool poseFinite = true;
    for (float value : record.rotation) poseFinite = poseFinite && std::isfinite(value);
    for (float value : record.translation) poseFinite = poseFinite && std::isfinite(value);
    // Covers each used point, not just those on the grid; slots past the count may hold anything
    // and are not judged.
    const std::uint32_t used = std::min<std::uint32_t>(record.pointCount, kPointCapacity);
    std::uint64_t badPoints = 0;
    for (std::uint32_t p = 0; p < used; ++p) {
        const ScanPoint& point = record.points[p];
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) ++badPoints;
    }
    if (!poseFinite) ++report->non_finite_poses;
    report->non_finite_points += badPoints;
    // Relies on the field starting negative; once an index is stored, later records leave it
    // alone.
    if ((!poseFinite || badPoints > 0) && report->first_non_finite < 0)
        report->first_non_finite = static_cast<long long>(index);
}

// Needs the totals in the report to be final. The capacity and non-finite counts cover only
// checked records, so they depend on how much of the file was read.
void AddFindings(ScanFile* report) {
    auto add = [report](bool problem, const std::string& text, const char* kind) {
        report->findings.push_back({problem, 0, 0, text, kind});
    };
    if (report->records == 0) add(true, "no whole record: the file contributes no samples", "records");
    if (report->trailing_bytes > 0)
        add(true,
            std::to_string(report->trailing_bytes) +
                " bytes after the last whole record (a cut-off file?); the reader ignores them",
            "trailing");
    if (report->records_over_capacity > 0)
        add(true,
            std::to_string(report->records_over_capacity) + " record(s) with a point count above " +
                std::to_string(kPointCapacity) + " (first: record " + std::to_string(report->first_over_capacity) +
                "); only " + std::to_string(kPointCapacity) + " points of each are read",
            "capacity");
    if (report->non_finite_poses > 0 || report->non_finite_points > 0)
        add(true,
            "values that are not finite numbers: " + std::to_string(report->non_finite_poses) + " pose(s), " +
                std::to_string(report->non_finite_points) + " point(s) (first in record " +
                std::to_string(report->first_non_finite) + ")",
            "non-finite");
    // Uses the same limit and comparison as ComputeResiduals. An empty file is left out because it
    // already has its own finding above.
    if (report->records > 0 && report->grid_samples <= static_cast<std::uint64_t>(kMinAngleFitPoints))
        add(false,
            "only " + std::to_string(report->grid_samples) +
                " samples on the sample grid: the file gives no angle residual (more than " +
                std::to_string(kMinAngleFitPoints) + " are needed)",
            "grid");
}

}  // namespace

// Expects `file` at its start and opened from `path`, since seeks are relative and the size is
// looked up by name. `report` and `kept` may each be null; closing the file stays with the caller.
FileRecords ReadScanFileRecords(std::FILE* file, const std::string& path, const ScanFileOptions& options,
                                ScanFile* report, ScanRecordBlock* kept) {
    FileRecords records;
    // 12856 bytes: on the heap, so that a reader on a small stack is no concern.
    auto record = std::make_unique<ScanRecord>();
    std::uintmax_t size = 0;
    const bool sized = RegularFileSize(path, size);
    const std::uint64_t total = sized ? size / kScanRecordBytes : 0;
    std::uint64_t trailing = sized ? size - total * kScanRecordBytes : 0;
    bool failed = false;

    if (sized && !options.every_record) {
        // Seek over the records between two visited ones; the position after reading record i is
        // the start of record i + 1.
        std::uint64_t index = 0;
        for (; index < total; index += kStep) {
            // Seeking past the end of a file can succeed, so it is the read after it that notices
            // a file shorter than its size promised.
            if ((index > 0 && std::fseek(file, kGapBytes, SEEK_CUR) != 0) ||
                std::fread(record.get(), kScanRecordBytes, 1, file) != 1) {
                failed = true;
                break;
            }
            AppendVisited(records, *record);
            CheckRecord(*record, index, report, kept);
        }
        // Counts the skipped records too, not just the visited ones. After a failure it is the
        // index of the visited record that could not be read.
        records.recordCount = static_cast<std::size_t>(failed ? index : total);
    } else {
        // From start to end. With a known size no further than it, as the seeking reader.
        std::uint64_t index = 0;
        std::size_t got = 0;
        // With an unknown size, as for a pipe, only a short read ends the loop.
        for (; !sized || index < total; ++index) {
            // An element size of 1 makes fread return the bytes it got, which the unsized case
            // needs for its trailing count.
            got = std::fread(record.get(), 1, kScanRecordBytes, file);
            if (got != kScanRecordBytes) break;
            const bool visited = index % kStep == 0;
            if (visited) AppendVisited(records, *record);
            // Records off the grid are checked only on request, so without that option a stream
            // gives the same tallies as a seekable file.
            if (visited || options.every_record) CheckRecord(*record, index, report, kept);
        }
        if (!sized) {
            records.recordCount = static_cast<std::size_t>(index);
            // The last short read holds the bytes after the final whole record, 0 when the stream
            // ended on a record boundary.
            trailing = got;
        } else if (index < total) {
            // The seeking reader would have failed at the first visited record from here on.
            failed = true;
            // Rounds up to the next visited index. If the step were 10, a short read at record 12
            // would give (12 + 9) / 10 * 10 = 20, capped at `total` when no visited record
            // remains.
            records.recordCount = static_cast<std::size_t>(std::min(total, (index + kStep - 1) / kStep * kStep));
        } else {
            records.recordCount = static_cast<std::size_t>(total);
        }
    }

    if (report != nullptr) {
        report->records = records.recordCount;
        report->bytes = sized ? size : records.recordCount * kScanRecordBytes + trailing;
        report->trailing_bytes = failed ? 0 : trailing;
        // Compares counts instead of the option, so a file with a single record counts as fully
        // read even on the grid.
        report->every_record_read = report->records_checked == report->records;
        report->grid_records = records.records.size();
        report->grid_samples = records.points.size();
        // Comes last because the findings are worded from the fields set above.
        AddFindings(report);
    }
    return records;
}

ScanFile ReadScanFile(const std::string& path, const ScanFileOptions& options) {
    return ReadScanFile(path, options, nullptr);
}

ScanFile ReadScanFile(const std::string& path, const ScanFileOptions& options, ScanRecordBlock* records) {
    // Cleared before anything can fail, so an early return never leaves records of a previous file
    // in the block.
    if (records != nullptr) *records = ScanRecordBlock{};
    ScanFile report;
    report.path = path;
    report.error = SpecialFileReason(path);
    if (!report.error.empty()) return report;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::error_code ignored;
    // On some platforms fopen succeeds on a directory and only reading fails, hence the separate
    // test.
    if (file == nullptr || std::filesystem::is_directory(path, ignored)) {
        if (file != nullptr) std::fclose(file);
        report.error = UnreadableFileReason(path);
        // Keeps `error` non-empty whenever `readable` stays false.
        if (report.error.empty()) report.error = "cannot be opened";
        return report;
    }
    report.readable = true;
    (void)ReadScanFileRecords(file, path, options, &report, records);
    std::fclose(file);
    return report;
}

// --- record by record ------------------------------------------------------------------------------

struct ScanFileRecords::State {
    std::FILE* file = nullptr;
    std::string error;
    std::uint32_t step = 1;
    std::uint64_t next = 0;       // index of the next record to hand out
    bool seekable = false;
    bool ended = false;
    // Reused for each record; SkipGap also reads skipped records into it, which is harmless once
    // Next has copied the contents to the block.
    std::unique_ptr<ScanRecord> record = std::make_unique<ScanRecord>();

    ~State() {
        if (file != nullptr) std::fclose(file);
    }

    // Moves to the record `next` from just after record next − step (or the start).
    bool SkipGap() {
        if (next == 0 || step == 1) return true;
        // Widened before multiplying, so a large step cannot overflow 32 bits. A step of 3 skips
        // two records.
        const std::uint64_t gap = (static_cast<std::uint64_t>(step) - 1) * kScanRecordBytes;
        // fseek takes a long, which has 32 bits on some platforms; a larger gap, or a file that is
        // not regular, is read through instead.
        if (seekable && gap <= static_cast<std::uint64_t>(LONG_MAX))
            return std::fseek(file, static_cast<long>(gap), SEEK_CUR) == 0;
        for (std::uint32_t k = 1; k < step; ++k)
            if (std::fread(record.get(), kScanRecordBytes, 1, file) != 1) return false;
        return true;
    }
};

ScanFileRecords::ScanFileRecords(const std::string& path, std::uint32_t step) : state_(std::make_unique<State>()) {
    // A step of 0 would hand out the same index forever, so it counts as 1.
    state_->step = step == 0 ? 1 : step;
    state_->error = SpecialFileReason(path);
    if (!state_->error.empty()) return;
    std::error_code ignored;
    state_->file = std::fopen(path.c_str(), "rb");
    if (state_->file == nullptr || std::filesystem::is_directory(path, ignored)) {
        if (state_->file != nullptr) std::fclose(state_->file);
        // Reset after closing, so that ok() is false and the State destructor does not close the
        // file twice.
        state_->file = nullptr;
        state_->error = UnreadableFileReason(path);
        if (state_->error.empty()) state_->error = "cannot be opened";
        return;
    }
    std::uintmax_t size = 0;
    // Only whether a size can be had matters here; the end is found by reading, not from the size.
    state_->seekable = RegularFileSize(path, size);
}

// Defaulted here, where State is a complete type, as the unique_ptr needs in order to delete it.
ScanFileRecords::~ScanFileRecords() = default;
ScanFileRecords::ScanFileRecords(ScanFileRecords&& other) noexcept = default;
ScanFileRecords& ScanFileRecords::operator=(ScanFileRecords&& other) noexcept = default;

bool ScanFileRecords::ok() const { return state_ != nullptr && state_->file != nullptr; }

const std::string& ScanFileRecords::error() const {
    // Static because the function returns a reference and a moved-from reader has no State to hold
    // the text.
    static const std::string kMoved = "no file (the reader was moved from)";
    return state_ != nullptr ? state_->error : kMoved;
}

// Replaces the block with up to `most` records and returns false once none are left. With step 3
// and `most` 2, a file of 8 records gives records 0 and 3, then 6 alone, then false.
bool ScanFileRecords::Next(std::size_t most, ScanRecordBlock* block) {
    *block = ScanRecordBlock{};
    if (!ok() || state_->ended) return false;
    State& s = *state_;
    for (std::size_t n = 0; n < most; ++n) {
        // The gap is skipped before a read rather than after it, so the last record is handed out
        // even when fewer than step − 1 records follow. A partial record at the end fails the read
        // and is dropped.
        if (!s.SkipGap() || std::fread(s.record.get(), kScanRecordBytes, 1, s.file) != 1) {
            // Remembered so that later calls return at once instead of reading on from an
            // undefined position.
            s.ended = true;
            break;
        }
        AppendToBlock(*s.record, s.next, *block);
        s.next += s.step;
    }
    // A block cut short by the end still counts as success; the next call reports the end. A
    // `most` of 0 also returns false, without ending the reader.
    return block->size() > 0;
}

}  // namespace gyracal
