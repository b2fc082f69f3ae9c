// A run's outcome read through the per-run C interface: the engine's run value copied field by
// field into the host's sized records, texts handed out as pointers into the handle. Nothing is
// recomputed here.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "api/run_c_handles.h"
#include "gyracal/gyracal_c.h"
#include "gyracal/gyracal_run_c.h"

namespace {

// The first record of each kind a host can hold: the size every version of the header gives at
// least. Fields added later go after these ends, so a record as small as this is still filled.
constexpr std::size_t kRunInfoSize = offsetof(gyracal_run_info, reference_matrix) + sizeof(double[16]);
constexpr std::size_t kRecommendationSize = offsetof(gyracal_run_recommendation, reason) + sizeof(const char*);
constexpr std::size_t kGradeCheckSize = offsetof(gyracal_grade_check, unit) + sizeof(const char*);
constexpr std::size_t kWrittenFileSize = offsetof(gyracal_written_file, path) + sizeof(const char*);
constexpr std::size_t kFileOutcomeSize = offsetof(gyracal_file_outcome, plane_path) + sizeof(const char*);
constexpr std::size_t kRefinementSize = offsetof(gyracal_run_refinement, start_source) + sizeof(const char*);

// Copies `full` into the host's record up to the size it gave, its size field left as it was.
template <typename Record>
int Deliver(const Record& full, Record* out, std::size_t first_size) {
    // A null record is caught here, after the callers' own checks, so a call with both a bad index
    // and a null record answers with the index error.
    if (out == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    // The sign is tested before the cast, because a negative int turned into std::size_t would
    // become huge and pass as large enough. On either error the host's record is left untouched.
    if (out->size < 0 || static_cast<std::size_t>(out->size) < first_size) return GYRACAL_ERROR_SIZE;
    // Kept aside because the copy below starts at the beginning of the record and overwrites its
    // size field with the engine side's sizeof.
    const int size = out->size;
    // The smaller of the two sizes bounds the copy. If the full record had 240 bytes, a host
    // giving 200 would get the first 200, and a host giving 300 would get 240 with its last 60
    // bytes left as they were.
    std::memcpy(static_cast<void*>(out), &full, std::min(static_cast<std::size_t>(size), sizeof full));
    out->size = size;
    return GYRACAL_OK;
}

// Copies as many elements as the engine's matrix holds, in the same order, with no transposing.
// The caller must supply a destination with that much room.
void CopyMatrix(const gyracal::Matrix4& from, double* to) { std::copy(from.begin(), from.end(), to); }

// False for a null handle and for one whose two outcomes are both empty. A run that came back as
// not started still counts, since its value is stored in the handle before its error text is
// looked at.
bool HasRun(const gyracal_run* run) { return run != nullptr && (run->basic || run->multifile); }

// Reads through `run` without a null test, so callers check the handle first. Each run clears both
// outcomes before it sets one, so the order of the two tests does not decide between rival values.
const gyracal::Recommendation* RecommendationOf(const gyracal_run* run) {
    if (run->basic) return &run->basic->recommendation;
    if (run->multifile) return &run->multifile->recommendation;
    return nullptr;
}

// There are two kinds of empty here: a null pointer means the handle holds no run, while a pointer
// to an empty optional means the run was made but carries no refinement. Like RecommendationOf, it
// needs a non-null handle.
const std::optional<gyracal::Refinement>* RefinementOf(const gyracal_run* run) {
    if (run->basic) return &run->basic->refinement;
    if (run->multifile) return &run->multifile->refinement;
    return nullptr;
}

// Null stands for no run or an unknown grading. A run without a refinement yields an empty list
// instead, so callers can tell "nothing graded" from "nothing run".
const std::vector<gyracal::GradeCheck>* GradeOf(const gyracal_run* run, int grading) {
    if (!HasRun(run)) return nullptr;
    switch (grading) {
        case GYRACAL_GRADING_RUN: return run->basic ? &run->basic->grade : &run->multifile->grade;
        // The dereference holds because HasRun has passed, and RecommendationOf returns null just
        // when both outcomes are empty.
        case GYRACAL_GRADING_RECOMMENDATION: return &RecommendationOf(run)->grade;
        case GYRACAL_GRADING_REFINEMENT: {
            const std::optional<gyracal::Refinement>& refinement = *RefinementOf(run);
            // Static, so that the address handed back stays valid after the function returns. It
            // is const and shared by all handles.
            static const std::vector<gyracal::GradeCheck> none;
            return refinement ? &refinement->grade : &none;
        }
        default: return nullptr;
    }
}

const std::vector<std::string>* WarningsOf(const gyracal_run* run) {
    if (!HasRun(run)) return nullptr;
    return run->basic ? &run->basic->warnings : &run->multifile->warnings;
}

const std::vector<gyracal::WrittenFile>* FilesWrittenOf(const gyracal_run* run) {
    if (!HasRun(run)) return nullptr;
    return run->basic ? &run->basic->files_written : &run->multifile->files_written;
}

// Caps instead of wrapping: a size of 3,000,000,000 becomes 2,147,483,647 and not a negative
// number. The result is never negative, which keeps -1 free for the count functions to signal a
// null handle.
int Count(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 0x7fffffff)); }

// For a list of 3 the indexes 0 to 2 pass; for an empty list none does.
bool InRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

}  // namespace

extern "C" {

// Unlike the other record getters, this one does not answer with a no-run error: a handle that
// holds no run still fills the record, with the defaults set below and the handle's kind.
int gyracal_run_get_info(const gyracal_run* run, gyracal_run_info* info) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    gyracal_run_info full{};
    full.size = static_cast<int>(sizeof full);
    full.kind = run->kind;
    // Zero-filling would leave 0 here, which could be taken for a file number. The -1 stays for a
    // multi-file run and for a handle without a run.
    full.plane_data_number = -1;
    // Identity instead of the zeros of `full{}`, so that a host which applies a matrix without
    // looking at `started` gets a transform that changes nothing.
    CopyMatrix(gyracal::IdentityMatrix(), full.matrix);
    CopyMatrix(gyracal::IdentityMatrix(), full.caller_matrix);
    CopyMatrix(gyracal::IdentityMatrix(), full.reference_matrix);
    if (run->basic) {
        const gyracal::BasicRun& r = *run->basic;
        // The two branches fill different fields. Those that belong to the other kind of run, such
        // as `completed` or `refined` for a basic run, keep their zero, so a host has to read them
        // together with `kind`.
        full.started = r.ok() ? 1 : 0;
        full.result = static_cast<int>(r.result);
        full.stopped = r.stopped;
        full.graded = r.graded;
        full.rotation_success = r.rotation_success;
        full.translation_success = r.translation_success;
        full.translation_limited = r.translation_limited;
        full.current_matrix_read = r.current_matrix_read;
        full.samples_read = r.samples_read;
        full.samples_used = r.samples_valid;
        full.plane_data_number = r.plane_data_number;
        full.elapsed_ms = r.elapsed_ms;
        // The run's matrices replace the identities just when it started; otherwise the host sees
        // three identity matrices.
        if (r.ok()) {
            CopyMatrix(r.matrix, full.matrix);
            CopyMatrix(r.caller_matrix, full.caller_matrix);
            // The reference matrix depends on the kind of run: here it is the current matrix, in
            // the multi-file branch the matrix the run started from.
            CopyMatrix(r.current_matrix, full.reference_matrix);
        }
    } else if (run->multifile) {
        const gyracal::MultiFileRun& r = *run->multifile;
        full.started = r.ok() ? 1 : 0;
        full.result = static_cast<int>(r.result);
        full.stopped = r.stopped;
        full.completed = r.completed;
        full.result_set = r.result_set;
        full.refined = r.refined;
        full.rejected_by_tolerance = r.rejected_by_tolerance;
        // The multi-file totals pass through Count, so a total above the int range is reported as
        // the largest int.
        full.samples_read = Count(r.samples_total);
        full.samples_used = Count(r.samples_kept);
        if (r.ok()) {
            CopyMatrix(r.matrix, full.matrix);
            // A multi-file run has a single result matrix here, so both fields receive the same
            // one and a host can read `caller_matrix` for either kind.
            CopyMatrix(r.matrix, full.caller_matrix);
            CopyMatrix(r.start, full.reference_matrix);
        }
    }
    return Deliver(full, info, kRunInfoSize);
}

// A null handle and a handle without a run both give GYRACAL_CALIB_NONE, so this value alone does
// not tell them apart.
int gyracal_run_result(const gyracal_run* run) {
    if (run == nullptr) return GYRACAL_CALIB_NONE;
    if (run->basic) return static_cast<int>(run->basic->result);
    if (run->multifile) return static_cast<int>(run->multifile->result);
    return GYRACAL_CALIB_NONE;
}

// Needs no null test of its own, since gyracal_run_result already turns a null handle into the
// "none" code.
const char* gyracal_run_result_name(const gyracal_run* run) {
    return gyracal::ResultName(static_cast<gyracal::ResultCode>(gyracal_run_result(run)));
}

int gyracal_run_get_recommendation(const gyracal_run* run, gyracal_run_recommendation* out) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    const gyracal::Recommendation* r = RecommendationOf(run);
    if (r == nullptr) return GYRACAL_ERROR_NO_RUN;
    gyracal_run_recommendation full{};
    full.size = static_cast<int>(sizeof full);
    // Mapped case by case, not cast, so the engine's enum and the C constants need not share their
    // numbers. A new engine choice needs a case here, or the field stays at the 0 from `full{}`.
    switch (r->choice) {
        case gyracal::MatrixChoice::Calibration: full.choice = GYRACAL_MATRIX_CALIBRATION; break;
        case gyracal::MatrixChoice::LeastSquares: full.choice = GYRACAL_MATRIX_LEAST_SQUARES; break;
        case gyracal::MatrixChoice::Current: full.choice = GYRACAL_MATRIX_CURRENT; break;
        case gyracal::MatrixChoice::Start: full.choice = GYRACAL_MATRIX_START; break;
        case gyracal::MatrixChoice::None: full.choice = GYRACAL_MATRIX_NONE; break;
    }
    full.usable = r->usable;
    full.unusable = static_cast<int>(r->unusable);
    full.same_as_current = r->same_as_current;
    full.has_uncertainty = r->has_uncertainty;
    CopyMatrix(r->matrix, full.matrix);
    full.coverage_factor = r->coverage_factor;
    full.degrees_of_freedom = r->degrees_of_freedom;
    full.standard_rotation_deg = r->standard.rotation_deg;
    full.standard_translation_mm = r->standard.translation_mm;
    full.expanded_rotation_deg = r->expanded_rotation_deg;
    full.expanded_translation_mm = r->expanded_translation_mm;
    std::copy(r->expanded_rotation_axes_deg.begin(), r->expanded_rotation_axes_deg.end(),
              full.expanded_rotation_axes_deg);
    std::copy(r->expanded_translation_axes_mm.begin(), r->expanded_translation_axes_mm.end(),
              full.expanded_translation_axes_mm);
    // The texts are borrowed from the run's own strings, not copied. They end with the handle, or
    // when the next run on it clears the outcome, so a host that needs them longer must copy them.
    full.verdict = r->verdict.c_str();
    full.reason = r->reason.c_str();
    return Deliver(full, out, kRecommendationSize);
}

int gyracal_run_grade_count(const gyracal_run* run, int grading) {
    // Safe to call ahead of the null test, because GradeOf goes through HasRun, which accepts a
    // null handle.
    const std::vector<gyracal::GradeCheck>* grade = GradeOf(run, grading);
    if (run == nullptr) return -1;
    // No run, an unknown grading and an empty grade all count as 0; gyracal_run_get_grade_check is
    // what separates them by error code.
    return grade == nullptr ? 0 : Count(grade->size());
}

int gyracal_run_get_grade_check(const gyracal_run* run, int grading, int index, gyracal_grade_check* out) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    // Tested before the run is looked up, so a wrong grading is reported as an invalid argument
    // even on a handle that has no run. The test relies on the run and refinement constants being
    // the lowest and the highest.
    if (grading < GYRACAL_GRADING_RUN || grading > GYRACAL_GRADING_REFINEMENT) return GYRACAL_ERROR_INVALID_ARGUMENT;
    const std::vector<gyracal::GradeCheck>* grade = GradeOf(run, grading);
    if (grade == nullptr) return GYRACAL_ERROR_NO_RUN;
    // A refinement grading on a run without a refinement ends here: GradeOf gives its empty list,
    // so every index is out of range.
    if (!InRange(index, grade->size())) return GYRACAL_ERROR_INDEX;
    const gyracal::GradeCheck& check = (*grade)[static_cast<std::size_t>(index)];
    gyracal_grade_check full{};
    full.size = static_cast<int>(sizeof full);
    full.passed = check.passed;
    full.tested = check.tested;
    full.file = check.file;
    full.figure = check.figure;
    full.limit = check.limit;
    full.id = check.id.c_str();
    full.name = check.name.c_str();
    full.reason = check.reason.c_str();
    full.unit = check.unit.c_str();
    return Deliver(full, out, kGradeCheckSize);
}

int gyracal_run_warning_count(const gyracal_run* run) {
    if (run == nullptr) return -1;
    const std::vector<std::string>* warnings = WarningsOf(run);
    return warnings == nullptr ? 0 : Count(warnings->size());
}

// Null covers a null handle, no run and an index out of range alike. A valid pointer belongs to
// the handle and lasts until the next run or the free.
const char* gyracal_run_warning(const gyracal_run* run, int index) {
    const std::vector<std::string>* warnings = WarningsOf(run);
    if (warnings == nullptr || !InRange(index, warnings->size())) return nullptr;
    return (*warnings)[static_cast<std::size_t>(index)].c_str();
}

// -1 is kept for a null handle; a handle without a run counts 0.
int gyracal_run_file_written_count(const gyracal_run* run) {
    if (run == nullptr) return -1;
    const std::vector<gyracal::WrittenFile>* files = FilesWrittenOf(run);
    return files == nullptr ? 0 : Count(files->size());
}

int gyracal_run_get_file_written(const gyracal_run* run, int index, gyracal_written_file* out) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    const std::vector<gyracal::WrittenFile>* files = FilesWrittenOf(run);
    if (files == nullptr) return GYRACAL_ERROR_NO_RUN;
    if (!InRange(index, files->size())) return GYRACAL_ERROR_INDEX;
    const gyracal::WrittenFile& file = (*files)[static_cast<std::size_t>(index)];
    gyracal_written_file full{};
    full.size = static_cast<int>(sizeof full);
    full.kind = static_cast<unsigned>(file.kind);
    full.complete = file.complete;
    full.path = file.path.c_str();
    return Deliver(full, out, kWrittenFileSize);
}

// Per-file outcomes exist for multi-file runs alone, so a basic run counts 0, as does a handle
// without a run.
int gyracal_run_file_outcome_count(const gyracal_run* run) {
    if (run == nullptr) return -1;
    return run->multifile ? Count(run->multifile->files.size()) : 0;
}

int gyracal_run_get_file_outcome(const gyracal_run* run, int index, gyracal_file_outcome* out) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    if (!HasRun(run)) return GYRACAL_ERROR_NO_RUN;
    // A basic run answers with an index error, not a no-run error, in keeping with its count of 0.
    // The first test also guards the access to `multifile` in the second.
    if (!run->multifile || !InRange(index, run->multifile->files.size())) return GYRACAL_ERROR_INDEX;
    const gyracal::FileOutcome& file = run->multifile->files[static_cast<std::size_t>(index)];
    gyracal_file_outcome full{};
    full.size = static_cast<int>(sizeof full);
    full.read = file.read;
    full.plane_fitted = file.plane_fitted;
    full.spread_computed = file.spread_computed;
    full.plane_stopped_early = file.plane_stopped_early;
    full.records = static_cast<long long>(file.records);
    full.trailing_bytes = static_cast<long long>(file.trailing_bytes);
    full.grid_records = static_cast<long long>(file.grid_records);
    full.grid_samples = static_cast<long long>(file.grid_samples);
    full.kept_samples = static_cast<long long>(file.kept_samples);
    full.plane_points = static_cast<long long>(file.plane_points);
    std::copy(file.plane_normal.begin(), file.plane_normal.end(), full.plane_normal);
    std::copy(file.plane_centroid.begin(), file.plane_centroid.end(), full.plane_centroid);
    full.spread_mm = file.spread_mm;
    // Both paths point into the outcome held by the handle and share its lifetime.
    full.scan_path = file.files.scan.c_str();
    full.plane_path = file.files.plane.c_str();
    return Deliver(full, out, kFileOutcomeSize);
}

int gyracal_run_get_refinement(const gyracal_run* run, gyracal_run_refinement* out) {
    if (run == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    // HasRun comes first because RefinementOf would read through a null handle.
    const std::optional<gyracal::Refinement>* held = HasRun(run) ? RefinementOf(run) : nullptr;
    // A handle without a run and a run without a refinement give the same error here.
    if (held == nullptr || !*held) return GYRACAL_ERROR_NO_RUN;
    const gyracal::Refinement& r = **held;
    gyracal_run_refinement full{};
    full.size = static_cast<int>(sizeof full);
    full.status = static_cast<int>(r.status);
    full.parameter_count = r.parameter_count;
    full.sample_count = r.sample_count;
    full.residual_count = r.residual_count;
    full.cluster_count = r.cluster_count;
    full.downweighted_count = r.downweighted_count;
    full.rejected_count = r.rejected_count;
    full.passes = r.passes;
    full.iterations = r.iterations;
    full.converged = r.converged;
    full.start_within_uncertainty = r.start_within_uncertainty;
    full.group_count = r.group_count;
    full.group_offset_estimable = r.group_offset_estimable;
    full.result = static_cast<int>(r.result);
    // Taken from a call on the kept refinement, whereas the neighbouring fields are plain copies
    // of its members.
    full.meets_limits = gyracal::MeetsLimits(r);
    CopyMatrix(r.start_matrix, full.start_matrix);
    CopyMatrix(r.matrix, full.matrix);
    full.start_residual_rms_mm = r.start_residual_rms_mm;
    full.residual_rms_mm = r.residual_rms_mm;
    full.robust_sigma_mm = r.robust_sigma_mm;
    full.loss_threshold_mm = r.loss_threshold_mm;
    // The main standard figures, per axis as well, come from the robust estimate; the formal
    // estimate goes to its own two fields below.
    full.rotation_standard_deg = r.robust.rotation_deg;
    full.translation_standard_mm = r.robust.translation_mm;
    std::copy(r.robust.rotation_axes_deg.begin(), r.robust.rotation_axes_deg.end(), full.rotation_axes_standard_deg);
    std::copy(r.robust.translation_axes_mm.begin(), r.robust.translation_axes_mm.end(),
              full.translation_axes_standard_mm);
    full.formal_rotation_standard_deg = r.formal.rotation_deg;
    full.formal_translation_standard_mm = r.formal.translation_mm;
    full.coverage_factor = r.coverage_factor;
    full.expanded_rotation_deg = r.expanded_rotation_deg;
    full.expanded_translation_mm = r.expanded_translation_mm;
    full.effective_dof = r.effective_dof;
    full.group_offset_sigma_mm = r.group_offset_sigma_mm;
    full.condition_number = r.condition_number;
    full.difference_angle_deg = r.difference_angle_deg;
    full.difference_distance_mm = r.difference_distance_mm;
    full.status_name = gyracal::RefinementStatusName(r.status);
    full.message = r.message.c_str();
    full.verdict = r.verdict.c_str();
    full.termination = r.termination.c_str();
    full.uncertainty_warning = r.uncertainty_warning.c_str();
    full.start_source = r.start_source.c_str();
    return Deliver(full, out, kRefinementSize);
}

// Returns the full element count even when fewer were written, so a host can call once with null
// `values` to learn the size, then again with a buffer. With 36 elements and a capacity of 10, ten
// are written and 36 is returned. A null handle or a missing refinement gives -1.
int gyracal_run_refinement_covariance(const gyracal_run* run, int robust, double* values, int capacity) {
    const std::optional<gyracal::Refinement>* held = HasRun(run) ? RefinementOf(run) : nullptr;
    if (held == nullptr || !*held) return -1;
    const std::vector<double>& covariance = robust != 0 ? (*held)->robust_covariance : (*held)->formal_covariance;
    // The capacity must be positive before the cast, since a negative one would turn into a huge
    // std::size_t and lift the bound on the copy.
    if (values != nullptr && capacity > 0)
        std::copy_n(covariance.begin(), std::min<std::size_t>(covariance.size(), static_cast<std::size_t>(capacity)),
                    values);
    return Count(covariance.size());
}

// Does not return null: a null handle gives a literal empty text. The handle's text is cleared at
// the start of each run, so a pointer from an earlier run must not be used after that.
const char* gyracal_run_brief_report(const gyracal_run* run) { return run == nullptr ? "" : run->brief_report.c_str(); }

const char* gyracal_run_full_report(const gyracal_run* run) { return run == nullptr ? "" : run->full_report.c_str(); }

}  // extern "C"
