#ifndef GYRACAL_REFINEMENT_REFINEMENT_RESULT_H
#define GYRACAL_REFINEMENT_REFINEMENT_RESULT_H

#include <string>
#include <vector>

#include "gyracal/budget.h"
#include "gyracal/run_common.h"

namespace gyracal::refinement {

enum class RefinementStatus {
    Refined,        // the solver ran and the figures below are filled
    NotEnoughData,  // too few samples or residuals, or the input could not be read
    BadArguments,   // a null or non-finite starting matrix, no files
    Singular        // the data do not determine every parameter (covariance not a number)
};

// What the refinement started from.
enum class StartKind {
    Calibration,  // the calibration's matrix (or a matrix the caller gave)
    Current,      // the current matrix, when the calibration gave none
    ClosedForm    // an estimate from the samples alone (basic only)
};

// Standard uncertainties (k = 1) of one covariance: rotation in degrees, translation in mm.
struct Uncertainty {
    // The rotation: the angle about Z for the basic refinement; for the multi-file one, the root of
    // the summed variances of the three small rotations (the typical size of the rotation error).
    double rotationDeg = 0.0;
    double rotationAxesDeg[3] = {0.0, 0.0, 0.0};  // about x, y, z (basic: only z)
    // The root of the summed variances of the three components (the typical length of the error).
    double translationMm = 0.0;
    double translationAxesMm[3] = {0.0, 0.0, 0.0};
};

struct SolverFigures {
    int passes = 0;             // solves, each with the loss scale of the previous solution
    int iterations = 0;         // Levenberg–Marquardt iterations over all passes
    bool converged = false;     // the last solve ended by one of its convergence tests
    std::string termination;    // the last solve's reason, as the solver words it
    double initialCost = 0.0;   // robust cost ½Σρ(r²) at the start of the last solve
    double finalCost = 0.0;     // ... and at its end
};

// What one refinement found. Matrices are 4×4, row-major.
struct RefinementResult {
    RefinementStatus status = RefinementStatus::NotEnoughData;
    std::string message;

    double startMatrix[16] = {};   // where it started: normally the calibration's matrix
    StartKind startKind = StartKind::Calibration;
    double matrix[16] = {};        // the least-squares optimum

    int parameterCount = 0;
    int sampleCount = 0;           // samples taking part (basic: every sample read; multi: every grid sample)
    int residualCount = 0;
    int clusterCount = 0;          // groups of residuals that share an error (samples; records)
    int groupCount = 0;            // groups whose residuals may share an offset (planes; files)
    int downweightedCount = 0;     // residuals beyond the loss threshold at the optimum
    int rejectedCount = 0;         // of those, gross errors beyond the rejection distance: no influence

    // RMS of the residuals the fit kept (not rejected as gross errors) under the starting matrix
    // and under the refined one (mm).
    double startResidualRms = 0.0;
    double residualRms = 0.0;
    double robustSigmaMm = 0.0;    // robust σ of the refined residuals
    double lossThresholdMm = 0.0;  // Huber threshold of the last solve
    double directionWeightMm = 0.0;// basic: the weight on the direction residuals

    Uncertainty formal;            // σ²(JᵀJ)⁻¹: independent residuals only
    Uncertainty robust;            // every component: clusters, group offsets (and multi-file plane fits)
    // The coverage factor: the Student t quantile of the k = 2 coverage at the smaller of the two
    // summaries' effective degrees of freedom (Welch–Satterthwaite over the components).
    double coverageFactor = 2.0;
    double effectiveDof = 0.0;
    double rotationDof = 0.0;
    double translationDof = 0.0;
    double expandedRotationDeg = 0.0;     // coverageFactor × robust.rotationDeg
    double expandedTranslationMm = 0.0;   // coverageFactor × robust.translationMm
    // The offset shared by the residuals of one group, as estimated (σ, mm; 0 when none is seen
    // or it cannot be estimated), and whether the data could tell it apart from the parameters.
    double groupOffsetSigmaMm = 0.0;
    bool groupOffsetEstimable = false;
    // Empty, or what limits the uncertainty: few independent groups, an offset that cannot be told.
    std::string uncertaintyWarning;
    double conditionNumber = 0.0;  // of the column-scaled, loss-weighted Jacobian

    SolverFigures solver;

    // The starting matrix against the optimum.
    double differenceAngleDeg = 0.0;
    double differenceDistanceMm = 0.0;
    bool startWithinUncertainty = false;  // both differences within their expanded uncertainty

    // Residuals under the starting and the refined matrix, in the same order, and the group of
    // each (basic: 0 start point, 1 end point, 2 direction; multi-file: the file index).
    std::vector<double> startResiduals;
    std::vector<double> residuals;
    std::vector<int> residualGroups;

    // The parameter covariances (row-major, parameterCount²): rotation parameters first
    // (rad: basic the angle about Z, multi-file three small rotations), then the translation (mm).
    std::vector<double> formalCovariance;
    std::vector<double> robustCovariance;

    // The refined matrix graded by the calibration's own limits and statistics, as its run grades
    // its matrix (empty, with ResultCode::None, when there is no refined matrix).
    std::vector<GradeCheck> grade;
    ResultCode result = ResultCode::None;

    // The covariance split by source, and the box the points span in the frame the rotation turns
    // them in (basic: the samples' points under the refined angle; multi-file: the scan points
    // under the refined rotation, before the pose).
    UncertaintyBudget budget;
    double volumeMin[3] = {0.0, 0.0, 0.0};
    double volumeMax[3] = {0.0, 0.0, 0.0};
};

// The sentence that sums up the comparison of the starting matrix with the optimum.
std::string Verdict(const RefinementResult& result);

// How the start is named in the verdict: "the calibration matrix", "the current matrix", ...
const char* StartName(StartKind kind);

}  // namespace gyracal::refinement

#endif
