// The refinement under plain C names. Like the calibrations' entry points, nothing escapes: an
// exception ends the call with GYRACAL_REFINE_FAILED. Only builds with the refinement have them.

#ifdef GYRACAL_WITH_REFINEMENT

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "api/refinement_value.h"
#include "core/engine_lock.h"
#include "gyracal/gyracal.h"
#include "gyracal/gyracal_c.h"
#include "lsq/basic_refinement.h"
#include "lsq/multifile_refinement.h"
#include "lsq/refinement_result.h"

namespace {

using gyracal::refinement::RefinementResult;
using gyracal::refinement::RefinementStatus;

// The array size is deduced from the field, so it cannot disagree with the record. Longer text is
// cut to N - 1 characters and still terminated: "singular" in a field of 8 becomes "singula".
// Passing the text through "%s" keeps any percent sign in it literal.
template <std::size_t N>
void CopyText(const std::string& text, char (&field)[N]) {
    std::snprintf(field, N, "%s", text.c_str());
}

// Translates by name and not by casting, so the C codes need not share the numbering of the C++
// enumeration.
int StatusCode(RefinementStatus status) {
    switch (status) {
        case RefinementStatus::Refined: return GYRACAL_REFINE_OK;
        case RefinementStatus::NotEnoughData: return GYRACAL_REFINE_NOT_ENOUGH_DATA;
        case RefinementStatus::BadArguments: return GYRACAL_REFINE_BAD_ARGUMENTS;
        case RefinementStatus::Singular: return GYRACAL_REFINE_SINGULAR;
    }
    // A status that matches no case is reported as a failure, never as success.
    return GYRACAL_REFINE_FAILED;
}

// Clears every output field and keeps the caller's residual buffers.
void ResetOutputs(gyracal_refinement& out) {
    // These four fields are input as well as output, so they are saved before the record is
    // cleared. The caller must set them before the call, to null and 0 when no residuals are
    // wanted, because whatever they hold is kept and used.
    double* startResiduals = out.start_residuals;
    double* residuals = out.residuals;
    int* groups = out.residual_groups;
    const int capacity = out.residual_capacity;
    out = gyracal_refinement{};
    out.start_residuals = startResiduals;
    out.residuals = residuals;
    out.residual_groups = groups;
    out.residual_capacity = capacity;
}

// Copies the result whatever its status, so a refusal also delivers its message and verdict. It
// expects a record already cleared by ResetOutputs, with the caller's buffers in place.
void Fill(const RefinementResult& r, gyracal_refinement& out) {
    out.status = StatusCode(r.status);
    CopyText(r.message, out.message);
    CopyText(gyracal::refinement::Verdict(r), out.verdict);
    CopyText(r.solver.termination, out.termination);
    std::copy(r.startMatrix, r.startMatrix + 16, out.start_matrix);
    std::copy(r.matrix, r.matrix + 16, out.matrix);
    out.sample_count = r.sampleCount;
    out.residual_count = r.residualCount;
    out.cluster_count = r.clusterCount;
    out.downweighted_count = r.downweightedCount;
    out.start_residual_rms_mm = r.startResidualRms;
    out.residual_rms_mm = r.residualRms;
    out.robust_sigma_mm = r.robustSigmaMm;
    out.loss_threshold_mm = r.lossThresholdMm;
    out.direction_weight_mm = r.directionWeightMm;
    out.rotation_standard_deg = r.robust.rotationDeg;
    out.rotation_expanded_deg = r.expandedRotationDeg;
    out.translation_standard_mm = r.robust.translationMm;
    out.translation_expanded_mm = r.expandedTranslationMm;
    for (int k = 0; k < 3; ++k) {
        out.rotation_axes_standard_deg[k] = r.robust.rotationAxesDeg[k];
        out.translation_axes_standard_mm[k] = r.robust.translationAxesMm[k];
    }
    out.formal_rotation_standard_deg = r.formal.rotationDeg;
    out.formal_translation_standard_mm = r.formal.translationMm;
    out.condition_number = r.conditionNumber;
    out.iterations = r.solver.iterations;
    out.passes = r.solver.passes;
    // Flags cross the C boundary as int, 1 or 0.
    out.converged = r.solver.converged ? 1 : 0;
    out.difference_angle_deg = r.differenceAngleDeg;
    out.difference_distance_mm = r.differenceDistanceMm;
    out.start_within_uncertainty = r.startWithinUncertainty ? 1 : 0;

    out.rejected_count = r.rejectedCount;
    out.coverage_factor = r.coverageFactor;
    out.effective_dof = r.effectiveDof;
    out.group_count = r.groupCount;
    out.group_offset_sigma_mm = r.groupOffsetSigmaMm;
    out.group_offset_estimable = r.groupOffsetEstimable ? 1 : 0;
    CopyText(r.uncertaintyWarning, out.uncertainty_warning);
    out.start_source = static_cast<int>(r.startKind);
    out.result = static_cast<int>(r.result);
    // The limits are judged from the status, the checks and the result code together, so a
    // refinement that did not succeed is passed on as such.
    out.meets_limits =
        gyracal::GradeMeetsLimits(r.status == RefinementStatus::Refined, r.grade, r.result) ? 1 : 0;
    // The checks are joined into one text, a line for each, because the C record has a single
    // character field for them; whatever exceeds the field is cut off at its end.
    std::string grade;
    for (const gyracal::GradeCheck& check : r.grade) {
        grade += std::string("[") + (!check.tested ? "skip" : check.passed ? "pass" : "FAIL") + "] " + check.name + ": " +
                 check.reason + "\n";
    }
    CopyText(grade, out.grade);

    // A negative capacity must become 0 before the conversion, since -1 as a size_t would be an
    // enormous count.
    const std::size_t capacity = out.residual_capacity > 0 ? static_cast<std::size_t>(out.residual_capacity) : 0;
    // With room for 100 values and 250 residuals, the first 100 are copied. `residual_count` is
    // not lowered to match, so a caller should not take it as the number of entries written.
    const std::size_t n = std::min(capacity, r.residuals.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Each buffer is optional by itself, and a single capacity applies to all three, so every
        // buffer supplied must hold that many entries. The other two arrays may be shorter than
        // the residuals and are checked against their own sizes.
        if (out.residuals != nullptr) out.residuals[i] = r.residuals[i];
        if (out.start_residuals != nullptr && i < r.startResiduals.size()) out.start_residuals[i] = r.startResiduals[i];
        if (out.residual_groups != nullptr && i < r.residualGroups.size()) out.residual_groups[i] = r.residualGroups[i];
    }
}

// The common frame of both C entry points: it clears the record, takes the engine lock, runs
// `refine` and stores what it returns. A null record gives 0 before anything runs, as there is
// nowhere to put a status.
template <typename Refine>
int Guarded(gyracal_refinement* result, Refine refine) {
    if (result == nullptr) return 0;
    ResetOutputs(*result);
    // Serialised with every run: the refinement's intake and algebra use the matrix library too.
    const auto lock = gyracal::LockEngine();
    try {
        // Copying stays under the same guard as the refinement, so an exception in either ends in
        // the failed status. Fields filled before that point keep their values; only the status
        // and message are overwritten.
        Fill(refine(), *result);
    } catch (const std::exception& error) {
        result->status = GYRACAL_REFINE_FAILED;
        CopyText(std::string("internal error: ") + error.what(), result->message);
    } catch (...) {
        result->status = GYRACAL_REFINE_FAILED;
        CopyText("internal error", result->message);
    }
    // Just one status gives 1. A caller that gets 0 with a non-null record reads `status` and
    // `message` to learn why.
    return result->status == GYRACAL_REFINE_OK ? 1 : 0;
}

}  // namespace

extern "C" {

int gyracal_refine_basic(const char* input_path, int current_matrix_number, const double* start_matrix,
                         gyracal_refinement* result) {
    // Capturing by reference is sound because Guarded calls the lambda before it returns and does
    // not keep it.
    return Guarded(result, [&] {
        return gyracal::refinement::RefineBasicFromFile(input_path, current_matrix_number, start_matrix);
    });
}

int gyracal_refine_multi(const gyracal_data_file_description* files, int count, const double* selection_matrix,
                         const double* start_matrix, gyracal_refinement* result) {
    return Guarded(result, [&] {
        // The two records have the same layout (checked where the calibrations' C names are defined).
        const auto* records = reinterpret_cast<const data_file_description*>(files);
        // The selection and start matrices are separate arguments and are handed on in that order;
        // both are plain double pointers, so swapping them would compile unnoticed.
        return gyracal::refinement::RefineMultiFileFromFiles(records, count, selection_matrix, start_matrix);
    });
}

}  // extern "C"

#endif  // GYRACAL_WITH_REFINEMENT
