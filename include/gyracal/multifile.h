#ifndef GYRACAL_MULTIFILE_H
#define GYRACAL_MULTIFILE_H

// The multi-file calibration as a value: options in, one MultiFileRun out. The exported
// fnGyraCalibrationPro is a client of RunMultiFile; so are the tool and the other bindings.
//
//   gyracal::MultiFileOptions options;
//   options.files = {{"scan1.bin", "plane1.txt"}, {"scan2.bin", "plane2.txt"}};
//   options.start = start_matrix;
//   options.output_folder = "run-2";
//   gyracal::MultiFileRun run = gyracal::RunMultiFile(options);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gyracal/export.h"
#include "gyracal/readers.h"
#include "gyracal/recommendation.h"
#include "gyracal/refinement.h"
#include "gyracal/run_common.h"

namespace gyracal {

// One measurement: a scan file of 12856-byte records and the tracker's plane file.
struct FilePair {
    std::string scan;
    std::string plane;
};

// The limits a multi-file run's refined matrix is graded by, both strict. The defaults are the
// method's own, the values the exported function always grades by.
struct MultiFileLimits {
    double mean_distance_mm = 0.1;   // mean distance residual of the kept samples
    double mean_angle_deg = 0.05;    // mean angle residual of the kept samples

    // False, with `why` set when it is not null, unless both are positive finite numbers.
    GYRACAL_API bool IsValid(std::string* why) const;
    GYRACAL_API bool IsDefault() const;
};

// A record of one scan file left out of the run, as if it were not in the file: `file` is the
// pair's index in MultiFileOptions::files, `record` the record's in its scan file (both from 0).
struct RecordExclusion {
    std::size_t file = 0;
    std::size_t record = 0;
};

struct MultiFileOptions {
    // The file pairs, in order (at least one). Reading stops at the first pair that cannot be
    // opened; the run then uses the pairs before it.
    std::vector<FilePair> files;
    // The starting matrix; its rotation and translation become the six parameters.
    Matrix4 start = IdentityMatrix();
    // Else read the start from this file (16 numbers, the format of "<n>-Trova.txt").
    std::string start_file;

    // Largest accepted per-file spread (mm) under the start: a file above it stops the run with
    // Failed. None: no limit.
    std::optional<double> tolerance_mm;
    // Compute each file's spread under the start (as the exported function does when given a
    // tolerance buffer). Always done when tolerance_mm is set.
    bool file_spreads = true;

    // Where the final report goes, created when missing. Empty: the exported function's place
    // (the first scan file's folder, or "TrovaInfiledReport" in the working directory; on Windows
    // `\TrovaInfiledReport` of the current drive, written only when that folder exists).
    std::string output_folder;
    // Which files to write (OutputFile bits; only kFinalReportFile concerns this run).
    unsigned write_files = kAllFiles;
    // Write the report under a temporary name beside it and rename it into place once complete: an
    // interrupted run never leaves a truncated report where a good one stood, and a link planted at
    // its name is replaced, not followed. Off: truncated and written in place, as the exported
    // function does.
    bool replace_files_safely = false;
    // Receives the lines the exported function prints and the text of its error box.
    MessageSink messages;
    // Receives the progress in percent, as fnGyraCalibProgress would read it at that moment.
    ProgressCallback progress;
    // Asked between the run's stages and once per solver iteration (right after the progress
    // moved); once it returns true the run ends there: `stopped` is set, no result is set, no report
    // is written and nothing is refined. A binding uses it to end a run whose callback raised.
    // Null: never asked (the exported function's runs).
    std::function<bool()> stop_requested;

    // Then refine the matrix by robust least squares on every sample of the run's own grid (no
    // second intake; the kept samples only grade the refined matrix); the run value's `refinement`
    // holds the outcome.
    bool refine = false;

    // Radius of the reflector (mm): a scanned point lies this far from its file's plane.
    double smr_radius = 19.05;
    // What the grading, the least-squares grade and the recommendation hold the figures against.
    MultiFileLimits limits;
    // Records left out: not read into the grid, so neither fitted nor graded. The grid still
    // visits every 15th record of a file; an excluded one among them is skipped.
    std::vector<RecordExclusion> excluded_records;

    // Threads of the calibration's model evaluations: 0 the hardware's, 1 the calling thread only;
    // never more than the files read. Every figure, report and message is the same for any count.
    int threads = 0;

    // False, with `why` set when it is not null, when a field is out of range.
    GYRACAL_API bool IsValid(std::string* why) const;
};

// (mean distance residual, mean angle residual, spread of the distance residuals) of a transform
// over the samples of the grid or the kept ones.
struct Evaluation {
    bool computed = false;
    double mean_distance_mm = 0.0;
    double mean_angle_deg = 0.0;
    double spread_mm = 0.0;
};

// Why a Levenberg–Marquardt pass stopped.
enum class SolverStop {
    NotRun,          // not started (unknown objective, wrong parameter count, perfect start)
    Parameters,      // the step became small
    ChiSquare,       // χ² per model value below its threshold
    Gradient,        // the gradient became small
    IterationLimit,  // 200 iterations
    Requested        // MultiFileOptions::stop_requested said yes during the pass
};

GYRACAL_API const char* SolverStopName(SolverStop stop);

struct SolverSummary {
    int iterations = 0;
    int accepted_steps = 0;
    int model_evaluations = 0;
    double initial_chi_square = 0.0;
    double final_chi_square = 0.0;
    double final_damping = 0.0;
    bool initial_guess_near_optimal = false;
    SolverStop stop = SolverStop::NotRun;

    // "12 iterations (9 accepted), chi2 3 -> 0.002, stopped: parameters"
    GYRACAL_API std::string BriefReport() const;
};

// What one file pair contributed.
struct FileOutcome {
    FilePair files;
    bool read = false;                 // opened and taken into the run
    std::size_t records = 0;           // complete records in the scan file
    std::size_t trailing_bytes = 0;    // a piece shorter than a record at its end, ignored
    std::size_t grid_records = 0;      // records the sample grid visits (every 15th)
    std::size_t grid_samples = 0;      // points it visits (every 25th of each)
    std::size_t kept_samples = 0;      // of those, kept by the outlier rejection
    // The grid samples of each record the grid visits, in file order (record kGridRecordStep·i), so a
    // client can tell which record and point a sample number stands for.
    std::vector<std::uint32_t> grid_record_samples;
    std::size_t plane_points = 0;      // points of the plane file
    bool plane_fitted = false;         // false: the fit failed and the normal is (0, 0, 0)
    std::array<double, 3> plane_normal{};
    std::array<double, 3> plane_centroid{};
    double spread_mm = -1.0;           // under the start; −1 with fewer than 5 kept samples
    bool spread_computed = false;      // spread_mm was evaluated (file_spreads or a tolerance)
    bool plane_stopped_early = false;  // the plane file stopped being numbers before its end
    // What the run's own reading of the two files came upon, as ReadScanFile (the records the grid
    // visits) and ReadPlaneFile report it: problems first, then notes. A plane file's stop comes
    // first, as a problem of kind "stop" with its place and reason.
    std::vector<ReadFinding> scan_findings;
    std::vector<ReadFinding> plane_findings;
};

struct MultiFileRun {
    // Set when the run did not start (invalid options, an unreadable start file).
    std::string error;
    bool ok() const { return error.empty(); }

    // What the exported function returns: true when the run went through to its report.
    bool completed = false;
    // False when the run stopped before setting a result code (no pair could be read): the
    // exported function then leaves the previous code in place.
    bool result_set = false;
    ResultCode result = ResultCode::None;
    // MultiFileOptions::stop_requested said yes: the run ended early without a result (result_set
    // false, completed false); the intake and the passes up to the stop are filled in.
    bool stopped = false;
    bool rejected_by_tolerance = false;

    Matrix4 start{};
    Matrix4 matrix{};                  // the refined transform (valid when completed or refined)
    // Both passes went through and `matrix` holds their transform, also when a later step failed.
    bool refined = false;

    std::vector<FileOutcome> files;    // one per pair given; `read` tells which were used
    std::size_t samples_total = 0;     // samples of the grid over all files
    std::size_t samples_kept = 0;
    std::vector<long long> kept_sample_numbers;   // ascending, numbered over the whole grid

    Evaluation initial_all, initial_kept, final_all, final_kept;
    SolverSummary first_pass;          // rotation only
    SolverSummary second_pass;         // all six parameters
    // Distance residuals (mm) of the kept samples under the refined matrix, in kept order.
    std::vector<double> final_residuals_mm;
    // Distance residuals (mm) of every sample of the grid, file after file in grid order, under the
    // start (initial_all) and the refined matrix (final_all); empty when that evaluation was not made.
    std::vector<double> initial_all_residuals_mm;
    std::vector<double> final_all_residuals_mm;

    // The kept samples' mean distance, then their mean angle, against their limits; with a tolerance,
    // then one check per file whose spread was computed, in file order.
    std::vector<GradeCheck> grade;
    std::vector<WrittenFile> files_written;
    std::vector<std::string> warnings;

    // With MultiFileOptions::refine: the least-squares refinement (NotEnoughData when the run gave
    // no matrix to start from).
    std::optional<Refinement> refinement;

    // Which matrix to use, why, how good it is and whether it may be used: the one answer every
    // client shows (gyracal/recommendation.h). Filled by every run that started.
    Recommendation recommendation;

    GYRACAL_API std::string BriefReport() const;
    GYRACAL_API std::string FullReport() const;
};

// Runs one multi-file calibration. Never throws; bad options give a run with `error` set.
GYRACAL_API MultiFileRun RunMultiFile(const MultiFileOptions& options);

}  // namespace gyracal

#endif
