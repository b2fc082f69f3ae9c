#ifndef GYRACAL_BASIC_H
#define GYRACAL_BASIC_H

// The basic calibration as a value: options in, one BasicRun out. The exported fnGyraCalibration
// is a client of RunBasic; so are the tool and the other language bindings.
//
//   gyracal::BasicOptions options;
//   options.input_path = "GyraCalibrationInput.txt";
//   options.current_matrix = gyracal::IdentityMatrix();
//   options.output_folder = "run-1";
//   gyracal::BasicRun run = gyracal::RunBasic(options);
//   if (!run.ok()) { /* run.error says why it did not start */ }
//   for (const gyracal::GradeCheck& check : run.grade) { ... }

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gyracal/export.h"
#include "gyracal/recommendation.h"
#include "gyracal/refinement.h"
#include "gyracal/run_common.h"

namespace gyracal {

// What the readers make of an input file (gyracal/readers.h).
struct MeasurementFile;
struct MatrixFile;

// Most samples a basic run holds; the reader stops there.
constexpr int kBasicMaxSamples = 3000;
// Fewest valid samples a basic run works with.
constexpr int kBasicMinSamples = 10;

// One sample: a line measured in the accessory's frame and the plane (tracker frame) it lies on.
struct BasicSample {
    std::array<double, 3> start{};        // mm
    std::array<double, 3> direction{};    // made unit length on intake, as the file reader does
    std::array<double, 3> end{};          // mm; used only when the set has end points
    std::array<double, 3> plane_point{};  // mm
    std::array<double, 3> plane_normal{}; // made unit length on intake
};

// The limits a basic run is graded by. The defaults are the method's own, the values the exported
// function always grades by; a run given others says so in every output of the tool.
struct BasicLimits {
    // Largest line-to-plane angle RMS of an accepted matrix (rad).
    double angle_rms_rad = 0.0015;
    // Largest deviation of a distance RMS from the reflector radius (mm).
    double distance_deviation_mm = 0.05;
    // A new matrix whose angle RMS is below the current one's by more than this wins whatever its
    // distances (rad).
    double angle_margin_rad = 0.00015;

    // False, with `why` set when it is not null, unless every limit is a positive finite number
    // (the margin may be 0).
    GYRACAL_API bool IsValid(std::string* why) const;
    GYRACAL_API bool IsDefault() const;
};

struct BasicOptions {
    // --- input: a measurement input file, or samples in memory ---------------------------------
    // The measurement input file ("Lines", "Endpt", "Plane" records). Empty: the default name
    // "GyraCalibrationInput.txt" in the working directory. With in-memory samples it only names
    // the run in the reports (and, without an output folder, places them).
    std::string input_path;
    // Samples in memory instead of the file (at most kBasicMaxSamples).
    std::optional<std::vector<BasicSample>> samples;
    // Whether the in-memory samples carry end points.
    bool samples_have_end_points = false;

    // --- the current matrix the new one must beat ----------------------------------------------
    // As a value; takes precedence over the two below.
    std::optional<Matrix4> current_matrix;
    // Else read from this file: 16 finite numbers, every digit kept (ReadNamedMatrixFile); a file
    // that holds anything else stops the run before it starts.
    std::string current_matrix_file;
    // Else "<current_matrix_number>-Trova.txt" in current_matrix_folder, or in the output folder
    // (the working directory without one), read as the exported function reads it (single
    // precision; missing numbers keep the identity's). A file that does not exist counts as the
    // identity ...
    int current_matrix_number = 0;
    std::string current_matrix_folder;
    // ... unless this is set: then a current-matrix file that cannot be opened is an error and
    // the run does not start.
    bool require_current_matrix = false;

    // --- outputs ---------------------------------------------------------------------------------
    // Where every file of the run goes, created when missing. Empty: where the exported function
    // puts each file (the working directory; the report and summary beside the input file, or,
    // for an input path without a folder, in the working directory, on Windows the root of the
    // current drive).
    std::string output_folder;
    // Which files to write (OutputFile bits). The calibrated-data file is part of the run: when
    // it is selected and cannot be written, the run ends with NoSolution as the exported one does.
    unsigned write_files = kAllFiles;
    // Write each file under a temporary name beside it and rename it into place once complete:
    // a run that fails or is interrupted never leaves a truncated file where a good one stood, and
    // a link planted at a file's name is replaced, not followed. Off: files are truncated and
    // written in place, as the exported function does.
    bool replace_files_safely = false;
    // Receives the progress lines the exported function prints; null: they are dropped.
    MessageSink messages;
    // Receives the run's stage in percent (0, 1, 95, 99, 100); null: not reported.
    ProgressCallback progress;
    // Asked before the intake and after each stage (so right after every call of `progress`); once
    // it returns true the run ends there: `stopped` is set, the result stays None, no file is
    // written after that point (the files written before it are complete) and nothing is refined.
    // A binding uses it to end a run whose callback raised. Null: never asked (the exported
    // function's runs).
    std::function<bool()> stop_requested;

    // Then refine by robust least squares on every sample the run read (no second intake), from
    // the run's matrix, or without one from the current matrix or a closed-form estimate; the run
    // value's `refinement` holds the outcome, `recommended_matrix` the matrix to use.
    bool refine = false;

    // --- fixed values of the method --------------------------------------------------------------
    // Radius of the reflector (mm): a calibrated line lies this far from its plane.
    double smr_radius = 19.05;
    // Factor on the radius in the distance filter.
    double radius_scale = 1.0;
    // What the grading, the least-squares grade and the recommendation hold the figures against.
    BasicLimits limits;

    // False, with `why` set when it is not null, when a field is out of range.
    GYRACAL_API bool IsValid(std::string* why) const;
};

// Line-to-plane figures of the samples under one transform.
struct BasicStatistics {
    double angle_rms = 0.0;           // rad (a sum of squared sines turned into an angle)
    double start_distance_rms = 0.0;  // mm, start points to their planes
    double end_distance_rms = 0.0;    // mm, end points (0 without end points)
};

// One sample after the run.
struct BasicSampleOutcome {
    bool valid = false;               // used for the translation (kept by the distance filter)
    double start_distance = 0.0;      // mm, |start point to plane| under the final transform
    double end_distance = 0.0;        // mm, 0 without end points
    double start_offset = 0.0;        // mm, signed (plane point − start)·normal, final transform
    double end_offset = 0.0;
};

// The distance filter of a run: a sample is kept while its start point (and end point, with end
// points) lies no farther than the half width from `centre` (the radius times radius_scale) off its
// plane under the rotation. The half widths are the filter's factor times how far the rotated
// samples' RMS distance lies from the centre.
struct DistanceFilter {
    bool ran = false;                // false: the run stopped before it; nothing else is meaningful
    double centre_mm = 0.0;
    double start_half_width_mm = 0.0;
    double end_half_width_mm = 0.0;  // 0 without end points
};

struct BasicRun {
    // Set when the run did not start (invalid options, a required file that cannot be read);
    // nothing else is then meaningful and nothing was written.
    std::string error;
    bool ok() const { return error.empty(); }

    ResultCode result = ResultCode::None;
    // BasicOptions::stop_requested said yes: the run ended early with result None and no grade;
    // the sample counts and files_written tell how far it got.
    bool stopped = false;
    bool graded = false;              // the run reached its grading (result 1, 2 or 3)
    bool rotation_success = false;    // what the exported function returns
    bool translation_success = false;

    Matrix4 matrix{};                 // the solved transform, full translation (valid once graded)
    Matrix4 caller_matrix{};          // what the exported function hands back (translation limited)
    bool translation_limited = false; // a component beyond 1 mm: caller_matrix got (0, 0, 0)
    Matrix4 current_matrix{};
    bool current_matrix_read = false; // false: the identity, the file could not be opened
    std::string current_matrix_source;

    // The Z-rotation search.
    double rotation_angle = 0.0;      // rad, about +Z
    int search_iterations = 0;        // evaluations made
    double search_cost = 0.0;         // Σ (normal·direction)² where it stopped

    BasicStatistics raw;              // samples as read
    BasicStatistics current;          // under the current matrix
    BasicStatistics rotated;          // under the rotation alone (distances of the kept samples)
    BasicStatistics final_;           // under the whole transform

    // In this order: "rotation", "translation", "current matrix", "new matrix beats current"; the
    // first two hold the limits of the angle RMS (rad) and of the distance's deviation from the
    // radius (mm).
    std::vector<GradeCheck> grade;

    int samples_read = 0;
    int samples_valid = 0;            // after the distance filter (samples_read before it)
    int samples_removed_by_filter = 0;
    DistanceFilter distance_filter;
    bool has_end_points = false;
    std::vector<BasicSampleOutcome> samples;  // one per sample read, in file order
    std::vector<BasicSample> samples_as_read;

    // The run's own reading of its input files with what a person should know about them, as
    // ReadMeasurementFile and ReadMatrixFile (single precision) report it, from that one reading;
    // include gyracal/readers.h to look inside. Null with in-memory samples or a current matrix given
    // as a value, and for a file the run could not open.
    std::shared_ptr<const MeasurementFile> input_reading;
    std::shared_ptr<const MatrixFile> current_matrix_reading;

    // How well the kept samples' plane normals pin the translation down: the eigenvalues of
    // Σ n·nᵀ (ascending), the direction of the smallest, and their ratio (infinity when the
    // smallest is zero; 0 when no sample was kept).
    std::array<double, 3> normal_eigenvalues{};
    std::array<double, 3> weakest_direction{};
    double normal_condition_number = 0.0;

    int plane_data_number = -1;       // <n> of "plane_data_<n>.txt", −1 when none was written
    std::uint32_t elapsed_ms = 0;
    std::vector<WrittenFile> files_written;
    std::vector<std::string> warnings;

    // With BasicOptions::refine: the least-squares refinement (NotEnoughData below 5 samples).
    std::optional<Refinement> refinement;

    // Which matrix to use, why, how good it is and whether it may be used: the one answer every
    // client shows (gyracal/recommendation.h). Filled by every run that started.
    Recommendation recommendation;

    // One line: the result, the matrix's angle and translation, the samples used.
    GYRACAL_API std::string BriefReport() const;
    // Several lines: every figure above that a person judges a run by.
    GYRACAL_API std::string FullReport() const;
};

// Runs one basic calibration. Never throws; bad options give a run with `error` set.
GYRACAL_API BasicRun RunBasic(const BasicOptions& options);

}  // namespace gyracal

#endif
