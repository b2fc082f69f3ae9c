/*
 * Turns a finished robust fit, its linearisation and its covariances into the figures a refinement
 * reports, and words them for the reader. A RefinementResult carries the state from step to step:
 * TakeStartMatrix stores the start, NoNonFiniteResidual checks the residuals under it, and
 * FillResultFigures then reads both, together with the refined matrix, so all three must be set
 * before it runs. Verdict comes last, because it reads the status, differences and expanded
 * uncertainties filled there. A failed check leaves its status and message in the result, and
 * Verdict passes that message on.
 */
#include "lsq/result_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/text_format.h"
#include "lsq/refinement_constants.h"
#include "lsq/student_t.h"
#include "core/rotation_math.h"

namespace gyracal::refinement {

namespace {

constexpr int kTranslationCount = 3;
constexpr int kMatrixElements = 16;

// RMS of the values the fit did not reject as gross errors (`rejected` empty: of all).
double Rms(const std::vector<double>& values, const std::vector<char>& rejected) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The mask is read by the same index as the values, so a non-empty one must be at least as
        // long as they are.
        if (!rejected.empty() && rejected[i] != 0) continue;
        sum += values[i] * values[i];
        ++count;
    }
    // With no value left, 0 is returned instead of the NaN that 0/0 would give.
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

void Append(std::string& text, const std::string& piece) { text += (text.empty() ? "" : "; ") + piece; }

// Reads effectiveDof, clusterCount and coverageFactor from the result, so these must be filled
// first. A singular covariance gets no warning, since its status already says that there is no
// uncertainty.
std::string Warning(const CovarianceEstimate& covariance, const RefinementResult& result, const GroupNames& names) {
    std::string warning;
    if (covariance.singular) return warning;
    const GroupOffsetEstimate& offset = covariance.groupOffset;
    if (result.effectiveDof < kFewDof) {
        Append(warning, FormatText("U rests on few independent pieces of evidence: %.3g effective degrees of freedom "
                               "(%d %s in %d %s), so the coverage factor is %.3g instead of 2",
                               result.effectiveDof, result.clusterCount, names.clusters, offset.groupCount,
                               offset.groupCount == 1 ? names.group : names.groups, result.coverageFactor));
    }
    // The two cases exclude each other: an offset is either not told apart from the transform, or
    // estimated but from fewer than kFewGroups groups. Either may follow the degrees-of-freedom
    // warning, joined by a semicolon.
    if (offset.sharedGroupCount > 0 && !offset.estimable) {
        Append(warning, FormatText("an offset shared by the residuals of one %s cannot be told apart from the transform "
                               "with these %d %s, and U does not include one",
                               names.group, offset.groupCount, names.groups));
    } else if (offset.estimable && offset.groupCount < kFewGroups) {
        Append(warning, FormatText("the offset shared by the residuals of one %s is estimated from only %d %s",
                               names.group, offset.groupCount, offset.groupCount == 1 ? names.group : names.groups));
    }
    return warning;
}

}  // namespace

const char* StartName(StartKind kind) {
    switch (kind) {
        case StartKind::Calibration: return "the calibration matrix";
        case StartKind::Current: return "the current matrix";
        case StartKind::ClosedForm: return "the closed-form estimate";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // point out an enumerator added without a name.
    return "the starting matrix";
}

Uncertainty UncertaintyOf(const std::vector<double>& covariance, int parameterCount, int rotationCount) {
    Uncertainty u;
    // Diagonal element of the row-major square matrix: with 6 parameters, k = 2 reads index 14.
    const auto variance = [&](int k) { return covariance[static_cast<std::size_t>(k * parameterCount + k)]; };
    double rotationSum = 0.0;
    for (int k = 0; k < rotationCount; ++k) {
        rotationSum += variance(k);
        // A single rotation parameter is the angle about Z.
        const int axis = rotationCount == 1 ? 2 : k;
        u.rotationAxesDeg[axis] = std::sqrt(variance(k)) * kDegreesPerRadian;
    }
    // The root of the summed variances, not a sum of the axis figures: axes of 0.03, 0.04 and 0
    // deg give 0.05 deg.
    u.rotationDeg = std::sqrt(rotationSum) * kDegreesPerRadian;
    double translationSum = 0.0;
    for (int k = 0; k < kTranslationCount; ++k) {
        // The translation is counted from the end, so it is found for either layout: indices 1 to
        // 3 of four parameters, 3 to 5 of six.
        const double v = variance(parameterCount - kTranslationCount + k);
        translationSum += v;
        u.translationAxesMm[k] = std::sqrt(v);
    }
    u.translationMm = std::sqrt(translationSum);
    return u;
}

void FillResultFigures(const RobustFitOutcome& fit, const Linearization& lin, const CovarianceEstimate& covariance,
                       int rotationCount, const GroupNames& names, RefinementResult& result) {
    result.parameterCount = lin.parameterCount;
    result.residualCount = lin.residualCount;
    result.clusterCount = lin.clusterCount;
    result.groupCount = covariance.groupOffset.groupCount;
    result.residuals = lin.residuals;
    result.residualRms = Rms(lin.residuals, lin.rejected);
    // The fit's rejections are applied to the start residuals too, so both RMS values cover the
    // same residuals and can be compared. This needs startResiduals in the linearisation's order.
    result.startResidualRms = Rms(result.startResiduals, lin.rejected);
    result.robustSigmaMm = fit.sigmaMm;
    result.lossThresholdMm = fit.lossThresholdMm;
    result.downweightedCount = lin.residualCount - covariance.inlierCount;
    result.rejectedCount = fit.rejectedCount;
    result.solver = fit.solver;
    result.conditionNumber = covariance.conditionNumber;
    result.formalCovariance = covariance.formal;
    result.robustCovariance = covariance.robust;
    result.formal = UncertaintyOf(covariance.formal, lin.parameterCount, rotationCount);
    result.robust = UncertaintyOf(covariance.robust, lin.parameterCount, rotationCount);
    result.rotationDof = covariance.rotationDof;
    result.translationDof = covariance.translationDof;
    // The smaller count gives the larger, more cautious coverage factor for both summaries. fmin
    // ignores a single NaN, so the result is NaN only when both are.
    result.effectiveDof = std::fmin(covariance.rotationDof, covariance.translationDof);
    // fmax lifts the count to at least 1 and also replaces a NaN, so the factor stays finite. The
    // stored effectiveDof keeps its unraised value. With 4 degrees of freedom the factor is about
    // 2.87.
    result.coverageFactor = StudentCoverageFactor(kCoverageProbability, std::fmax(result.effectiveDof, kSmallestDof));
    result.expandedRotationDeg = result.coverageFactor * result.robust.rotationDeg;
    result.expandedTranslationMm = result.coverageFactor * result.robust.translationMm;
    result.groupOffsetEstimable = covariance.groupOffset.estimable;
    result.groupOffsetSigmaMm = std::sqrt(covariance.groupOffset.variance);
    // Must follow the coverage factor and the counts above, which the warning quotes.
    result.uncertaintyWarning = Warning(covariance, result, names);

    double start[9], refined[9];
    RotationBlock(result.startMatrix, start);
    RotationBlock(result.matrix, refined);
    result.differenceAngleDeg = AngleBetweenRotations(refined, start) * kDegreesPerRadian;
    // Elements 3, 7 and 11 are the translation column of a row-major 4×4 matrix.
    const double dx = result.matrix[3] - result.startMatrix[3];
    const double dy = result.matrix[7] - result.startMatrix[7];
    const double dz = result.matrix[11] - result.startMatrix[11];
    result.differenceDistanceMm = std::sqrt(dx * dx + dy * dy + dz * dz);
    // NaN uncertainties (a singular system) compare false: never "within".
    result.startWithinUncertainty = result.differenceAngleDeg <= result.expandedRotationDeg &&
                                    result.differenceDistanceMm <= result.expandedTranslationMm;

    // A fit that did not converge still counts as Refined; only its message tells. Singularity
    // takes precedence over both.
    if (covariance.singular) {
        result.status = RefinementStatus::Singular;
        result.message = "the data do not determine every parameter: no uncertainty";
    } else {
        result.status = RefinementStatus::Refined;
        result.message = result.solver.converged ? "refined" : "refined, but the solver did not report convergence";
    }
}

std::string Verdict(const RefinementResult& result) {
    // Singular is let through because its differences from the optimum are still filled; only the
    // uncertainty is missing.
    if (result.status != RefinementStatus::Refined && result.status != RefinementStatus::Singular) {
        return "no refinement: " + result.message;
    }
    char text[256];
    if (result.status == RefinementStatus::Singular || !std::isfinite(result.expandedRotationDeg) ||
        !std::isfinite(result.expandedTranslationMm)) {
        // Nothing to hold the difference against: a comparison with "nan" would say nothing true.
        std::snprintf(text, sizeof text,
                      "%s is %.3g deg and %.3g mm from the least-squares optimum; the data do not fix every "
                      "parameter, so there is no U to hold that against",
                      StartName(result.startKind), result.differenceAngleDeg, result.differenceDistanceMm);
        return text;
    }
    // Each figure shows its own comparison, so the reader sees which one failed: 0.002 deg <=
    // 0.003 deg with 0.05 mm > 0.04 mm reads "not within". The signs come from the unrounded
    // values, so two figures printed alike may still show ">".
    std::snprintf(text, sizeof text, "%s is %s U of the least-squares optimum "
                  "(%.3g deg %s %.3g deg, %.3g mm %s %.3g mm)",
                  StartName(result.startKind), result.startWithinUncertainty ? "within" : "not within",
                  result.differenceAngleDeg,
                  result.differenceAngleDeg <= result.expandedRotationDeg ? "<=" : ">", result.expandedRotationDeg,
                  result.differenceDistanceMm, result.differenceDistanceMm <= result.expandedTranslationMm ? "<=" : ">",
                  result.expandedTranslationMm);
    return text;
}

bool NoNonFiniteResidual(RefinementResult& result) {
    const std::vector<double>& residuals = result.startResiduals;
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        // Stops at the first bad residual and reports its position counted from 1. An empty list
        // passes.
        if (std::isfinite(residuals[i])) continue;
        result.status = RefinementStatus::NotEnoughData;
        result.message = "the data hold a value that is not a finite number (residual " + std::to_string(i + 1) +
                         " of " + std::to_string(residuals.size()) + " under the starting matrix)";
        return false;
    }
    return true;
}

bool TakeStartMatrix(const double* startMatrix, RefinementResult& result) {
    // The null test comes first, so a missing matrix is never read. On failure result.startMatrix
    // keeps what it held.
    if (startMatrix == nullptr || !FiniteMatrix(startMatrix)) {
        result.status = RefinementStatus::BadArguments;
        result.message = "the starting matrix is missing or not finite";
        return false;
    }
    std::copy(startMatrix, startMatrix + kMatrixElements, result.startMatrix);
    return true;
}

}  // namespace gyracal::refinement
