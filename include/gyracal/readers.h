#ifndef GYRACAL_READERS_H
#define GYRACAL_READERS_H

// The input files of both calibrations, read by the code the runs read them with, and what a person
// should know about them: where and why reading stopped, and records that read in a way the writer
// may not have meant. A client that checks a file before a run sees exactly what the run will see.
//
//   gyracal::MeasurementFile file = gyracal::ReadMeasurementFile("GyraCalibrationInput.txt");
//   if (!file.readable) { /* file.error says why */ }
//   if (file.stopped_early) { /* file.stop_line, file.stop_column, file.stop_reason */ }
//   for (const gyracal::ReadFinding& finding : file.findings) { ... }
//
// Lines and columns count from 1; columns count bytes. Every reader stops where its run stops, so
// none reads further into a file than the run would, except to tell whether anything follows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/export.h"
#include "gyracal/run_common.h"

namespace gyracal {

// One thing about a file worth a look.
struct ReadFinding {
    bool problem = true;    // false: worth knowing, but the run reads the file as intended
    long long line = 0;     // where it is; 0 when it concerns the file as a whole or a binary file
    long long column = 0;
    std::string text;       // one sentence, without the place
    std::string kind;       // findings of one kind come in numbers: a client may list a few of each
};

// --- the measurement input file of a basic run ----------------------------------------------------
// Records "Lines" (a label and six numbers: start point, direction), "Endpt" (a label and three) and
// "Plane" (a label and six: point, normal), separated by any white space, numbers as C++ stream
// extraction reads them in the C locale. Any other token, or a field that does not parse, ends the
// reading; so does the kBasicMaxSamples-th sample. Keywords compare as C strings, so a NUL byte
// right after one ends it: "Lines<NUL>x" is a "Lines" record. Reading writes no file (the run's
// plane-data file is the run's).
constexpr int kListedFindingsPerKind = 1000;

struct MeasurementFile {
    std::string path;
    bool readable = false;            // false: nothing was read and `error` says why
    std::string error;

    // The samples a run takes from the file, bit for bit: direction and normal made unit length,
    // and the fields no record gave (an odd sample's line, a missing end point) zero.
    std::vector<BasicSample> samples;
    bool has_end_points = false;      // an "Endpt" record was read: the run uses end points
    int samples_without_end_point = 0;
    int lines_records = 0;            // records that parsed, whether or not they completed a sample
    int endpt_records = 0;
    int plane_records = 0;

    // Whether reading ended before the end of the file, and where and why.
    bool stopped_early = false;
    long long stop_line = 0;
    long long stop_column = 0;
    std::string stop_reason;

    // Those about the file as a whole first, then those of single records as reading comes upon them;
    // at most kListedFindingsPerKind of one kind, the others only counted.
    std::vector<ReadFinding> findings;
    long long findings_left_out = 0;
    long long problems_left_out = 0;  // of those left out, the problems

    // An unreadable file, an early stop and every finding that is a problem count one each.
    GYRACAL_API long long ProblemCount() const;
};

GYRACAL_API MeasurementFile ReadMeasurementFile(const std::string& path);

// --- a matrix file: "<n>-Trova.txt", a start matrix -----------------------------------------------
// Up to 16 numbers, row by row, separated by white space, read as the C library's scanf reads them
// (so "nan", "inf" and hexadecimal floating-point numbers count as numbers). Reading stops at the
// first that does not parse; the elements after it keep the identity's values.
enum class MatrixPrecision {
    Single,  // rounded to float: what a basic run makes of its current-matrix file
    Double   // as written: for a start matrix that carries more digits than a float holds
};

struct MatrixFile {
    std::string path;
    bool readable = false;
    std::string error;

    Matrix4 matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int count = 0;                    // numbers that parsed, at most 16

    // Text that is not a number before the 16th, or any text after it: where reading ended and why.
    // A file that ends before the 16th number is no early stop; a finding says so.
    bool stopped_early = false;
    long long stop_line = 0;
    long long stop_column = 0;
    std::string stop_reason;

    std::vector<ReadFinding> findings;  // fewer than 16 numbers; elements that are not finite numbers
};

GYRACAL_API MatrixFile ReadMatrixFile(const std::string& path,
                                      MatrixPrecision precision = MatrixPrecision::Single);

// The one rule for a matrix file a user names (a start matrix, a saved matrix, a current matrix
// given by its file name; not the "<n>-Trova.txt" a basic run finds by its number): 16 finite
// numbers, row by row, read with every digit (double precision). Anything else is refused: false,
// with `error` saying what is wrong and where, and `matrix` left as it was.
GYRACAL_API bool ReadNamedMatrixFile(const std::string& path, Matrix4* matrix, std::string* error);

// --- the scan file of a multi-file run ------------------------------------------------------------
// Records of kScanRecordSize bytes, little-endian: a pose (rotation row by row, then translation; 12
// floats), kScanRecordPoints points (x, y, z and an unused float) and a point count. A piece
// shorter than a record at the end is ignored. The run's sample grid takes every kGridRecordStep-th
// record and of each every kGridSampleStep-th point below its count (at most kScanRecordPoints).
constexpr std::size_t kScanRecordSize = 12856;
constexpr int kScanRecordPoints = 800;
constexpr int kGridRecordStep = 15;
constexpr int kGridSampleStep = 25;

struct ScanFileOptions {
    // True: every record is read and checked. False: only the records the sample grid visits, as
    // the run reads them (seeking over the others when the size of the file is known); the
    // findings then concern those records alone.
    bool every_record = true;
};

struct ScanFile {
    std::string path;
    bool readable = false;
    std::string error;

    std::uint64_t bytes = 0;
    std::uint64_t records = 0;            // complete records, as the run counts them
    std::uint64_t trailing_bytes = 0;     // the piece after the last complete record
    bool every_record_read = false;
    std::uint64_t records_checked = 0;

    // Over the records checked:
    std::uint64_t records_over_capacity = 0;  // a point count above 800 (only 800 are read)
    long long first_over_capacity = -1;       // record index, −1 when none
    std::uint64_t non_finite_poses = 0;
    std::uint64_t non_finite_points = 0;      // among the points below each record's count
    long long first_non_finite = -1;

    // What the run's sample grid takes from the file.
    std::uint64_t grid_records = 0;
    std::uint64_t grid_samples = 0;

    std::vector<ReadFinding> findings;        // problems first, then notes
};

GYRACAL_API ScanFile ReadScanFile(const std::string& path, const ScanFileOptions& options = {});

// Consecutive records of a scan file in plain arrays, for clients that want the poses and points
// themselves (a binding can hand them on as N×4×4 and N×800×3 arrays without copying).
struct ScanRecordBlock {
    std::vector<std::uint64_t> indices;      // record index in the file, one per record
    std::vector<float> poses;                // 16 per record: row-major 4×4, last row (0, 0, 0, 1)
    std::vector<float> points;               // 800 × 3 per record: x, y, z of all 800 slots as stored
    std::vector<std::uint32_t> point_counts; // as stored; slots at and above it hold no point
    std::size_t size() const { return indices.size(); }
};

// ReadScanFile that also hands over the records it checks (every record, or with every_record
// false those the sample grid visits), from the same reading: each byte is read once. `records` is
// replaced; it holds the whole file's records at once, so for a file too large for memory read the
// diagnosis alone and the records with ScanFileRecords.
GYRACAL_API ScanFile ReadScanFile(const std::string& path, const ScanFileOptions& options, ScanRecordBlock* records);

// Reads a scan file record by record, a block at a time, so that memory stays within what one block
// holds however long the file is. Not copyable; one object per open file.
class GYRACAL_API ScanFileRecords {
public:
    // `step`: 1 for every record, kGridRecordStep for the records the sample grid visits.
    explicit ScanFileRecords(const std::string& path, std::uint32_t step = 1);
    ~ScanFileRecords();
    ScanFileRecords(ScanFileRecords&& other) noexcept;
    ScanFileRecords& operator=(ScanFileRecords&& other) noexcept;
    ScanFileRecords(const ScanFileRecords&) = delete;
    ScanFileRecords& operator=(const ScanFileRecords&) = delete;

    bool ok() const;                  // false: the file cannot be read; error() says why
    const std::string& error() const;
    // Replaces `block` with up to `most` further records; false (and an empty block) at the end.
    bool Next(std::size_t most, ScanRecordBlock* block);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// --- the plane file of a multi-file run -----------------------------------------------------------
// Two integers the run does not use, then x y z triples up to the first that does not parse.
struct PlaneFile {
    std::string path;
    bool readable = false;
    std::string error;

    std::vector<std::array<double, 3>> points;  // the points the run takes, in file order
    bool header_read = false;         // false: the two integers did not parse and no point is read

    // Where reading ended before the end of the file, and why: a number that does not parse, a
    // point cut short by the end, or (header_read false) the header.
    bool stopped_early = false;
    long long stop_line = 0;
    long long stop_column = 0;
    std::string stop_reason;

    // How flat the points are: the plane of least squared distances through their centroid (from
    // three points on; the run fits its own plane, which lies close to this one).
    bool spans_plane = false;         // false: fewer than three points, or they lie on a line
    std::array<double, 3> centroid{};
    std::array<double, 3> normal{0.0, 0.0, 1.0};
    double flatness_rms_mm = 0.0;     // RMS distance of the points from that plane

    std::vector<ReadFinding> findings;
};

GYRACAL_API PlaneFile ReadPlaneFile(const std::string& path);

}  // namespace gyracal

#endif
