/*
 * Turns plain option structs into calibration runs through the library's C handles and copies the
 * outcome back into host-owned values. Both run kinds share one path: Runner::Start has
 * MakeOptions fill an options handle, one setter at a time, then makes the C run call and lets
 * ReadRun copy the run handle into a Run. IsValid uses that same MakeOptions without callbacks, so
 * a check and a run apply the same rules. Host callbacks pass through static functions on a
 * Callbacks object that lives on Start's stack and remembers whether one of them threw. Runner
 * keeps its run handle between runs, while options handles last for a single call.
 */
#ifndef GYRACAL_GYRACAL_HPP
#define GYRACAL_GYRACAL_HPP

// A C++17 host's view of gyracal, header-only, over the per-run C interface (gyracal_run_c.h) and
// nothing else: it compiles into the host, so a host built with any compiler (Visual C++ among them)
// uses the same gyracal.dll. No C++ type crosses the library's boundary.
//
//   gyracal::portable::BasicOptions options;
//   options.input_path = "GyraCalibrationInput.txt";
//   options.output_folder = "run-1";
//   options.progress = [](double percent) { std::printf("%.0f %%\n", percent); };
//   gyracal::portable::Run run = gyracal::portable::RunBasic(options);
//   if (!run.status) std::puts(run.status.message.c_str());
//   std::puts(run.recommendation.verdict.c_str());
//
// Errors are a Status, never exceptions; a callback that throws stops its run, and the run's status
// then says so. The in-process C++ engine (gyracal/basic.h) is for g++ hosts; this is for any host.

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gyracal/gyracal_c.h"
#include "gyracal/gyracal_run_c.h"

namespace gyracal::portable {

// A row-major 4x4 rigid transform: element (r, c) at 4r + c, translation (mm) at 3, 7, 11.
using Matrix4 = std::array<double, 16>;

// The ones sit at 0, 5, 10 and 15, since a diagonal element (r, r) is at 4r + r. Result matrices
// default to this value too, so an identity in a Run may simply mean that nothing was read.
inline Matrix4 IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The outcome of a call: a gyracal_status value and the library's words for it.
struct Status {
    // A default Status is a success; MakeOptions relies on this, starting from one and letting
    // Apply replace it at the first failure.
    int code = GYRACAL_OK;
    std::string message;
    bool ok() const { return code == GYRACAL_OK; }
    // Explicit, so `if (!run.status)` works while a Status cannot slip silently into arithmetic or
    // an int parameter.
    explicit operator bool() const { return ok(); }
};

// The numbers must stay equal to those of gyracal_calib_result, gap at 4 included, because ReadRun
// casts the library's int straight to this type. The cast checks nothing: a value with no
// enumerator here comes through unchanged, so a switch over it should have a default branch.
enum class ResultCode { None = 0, NewMatrixOk = 1, CurrentMatrixOk = 2, Failed = 3, NoData = 5, NoSolution = 6 };
enum class MessageKind { Line = GYRACAL_MESSAGE_LINE, Alert = GYRACAL_MESSAGE_ALERT };
// Built from the C constants, so the cast in ReadRun stays right if their values change.
enum class MatrixChoice {
    Calibration = GYRACAL_MATRIX_CALIBRATION,
    LeastSquares = GYRACAL_MATRIX_LEAST_SQUARES,
    Current = GYRACAL_MATRIX_CURRENT,
    Start = GYRACAL_MATRIX_START,
    None = GYRACAL_MATRIX_NONE
};

using ProgressCallback = std::function<void(double percent)>;
using MessageCallback = std::function<void(MessageKind kind, std::string_view text)>;
using StopCallback = std::function<bool()>;

// One sample in memory (mm; directions and normals are made unit length on intake).
struct BasicSample {
    std::array<double, 3> start{};
    std::array<double, 3> direction{};
    std::array<double, 3> end{};
    std::array<double, 3> plane_point{};
    std::array<double, 3> plane_normal{};
};

// The options of a basic run, with the engine's defaults (gyracal/basic.h says what each means).
struct BasicOptions {
    std::string input_path;                        // empty: "GyraCalibrationInput.txt"
    // Unset and empty differ: unset skips the sample setter altogether, while an empty vector
    // still calls it with a count of 0.
    std::optional<std::vector<BasicSample>> samples;
    // Passed on together with the samples; without `samples` it has no effect.
    bool samples_have_end_points = false;
    std::optional<Matrix4> current_matrix;         // takes precedence over the file
    std::string current_matrix_file;
    int current_matrix_number = 0;                 // "<n>-Trova.txt" ...
    std::string current_matrix_folder;             // ... here (empty: the output folder)
    bool require_current_matrix = false;
    std::string output_folder;
    unsigned write_files = GYRACAL_ALL_FILES;      // gyracal_output_file bits
    bool replace_files_safely = false;
    bool refine = false;
    double smr_radius = 19.05;
    double radius_scale = 1.0;
    ProgressCallback progress;
    MessageCallback messages;
    StopCallback stop_requested;

    // False, with `why` set when it is not null, when the library refuses a field.
    bool IsValid(std::string* why = nullptr) const;
};

struct FilePair {
    std::string scan;
    std::string plane;
};

// The options of a multi-file run, with the engine's defaults (gyracal/multifile.h).
struct MultiFileOptions {
    std::vector<FilePair> files;
    // Sent on each run, even when start_file names a file as well.
    Matrix4 start = IdentityMatrix();
    std::string start_file;                        // else read the start from this file
    // Unset goes to the library as flag 0 with a filler value of 0.0, so an explicit tolerance of
    // 0.0 (flag 1) remains distinct from no tolerance.
    std::optional<double> tolerance_mm;
    bool file_spreads = true;
    std::string output_folder;
    unsigned write_files = GYRACAL_ALL_FILES;
    bool replace_files_safely = false;
    bool refine = false;
    ProgressCallback progress;
    MessageCallback messages;
    StopCallback stop_requested;

    bool IsValid(std::string* why = nullptr) const;
};

// ReadGrade fills this by position, not by name. Keep the field order in step with the braces
// there: swapping two of the strings would still compile and put the texts in the wrong fields.
struct GradeCheck {
    std::string id;        // "rotation", "translation", ..., "file_spread"
    std::string name;
    std::string reason;
    std::string unit;      // "rad", "mm", "deg", "samples"
    double figure = 0.0;
    double limit = 0.0;
    bool passed = false;
    bool tested = true;
    int file = -1;
};

// The defaults describe a run without an answer: no choice, not usable, no matrix. They survive
// when the recommendation cannot be read, and `matrix` is then the identity, so look at `usable`
// before applying it.
struct Recommendation {
    MatrixChoice choice = MatrixChoice::None;
    Matrix4 matrix = IdentityMatrix();
    bool usable = false;
    int unusable = GYRACAL_UNUSABLE_NO_MATRIX;     // gyracal_unusable
    bool same_as_current = false;
    std::string verdict;
    std::string reason;
    std::vector<GradeCheck> grade;
    bool has_uncertainty = false;
    double coverage_factor = 0.0;
    double degrees_of_freedom = 0.0;
    double standard_rotation_deg = 0.0;
    double standard_translation_mm = 0.0;
    double expanded_rotation_deg = 0.0;
    double expanded_translation_mm = 0.0;
    std::array<double, 3> expanded_rotation_axes_deg{};
    std::array<double, 3> expanded_translation_axes_mm{};
};

// Filled by position in ReadRun; a new field belongs at the end, or the braces there must change
// with it.
struct WrittenFile {
    unsigned kind = 0;     // one gyracal_output_file bit
    std::string path;
    bool complete = true;
};

struct FileOutcome {
    FilePair files;
    bool read = false;
    bool plane_fitted = false;
    bool spread_computed = false;
    bool plane_stopped_early = false;
    long long records = 0, trailing_bytes = 0, grid_records = 0, grid_samples = 0, kept_samples = 0,
              plane_points = 0;
    std::array<double, 3> plane_normal{};
    std::array<double, 3> plane_centroid{};
    // ReadRun overwrites this default with the library's figure, so spread_computed, not a
    // comparison with -1.0, tells whether there is a spread.
    double spread_mm = -1.0;
};

// The least-squares refinement: the C record's figures, its texts and the covariances.
struct Refinement {
    gyracal_run_refinement figures{};  // numbers only: its text pointers are cleared
    std::string status_name, message, verdict, termination, uncertainty_warning, start_source;
    std::vector<GradeCheck> grade;
    // Element (i, j) is at i * parameter_count + j: with six parameters, (1, 2) is at 8 of 36.
    // Empty when the library reports no covariance of this kind.
    std::vector<double> robust_covariance;   // parameter_count x parameter_count, row-major
    std::vector<double> formal_covariance;
};

// Everything one run came to, read out of its handle into values the host owns.
struct Run {
    Status status;                   // not ok: the run did not start (or a callback threw)
    int kind = GYRACAL_RUN_NONE;
    bool started = false;
    ResultCode result = ResultCode::None;
    std::string result_name;
    bool stopped = false;
    bool graded = false;             // basic
    bool completed = false;          // multi-file
    bool rotation_success = false, translation_success = false, translation_limited = false;
    int samples_read = 0;
    int samples_used = 0;
    // The three matrices stay at the identity when the run never got as far as ReadRun, for
    // example after a refused option; check `status` first.
    Matrix4 matrix = IdentityMatrix();
    Matrix4 caller_matrix = IdentityMatrix();
    Matrix4 reference_matrix = IdentityMatrix();  // basic: the current matrix; multi-file: the start
    Recommendation recommendation;
    std::vector<GradeCheck> grade;
    std::vector<std::string> warnings;
    std::vector<WrittenFile> files_written;
    std::vector<FileOutcome> files;  // multi-file
    // Empty unless the library hands out a refinement record for the run.
    std::optional<Refinement> refinement;
    std::string brief_report;
    std::string full_report;
};

namespace detail {

// The free function is a template argument, so the deleter holds no state and each handle type is
// tied to its own free function at compile time. unique_ptr does not call it for a null handle.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* handle) const { Free(handle); }
};
using BasicOptionsHandle = std::unique_ptr<gyracal_basic_options, Deleter<gyracal_basic_options, gyracal_basic_options_free>>;
using MultiFileOptionsHandle =
    std::unique_ptr<gyracal_multifile_options, Deleter<gyracal_multifile_options, gyracal_multifile_options_free>>;
using RunHandle = std::unique_ptr<gyracal_run, Deleter<gyracal_run, gyracal_run_free>>;

// An empty option string becomes a null pointer, this interface's way of saying "not given". The
// pointer is into `text` itself, so it holds only while that string lives unchanged.
inline const char* CText(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }
// Building a std::string from a null pointer is undefined, so an absent text becomes an empty one
// here.
inline std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// The host's std::functions behind the C callbacks. A callback that throws is not let into the
// library: the exception is dropped, the run asked to stop and the run's status says so.
struct Callbacks {
    // These point at the std::functions inside the caller's options, not at copies, so the options
    // must outlive the run. The address of this object is itself the `user` argument, so it must
    // not move while the library can call back.
    const ProgressCallback* progress = nullptr;
    const MessageCallback* messages = nullptr;
    const StopCallback* stop = nullptr;
    // Once set it stays set for the run: progress and message calls return at once and each stop
    // poll answers 1.
    bool threw = false;

    // Registered only when the host gave a progress function, so `progress` needs no test for
    // empty here, unlike `stop` in OnStop.
    static void OnProgress(void* user, double percent) {
        auto* self = static_cast<Callbacks*>(user);
        if (self->threw) return;
        try {
            (*self->progress)(percent);
        } catch (...) {
            // There is no way to return a stop from here; the flag waits for the next OnStop poll
            // to pass it on.
            self->threw = true;
        }
    }
    // The string_view does not own the text, and its length is given rather than found by a
    // terminator. A host that wants to keep the message must copy it inside the callback.
    static void OnMessage(void* user, int kind, const char* text, size_t length) {
        auto* self = static_cast<Callbacks*>(user);
        if (self->threw) return;
        try {
            (*self->messages)(static_cast<MessageKind>(kind), std::string_view(text, length));
        } catch (...) {
            self->threw = true;
        }
    }
    // Registered on every run, even without a host stop function, because it is the route by which
    // an exception in the other two callbacks ends the run. That is why `threw` is tested before
    // the host's function is looked at.
    static int OnStop(void* user) {
        auto* self = static_cast<Callbacks*>(user);
        if (self->threw) return 1;
        if (self->stop == nullptr || !*self->stop) return 0;
        try {
            return (*self->stop)() ? 1 : 0;
        } catch (...) {
            self->threw = true;
            // Answers "stop" in the same poll, as a host whose stop function failed can no longer
            // be asked.
            return 1;
        }
    }
};

// Applies one setter; the first failure is kept.
inline void Apply(Status& status, int code, const char* error) {
    // Setters keep running after a failure, but only the first one is recorded: if the second and
    // fifth fail, the second's code and text remain. A null error text falls back to the name of
    // the status code.
    if (status.ok() && code != GYRACAL_OK) status = Status{code, error != nullptr ? error : gyracal_status_name(code)};
}

// Builds the library's options object from the host's struct. `callbacks` is null when only
// validity is asked, and then no host function is attached. On failure the handle may still hold a
// partly filled object, so callers go by the returned Status.
inline Status MakeOptions(const BasicOptions& o, Callbacks* callbacks, BasicOptionsHandle& handle) {
    handle.reset(gyracal_basic_options_create());
    if (!handle) return Status{GYRACAL_ERROR_OUT_OF_MEMORY, "out of memory"};
    gyracal_basic_options* h = handle.get();
    Status status;
    // The setter call is the lambda's argument, so it has finished before the error text is
    // fetched; the text therefore belongs to that setter.
    auto set = [&](int code) { Apply(status, code, gyracal_basic_options_error(h)); };
    set(gyracal_basic_options_set_input_file(h, CText(o.input_path)));
    if (o.samples) {
        // The host's std::array samples are copied field by field into the C record, so neither
        // struct's layout has to match the other.
        std::vector<gyracal_basic_sample> samples(o.samples->size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const BasicSample& s = (*o.samples)[i];
            std::copy(s.start.begin(), s.start.end(), samples[i].start);
            std::copy(s.direction.begin(), s.direction.end(), samples[i].direction);
            std::copy(s.end.begin(), s.end.end(), samples[i].end);
            std::copy(s.plane_point.begin(), s.plane_point.end(), samples[i].plane_point);
            std::copy(s.plane_normal.begin(), s.plane_normal.end(), samples[i].plane_normal);
        }
        // An empty vector's data() may be null, so an empty sample list passes the address of this
        // zeroed record with a count of 0. The count is capped at 0x7fffffff before the cast,
        // since a larger size_t would not fit in an int.
        const gyracal_basic_sample none{};
        set(gyracal_basic_options_set_samples(h, samples.empty() ? &none : samples.data(),
                                              static_cast<int>(std::min<std::size_t>(samples.size(), 0x7fffffff)),
                                              o.samples_have_end_points ? 1 : 0));
    }
    // Skipped when unset, so that the identity or some other filler is not taken for a matrix the
    // host supplied.
    if (o.current_matrix) set(gyracal_basic_options_set_current_matrix(h, o.current_matrix->data()));
    set(gyracal_basic_options_set_current_matrix_file(h, CText(o.current_matrix_file)));
    set(gyracal_basic_options_set_current_matrix_number(h, o.current_matrix_number, CText(o.current_matrix_folder)));
    set(gyracal_basic_options_set_require_current_matrix(h, o.require_current_matrix ? 1 : 0));
    set(gyracal_basic_options_set_output_folder(h, CText(o.output_folder)));
    set(gyracal_basic_options_set_write_files(h, o.write_files));
    set(gyracal_basic_options_set_replace_files_safely(h, o.replace_files_safely ? 1 : 0));
    set(gyracal_basic_options_set_refine(h, o.refine ? 1 : 0));
    set(gyracal_basic_options_set_smr_radius(h, o.smr_radius));
    set(gyracal_basic_options_set_radius_scale(h, o.radius_scale));
    // The pointers are filled before any callback is registered, so the library never holds a
    // `user` object that is half set up. Empty progress and message functions are not registered;
    // OnStop goes in regardless.
    if (callbacks != nullptr) {
        callbacks->progress = &o.progress;
        callbacks->messages = &o.messages;
        callbacks->stop = &o.stop_requested;
        if (o.progress) set(gyracal_basic_options_set_progress_callback(h, &Callbacks::OnProgress, callbacks));
        if (o.messages) set(gyracal_basic_options_set_message_callback(h, &Callbacks::OnMessage, callbacks));
        set(gyracal_basic_options_set_stop_callback(h, &Callbacks::OnStop, callbacks));
    }
    // Runs last, with all fields in place, and only when no setter failed; the host then sees the
    // message about the refused field.
    if (status.ok()) set(gyracal_basic_options_validate(h));
    return status;
}

// The multi-file counterpart, chosen by overload on the options type. Keep the two in step: an
// option added to the struct but not set here is silently ignored by both IsValid and the run.
inline Status MakeOptions(const MultiFileOptions& o, Callbacks* callbacks, MultiFileOptionsHandle& handle) {
    handle.reset(gyracal_multifile_options_create());
    if (!handle) return Status{GYRACAL_ERROR_OUT_OF_MEMORY, "out of memory"};
    gyracal_multifile_options* h = handle.get();
    Status status;
    auto set = [&](int code) { Apply(status, code, gyracal_multifile_options_error(h)); };
    // Pairs go in in the host's order. c_str() is used instead of CText, so an empty path arrives
    // as an empty string, not as null.
    for (const FilePair& pair : o.files) set(gyracal_multifile_options_add_files(h, pair.scan.c_str(), pair.plane.c_str()));
    set(gyracal_multifile_options_set_start_matrix(h, o.start.data()));
    set(gyracal_multifile_options_set_start_file(h, CText(o.start_file)));
    set(gyracal_multifile_options_set_tolerance(h, o.tolerance_mm ? 1 : 0, o.tolerance_mm.value_or(0.0)));
    set(gyracal_multifile_options_set_file_spreads(h, o.file_spreads ? 1 : 0));
    set(gyracal_multifile_options_set_output_folder(h, CText(o.output_folder)));
    set(gyracal_multifile_options_set_write_files(h, o.write_files));
    set(gyracal_multifile_options_set_replace_files_safely(h, o.replace_files_safely ? 1 : 0));
    set(gyracal_multifile_options_set_refine(h, o.refine ? 1 : 0));
    if (callbacks != nullptr) {
        callbacks->progress = &o.progress;
        callbacks->messages = &o.messages;
        callbacks->stop = &o.stop_requested;
        if (o.progress) set(gyracal_multifile_options_set_progress_callback(h, &Callbacks::OnProgress, callbacks));
        if (o.messages) set(gyracal_multifile_options_set_message_callback(h, &Callbacks::OnMessage, callbacks));
        set(gyracal_multifile_options_set_stop_callback(h, &Callbacks::OnStop, callbacks));
    }
    if (status.ok()) set(gyracal_multifile_options_validate(h));
    return status;
}

// Copies one grading of the run: its own, the recommendation's or the refinement's, as `grading`
// selects. A count of 0 or less gives an empty vector.
inline std::vector<GradeCheck> ReadGrade(const gyracal_run* run, int grading) {
    std::vector<GradeCheck> checks;
    const int count = gyracal_run_grade_count(run, grading);
    for (int i = 0; i < count; ++i) {
        // Zeroed first, so a field the library leaves alone reads as 0 or null, and `size` is set
        // before the call to state how large this host's record is. The other records read below
        // follow the same pattern.
        gyracal_grade_check c{};
        c.size = sizeof c;
        // A check that cannot be read is left out, so a position in the result need not equal the
        // library's index.
        if (gyracal_run_get_grade_check(run, grading, i, &c) != GYRACAL_OK) continue;
        checks.push_back({Text(c.id), Text(c.name), Text(c.reason), Text(c.unit), c.figure, c.limit, c.passed != 0,
                          c.tested != 0, c.file});
    }
    return checks;
}

// Taking the C array by reference lets the compiler deduce N. A double[16] becomes a Matrix4 and a
// double[3] a three-element array; assigning one to the other does not compile, whereas a bare
// pointer would lose the length.
template <std::size_t N>
std::array<double, N> ArrayOf(const double (&values)[N]) {
    std::array<double, N> out{};
    std::copy(values, values + N, out.begin());
    return out;
}

// Copies a finished run into `run`, which should arrive with its defaults: parts that cannot be
// read are left as they are. Without the info record nothing else is attempted.
inline void ReadRun(const gyracal_run* h, Run& run) {
    gyracal_run_info info{};
    info.size = sizeof info;
    if (gyracal_run_get_info(h, &info) != GYRACAL_OK) return;
    run.kind = info.kind;
    run.started = info.started != 0;
    run.result = static_cast<ResultCode>(info.result);
    run.result_name = gyracal_run_result_name(h);
    run.stopped = info.stopped != 0;
    run.graded = info.graded != 0;
    run.completed = info.completed != 0;
    run.rotation_success = info.rotation_success != 0;
    run.translation_success = info.translation_success != 0;
    run.translation_limited = info.translation_limited != 0;
    run.samples_read = info.samples_read;
    run.samples_used = info.samples_used;
    run.matrix = ArrayOf(info.matrix);
    run.caller_matrix = ArrayOf(info.caller_matrix);
    run.reference_matrix = ArrayOf(info.reference_matrix);

    gyracal_run_recommendation r{};
    r.size = sizeof r;
    // A failure here skips only the recommendation; the grade, warnings, files and reports below
    // are still read.
    if (gyracal_run_get_recommendation(h, &r) == GYRACAL_OK) {
        Recommendation& out = run.recommendation;
        out.choice = static_cast<MatrixChoice>(r.choice);
        out.matrix = ArrayOf(r.matrix);
        out.usable = r.usable != 0;
        out.unusable = r.unusable;
        out.same_as_current = r.same_as_current != 0;
        out.verdict = Text(r.verdict);
        out.reason = Text(r.reason);
        out.grade = ReadGrade(h, GYRACAL_GRADING_RECOMMENDATION);
        out.has_uncertainty = r.has_uncertainty != 0;
        out.coverage_factor = r.coverage_factor;
        out.degrees_of_freedom = r.degrees_of_freedom;
        out.standard_rotation_deg = r.standard_rotation_deg;
        out.standard_translation_mm = r.standard_translation_mm;
        out.expanded_rotation_deg = r.expanded_rotation_deg;
        out.expanded_translation_mm = r.expanded_translation_mm;
        out.expanded_rotation_axes_deg = ArrayOf(r.expanded_rotation_axes_deg);
        out.expanded_translation_axes_mm = ArrayOf(r.expanded_translation_axes_mm);
    }
    run.grade = ReadGrade(h, GYRACAL_GRADING_RUN);
    for (int i = 0, n = gyracal_run_warning_count(h); i < n; ++i) run.warnings.push_back(Text(gyracal_run_warning(h, i)));
    for (int i = 0, n = gyracal_run_file_written_count(h); i < n; ++i) {
        gyracal_written_file f{};
        f.size = sizeof f;
        if (gyracal_run_get_file_written(h, i, &f) == GYRACAL_OK) run.files_written.push_back({f.kind, Text(f.path), f.complete != 0});
    }
    // An outcome that cannot be read is skipped, so match entries to the input by the paths in
    // `files` rather than by position.
    for (int i = 0, n = gyracal_run_file_outcome_count(h); i < n; ++i) {
        gyracal_file_outcome f{};
        f.size = sizeof f;
        if (gyracal_run_get_file_outcome(h, i, &f) != GYRACAL_OK) continue;
        FileOutcome out;
        out.files = {Text(f.scan_path), Text(f.plane_path)};
        out.read = f.read != 0;
        out.plane_fitted = f.plane_fitted != 0;
        out.spread_computed = f.spread_computed != 0;
        out.plane_stopped_early = f.plane_stopped_early != 0;
        out.records = f.records;
        out.trailing_bytes = f.trailing_bytes;
        out.grid_records = f.grid_records;
        out.grid_samples = f.grid_samples;
        out.kept_samples = f.kept_samples;
        out.plane_points = f.plane_points;
        out.plane_normal = ArrayOf(f.plane_normal);
        out.plane_centroid = ArrayOf(f.plane_centroid);
        out.spread_mm = f.spread_mm;
        run.files.push_back(std::move(out));
    }
    gyracal_run_refinement f{};
    f.size = sizeof f;
    if (gyracal_run_get_refinement(h, &f) == GYRACAL_OK) {
        Refinement out;
        out.status_name = Text(f.status_name);
        out.message = Text(f.message);
        out.verdict = Text(f.verdict);
        out.termination = Text(f.termination);
        out.uncertainty_warning = Text(f.uncertainty_warning);
        out.start_source = Text(f.start_source);
        // The texts have been copied above. Clearing the pointers before the struct is copied
        // keeps pointers into library memory out of the host-owned `figures`, so this must stay
        // between the Text calls and the assignment.
        f.status_name = f.message = f.verdict = f.termination = f.uncertainty_warning = f.start_source = nullptr;
        out.figures = f;
        out.grade = ReadGrade(h, GYRACAL_GRADING_REFINEMENT);
        // 0 selects the formal covariance and 1 the robust one, the same values the C call takes.
        for (int robust = 0; robust < 2; ++robust) {
            std::vector<double>& covariance = robust ? out.robust_covariance : out.formal_covariance;
            // Called twice: with a null buffer and capacity 0 it returns the number of doubles,
            // then it fills a buffer of that size. A six-parameter fit gives 36; 0 or less leaves
            // the vector empty.
            const int n = gyracal_run_refinement_covariance(h, robust, nullptr, 0);
            if (n <= 0) continue;
            covariance.resize(static_cast<std::size_t>(n));
            gyracal_run_refinement_covariance(h, robust, covariance.data(), n);
        }
        run.refinement = std::move(out);
    }
    run.brief_report = Text(gyracal_run_brief_report(h));
    run.full_report = Text(gyracal_run_full_report(h));
}

}  // namespace detail

// Builds a real options handle and drops it on return, so the answer comes from the library's own
// setters and validation and no rule is duplicated here. `why` is left untouched when the options
// are valid.
inline bool BasicOptions::IsValid(std::string* why) const {
    detail::BasicOptionsHandle handle;
    const Status status = detail::MakeOptions(*this, nullptr, handle);
    if (!status && why != nullptr) *why = status.message;
    return status.ok();
}

inline bool MultiFileOptions::IsValid(std::string* why) const {
    detail::MultiFileOptionsHandle handle;
    const Status status = detail::MakeOptions(*this, nullptr, handle);
    if (!status && why != nullptr) *why = status.message;
    return status.ok();
}

// Runs one calibration after another; RequestStop, from any thread, stops the one under way (or the
// next). One Runner per thread that runs calibrations.
class Runner {
public:
    // Creation can fail and leave a null handle; a constructor has no Status to return, so Start
    // reports it on the first run.
    Runner() : handle_(gyracal_run_create()) {}

    // The options handle is owned here and outlives Start, which is templated on its type; the
    // lambda supplies the one C call in which the two run kinds differ.
    Run RunBasic(const BasicOptions& options) {
        detail::BasicOptionsHandle o;
        return Start(options, o, [this](const gyracal_basic_options* h) { return gyracal_run_basic(handle_.get(), h); });
    }

    Run RunMultiFile(const MultiFileOptions& options) {
        detail::MultiFileOptionsHandle o;
        return Start(options, o,
                     [this](const gyracal_multifile_options* h) { return gyracal_run_multifile(handle_.get(), h); });
    }

    void RequestStop() {
        // Does nothing when the run handle could not be created, as there is then no run to stop.
        if (handle_) gyracal_run_request_stop(handle_.get());
    }

private:
    // The order matters: options are checked before the library is called, the handle is read
    // after the call, and the status is settled last. A refused option returns early with the Run
    // still at its defaults, so `started` is false.
    template <typename Options, typename Handle, typename Call>
    Run Start(const Options& options, Handle& handle, Call call) {
        Run run;
        if (!handle_) {
            run.status = Status{GYRACAL_ERROR_OUT_OF_MEMORY, "out of memory"};
            return run;
        }
        try {
            // Must stay in scope across call() below, because the library was given its address as
            // `user`.
            detail::Callbacks callbacks;
            run.status = detail::MakeOptions(options, &callbacks, handle);
            if (!run.status) return run;
            const int code = call(handle.get());
            // Read before the code is looked at, so a run that ended in an error still returns
            // what the library recorded for it.
            detail::ReadRun(handle_.get(), run);
            // The library's own error wins over a callback's exception; the latter is reported
            // only when the run itself returned GYRACAL_OK, which would otherwise look like an
            // ordinary run.
            if (code != GYRACAL_OK) run.status = Status{code, gyracal_run_error(handle_.get())};
            else if (callbacks.threw) run.status = Status{GYRACAL_ERROR_INTERNAL, "a callback threw; the run was stopped"};
        } catch (...) {
            // Exceptions from host callbacks are caught in Callbacks and do not arrive here; what
            // does is typically a failed allocation while options or results are copied. The Run
            // may then be partly filled.
            run.status = Status{GYRACAL_ERROR_OUT_OF_MEMORY, "out of memory"};
        }
        return run;
    }

    // Reused by successive runs, which is why ReadRun copies everything out. As a unique_ptr it
    // makes Runner movable but not copyable.
    detail::RunHandle handle_;
};

// The temporary Runner is gone when this returns, which is fine because the Run holds only values.
// RequestStop cannot reach such a run; set stop_requested in the options, or keep a Runner, to be
// able to stop it.
inline Run RunBasic(const BasicOptions& options) { return Runner().RunBasic(options); }
inline Run RunMultiFile(const MultiFileOptions& options) { return Runner().RunMultiFile(options); }

// The library's version and that of its per-run interface, as the loaded library reports them.
inline std::string LibraryVersion() { return gyracal_version(); }
inline int InterfaceVersion() { return gyracal_interface_version(); }

}  // namespace gyracal::portable

#endif
