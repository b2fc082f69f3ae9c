#ifndef GYRACAL_REFINEMENT_ROBUST_FIT_H
#define GYRACAL_REFINEMENT_ROBUST_FIT_H

#include <vector>

#include "lsq/refinement_result.h"
#include "lsq/residual_model.h"

namespace gyracal::refinement {

struct RobustFitOutcome {
    SolverFigures solver;
    double sigmaMm = 0.0;          // robust σ of the residuals the last solve's loss was scaled by
    double lossThresholdMm = 0.0;  // its Huber threshold
};

// Fits the model's parameters (in place, a starting guess in) by Levenberg–Marquardt with a Huber
// loss whose scale comes from the residuals: solve, re-estimate the scale (and the model's
// weights) at the solution, solve again, until the scale settles. Parameter counts 4 and 6.
RobustFitOutcome FitRobustly(RefinementModel& model, std::vector<double>& parameters);

// All residuals of the model at `parameters`.
std::vector<double> ModelResiduals(const RefinementModel& model, const double* parameters);

// The model linearised at `parameters`: residuals, Jacobian rows (row-major, residual × parameter)
// and clusters.
struct Linearization {
    int residualCount = 0;
    int parameterCount = 0;
    std::vector<double> residuals;
    std::vector<double> jacobian;
    std::vector<int> clusters;
    int clusterCount = 0;
};
Linearization Linearize(const RefinementModel& model, const double* parameters);

// Covariances of an M-estimate with a Huber loss of threshold c, from its linearisation at the
// optimum. With A = Σ ψ′(rᵢ) JᵢᵀJᵢ (the residuals within c):
//   formal  σ²·A⁻¹, σ² = Σ_{|r|≤c} r² / (n_in − p): every residual an independent error;
//   robust  G/(G−1)·(n−1)/(n−p) · A⁻¹ (Σ_g s_g s_gᵀ) A⁻¹, s_g = Σ_{i∈g} ψ(rᵢ) Jᵢ: errors shared
//           within a cluster count once per cluster, whatever they are.
struct CovarianceEstimate {
    bool singular = true;
    std::vector<double> formal;        // p × p, row-major
    std::vector<double> robust;        // p × p
    std::vector<double> breadInverse;  // A⁻¹, for terms the caller adds (shared plane errors)
    int inlierCount = 0;
    double conditionNumber = 0.0;      // of the column-scaled Jacobian, rows weighted by the loss
};
CovarianceEstimate EstimateCovariance(const Linearization& linearization, double lossThreshold);

// The Huber weight a residual carries in the bread A: 1 within the threshold, 0 beyond.
inline bool WithinLoss(double residual, double lossThreshold) {
    return residual <= lossThreshold && residual >= -lossThreshold;
}

}  // namespace gyracal::refinement

#endif
