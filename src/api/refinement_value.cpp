/*
 * Turns the result of the least-squares engine into the public Refinement value and judges whether
 * a graded matrix meets its limits. The two entry points at the end pass an engine call to
 * Guarded, which runs it, converts the result and turns an exception into a Failed value, so a
 * caller reads the status instead of catching. Without GYRACAL_WITH_REFINEMENT the same entry
 * points return a NotAvailable value, and callers need no conditional code. The limit checks and
 * the names work on plain values and exist in both builds.
 */
#include "api/refinement_value.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "basic/GyraCalibration.h"

#ifdef GYRACAL_WITH_REFINEMENT
#include "lsq/basic_refinement.h"
#include "lsq/multifile_refinement.h"
#include "lsq/refinement_result.h"
#include "uncertainty/joint_region.h"
#endif

namespace gyracal {

// There is no default case, so a compiler that checks enum switches can point out a new status
// without a name. "unknown" is left for a number cast from outside the enum.
const char* RefinementStatusName(RefinementStatus status) {
    switch (status) {
        case RefinementStatus::Refined: return "refined";
        case RefinementStatus::NotEnoughData: return "not enough data";
        case RefinementStatus::BadArguments: return "bad arguments";
        case RefinementStatus::Singular: return "singular";
        case RefinementStatus::Failed: return "failed";
        case RefinementStatus::NotAvailable: return "not available";
    }
    return "unknown";
}

// "none" is a real choice, meaning that no matrix was picked, while "unknown" marks a value
// outside the enum.
const char* MatrixChoiceName(MatrixChoice choice) {
    switch (choice) {
        case MatrixChoice::Calibration: return "calibration";
        case MatrixChoice::LeastSquares: return "least squares";
        case MatrixChoice::Current: return "current";
        case MatrixChoice::Start: return "start";
        case MatrixChoice::None: return "none";
    }
    return "unknown";
}

// Walks the grade once and stops at the first limit check that fails. Two passed limit checks
// beside a failed comparison give true; one passed and one untested limit check give false.
bool PassesLimitChecks(const std::vector<GradeCheck>& grade) {
    // The comparisons with the current matrix decide between two good matrices, not whether this
    // one is good.
    bool any = false;
    for (const GradeCheck& check : grade) {
        if (!IsLimitCheck(check)) continue;
        // An untested check counts like a failed one, since nothing shows that its limit was kept.
        if (!check.tested || !check.passed) return false;
        any = true;
    }
    // Still false for an empty grade or one that holds nothing but comparisons, so a matrix does
    // not pass for want of checks.
    return any;
}

// The status and result are looked at before the grade, so passed checks cannot carry a matrix
// that was not refined or a run that ended without a judgement.
bool GradeMeetsLimits(bool refined, const std::vector<GradeCheck>& grade, ResultCode result) {
    if (!refined || result == ResultCode::None || result == ResultCode::NoData) return false;
    return PassesLimitChecks(grade);
}

bool MeetsLimits(const Refinement& refinement) {
    return GradeMeetsLimits(refinement.status == RefinementStatus::Refined, refinement.grade, refinement.result);
}

// A singular fit still gets the line with figures, because the engine came far enough to have
// some. The other unrefined statuses give just their name and, when there is one, the message.
std::string Refinement::BriefReport() const {
    if (status != RefinementStatus::Refined && status != RefinementStatus::Singular)
        return std::string("least squares: ") + RefinementStatusName(status) + (message.empty() ? "" : ": " + message);
    // snprintf cuts the line at 511 characters if the verdict is long. The warning is appended to
    // the string afterwards, so it cannot be lost to that cut.
    char text[512];
    std::snprintf(text, sizeof text,
                  "least squares: %s, %d samples, residual RMS %.4g mm, U (k=%.3g) %.3g deg / %.3g mm; %s; graded %s (%d)",
                  RefinementStatusName(status), sample_count, residual_rms_mm, coverage_factor, expanded_rotation_deg,
                  expanded_translation_mm, verdict.c_str(), ResultName(result), static_cast<int>(result));
    std::string report = text;
    if (!uncertainty_warning.empty()) report += "; warning: " + uncertainty_warning;
    return report;
}

namespace {

#ifndef GYRACAL_WITH_REFINEMENT

// Fills in the status and message and leaves the figures at their defaults, so a caller has to
// test the status before using the matrix.
Refinement NotAvailable() {
    Refinement r;
    r.status = RefinementStatus::NotAvailable;
    r.message = "this build has no least-squares refinement";
    return r;
}

#else

Uncertainty Convert(const refinement::Uncertainty& u) {
    Uncertainty out;
    out.rotation_deg = u.rotationDeg;
    out.translation_mm = u.translationMm;
    for (int k = 0; k < 3; ++k) {
        out.rotation_axes_deg[static_cast<std::size_t>(k)] = u.rotationAxesDeg[k];
        out.translation_axes_mm[static_cast<std::size_t>(k)] = u.translationAxesMm[k];
    }
    return out;
}

// A kind outside the three listed is reported as "calibration" too.
const char* StartSource(refinement::StartKind kind) {
    switch (kind) {
        case refinement::StartKind::Calibration: return "calibration";
        case refinement::StartKind::Current: return "current matrix";
        case refinement::StartKind::ClosedForm: return "closed form";
    }
    return "calibration";
}

// The engine has no status of its own for a failure by exception: Failed comes from Guarded, or
// from here for a value that is not listed.
RefinementStatus Convert(refinement::RefinementStatus status) {
    switch (status) {
        case refinement::RefinementStatus::Refined: return RefinementStatus::Refined;
        case refinement::RefinementStatus::NotEnoughData: return RefinementStatus::NotEnoughData;
        case refinement::RefinementStatus::BadArguments: return RefinementStatus::BadArguments;
        case refinement::RefinementStatus::Singular: return RefinementStatus::Singular;
    }
    return RefinementStatus::Failed;
}

// Copies the figures whatever the status, so a result that was not refined keeps its message,
// counts and residuals for the report.
Refinement Convert(const refinement::RefinementResult& r) {
    Refinement out;
    out.status = Convert(r.status);
    out.message = r.message;
    out.verdict = refinement::Verdict(r);
    // The engine keeps its matrices as plain arrays of 16 doubles, and the target arrays must hold
    // as many.
    std::copy(r.startMatrix, r.startMatrix + 16, out.start_matrix.begin());
    std::copy(r.matrix, r.matrix + 16, out.matrix.begin());
    out.parameter_count = r.parameterCount;
    out.sample_count = r.sampleCount;
    out.residual_count = r.residualCount;
    out.cluster_count = r.clusterCount;
    out.downweighted_count = r.downweightedCount;
    out.start_residual_rms_mm = r.startResidualRms;
    out.residual_rms_mm = r.residualRms;
    out.robust_sigma_mm = r.robustSigmaMm;
    out.loss_threshold_mm = r.lossThresholdMm;
    out.direction_weight_mm = r.directionWeightMm;
    out.formal = Convert(r.formal);
    out.robust = Convert(r.robust);
    out.coverage_factor = r.coverageFactor;
    out.expanded_rotation_deg = r.expandedRotationDeg;
    out.expanded_translation_mm = r.expandedTranslationMm;
    out.condition_number = r.conditionNumber;
    out.passes = r.solver.passes;
    out.iterations = r.solver.iterations;
    out.converged = r.solver.converged;
    out.termination = r.solver.termination;
    out.difference_angle_deg = r.differenceAngleDeg;
    out.difference_distance_mm = r.differenceDistanceMm;
    out.start_within_uncertainty = r.startWithinUncertainty;
    out.start_residuals = r.startResiduals;
    out.residuals = r.residuals;
    out.residual_groups = r.residualGroups;
    out.formal_covariance = r.formalCovariance;
    out.robust_covariance = r.robustCovariance;
    out.effective_dof = r.effectiveDof;
    out.rotation_dof = r.rotationDof;
    out.translation_dof = r.translationDof;
    out.group_count = r.groupCount;
    out.group_offset_sigma_mm = r.groupOffsetSigmaMm;
    out.group_offset_estimable = r.groupOffsetEstimable;
    out.uncertainty_warning = r.uncertaintyWarning;
    out.start_source = StartSource(r.startKind);
    out.rejected_count = r.rejectedCount;
    out.grade = r.grade;
    out.result = r.result;
    out.budget = r.budget;
    // The region is computed from the robust covariance over the working volume, so it is left at
    // its default unless the fit was refined; a singular fit gets none.
    if (r.status == refinement::RefinementStatus::Refined) {
        out.joint_region = uncertainty::ComputeJointRegion(r.robustCovariance, r.parameterCount, r.effectiveDof,
                                                           r.volumeMin, r.volumeMax);
    }
    return out;
}

// Convert runs inside the try as well, so an error while copying or computing the joint region
// also ends as a Failed value.
template <typename Fit>
Refinement Guarded(Fit fit) {
    try {
        return Convert(fit());
    } catch (const std::exception& e) {
        Refinement r;
        r.status = RefinementStatus::Failed;
        r.message = e.what();
        return r;
    } catch (...) {
        Refinement r;
        r.status = RefinementStatus::Failed;
        r.message = "the refinement raised an error";
        return r;
    }
}

#endif

}  // namespace

// Fixed when the library is built, so a host can ask before it requests a refinement.
bool HasRefinement() {
#ifdef GYRACAL_WITH_REFINEMENT
    return true;
#else
    return false;
#endif
}

#ifdef GYRACAL_WITH_REFINEMENT

// A null matrix tells the engine that the run has no graded matrix to start from. The lambda holds
// references and a pointer into `run`, which is sound because Guarded calls it before returning.
Refinement RefineBasicRunValue(GyraCalibration& calibration, const BasicRun& run) {
    return Guarded([&] { return refinement::RefineBasicCalibration(calibration, run.graded ? run.matrix.data() : nullptr); });
}

// Unlike the basic case, a start matrix is passed on whether or not the run was graded.
Refinement RefineMultiFileRunValue(const MultiFileCalibration& context, const Matrix4& start) {
    return Guarded([&] { return refinement::RefineMultiFile(context, start.data()); });
}

#else

Refinement RefineBasicRunValue(GyraCalibration&, const BasicRun&) { return NotAvailable(); }
Refinement RefineMultiFileRunValue(const MultiFileCalibration&, const Matrix4&) { return NotAvailable(); }

#endif

}  // namespace gyracal
