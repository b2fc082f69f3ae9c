#include "api/refinement_value.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#ifdef GYRACAL_WITH_REFINEMENT
#include "lsq/basic_refinement.h"
#include "lsq/multifile_refinement.h"
#include "lsq/refinement_result.h"
#endif

namespace gyracal {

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

std::string Refinement::BriefReport() const {
    if (status != RefinementStatus::Refined && status != RefinementStatus::Singular)
        return std::string("least squares: ") + RefinementStatusName(status) + (message.empty() ? "" : ": " + message);
    char text[320];
    std::snprintf(text, sizeof text,
                  "least squares: %s, %d samples, residual RMS %.4g mm, U (k=%g) %.3g deg / %.3g mm; %s",
                  RefinementStatusName(status), sample_count, residual_rms_mm, coverage_factor, expanded_rotation_deg,
                  expanded_translation_mm, verdict.c_str());
    return text;
}

namespace {

#ifndef GYRACAL_WITH_REFINEMENT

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

RefinementStatus Convert(refinement::RefinementStatus status) {
    switch (status) {
        case refinement::RefinementStatus::Refined: return RefinementStatus::Refined;
        case refinement::RefinementStatus::NotEnoughData: return RefinementStatus::NotEnoughData;
        case refinement::RefinementStatus::BadArguments: return RefinementStatus::BadArguments;
        case refinement::RefinementStatus::Singular: return RefinementStatus::Singular;
    }
    return RefinementStatus::Failed;
}

Refinement Convert(const refinement::RefinementResult& r) {
    Refinement out;
    out.status = Convert(r.status);
    out.message = r.message;
    out.verdict = refinement::Verdict(r);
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
    return out;
}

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

bool HasRefinement() {
#ifdef GYRACAL_WITH_REFINEMENT
    return true;
#else
    return false;
#endif
}

#ifdef GYRACAL_WITH_REFINEMENT

Refinement RefineBasicRunValue(const GyraCalibration& calibration, const Matrix4& start) {
    return Guarded([&] { return refinement::RefineBasic(refinement::RetainedSamples(calibration), start.data()); });
}

Refinement RefineMultiFileRunValue(const MultiFileCalibration& context, const Matrix4& start) {
    return Guarded([&] { return refinement::RefineMultiFile(context, start.data()); });
}

#else

Refinement RefineBasicRunValue(const GyraCalibration&, const Matrix4&) { return NotAvailable(); }
Refinement RefineMultiFileRunValue(const MultiFileCalibration&, const Matrix4&) { return NotAvailable(); }

#endif

}  // namespace gyracal
