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
    std::vector<char> rejected;    // per residual: 1 when it lay beyond the rejection distance
    int rejectedCount = 0;
};

// Fits the model's parameters (in place, a starting guess in) by Levenberg–Marquardt with a Huber
// loss whose scale comes from the residuals: solve, re-estimate the scale (and the model's
// weights) at the solution, solve again, until the scale settles. Then the residuals beyond
// kRejectionSigmas robust σ, gross errors no noise reaches, are rejected (they count for nothing)
// and the same solves are repeated on the rest. Parameter counts 4 and 6.
// Not `robust`: plain least squares (an infinite threshold, nothing rejected), the weights still
// re-estimated.
RobustFitOutcome FitRobustly(RefinementModel& model, std::vector<double>& parameters, bool robust = true);

// All residuals of the model at `parameters`.
std::vector<double> ModelResiduals(const RefinementModel& model, const double* parameters);

// The model linearised at `parameters`: residuals, Jacobian rows (row-major, residual × parameter),
// clusters and groups.
struct Linearization {
    int residualCount = 0;
    int parameterCount = 0;
    std::vector<double> residuals;
    std::vector<double> jacobian;
    std::vector<int> clusters;
    int clusterCount = 0;
    std::vector<int> groups;  // −1: a residual no group offset reaches
    int groupCount = 0;
    std::vector<char> rejected;  // as the fit rejected them; empty: none
};
// With the fit's rejections.
Linearization Linearize(const RefinementModel& model, const double* parameters,
                        const std::vector<char>& rejected = {});

// The Huber weight a residual carries in the bread A: 1 within the threshold, 0 beyond.
inline bool WithinLoss(double residual, double lossThreshold) {
    return residual <= lossThreshold && residual >= -lossThreshold;
}

// What residual i counts for in the fit: ψ, the residual capped at the loss threshold (0 when
// rejected), and whether it answers the parameters (ψ′ = 1: within the threshold, not rejected).
struct Influence {
    double psi = 0.0;
    bool answers = false;
};
inline Influence InfluenceOf(const Linearization& lin, int i, double lossThreshold) {
    const auto index = static_cast<std::size_t>(i);
    if (!lin.rejected.empty() && lin.rejected[index] != 0) return {};
    const double r = lin.residuals[index];
    if (WithinLoss(r, lossThreshold)) return {r, true};
    return {r < 0.0 ? -lossThreshold : lossThreshold, false};
}

}  // namespace gyracal::refinement

#endif
