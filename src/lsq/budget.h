#ifndef GYRACAL_REFINEMENT_BUDGET_H
#define GYRACAL_REFINEMENT_BUDGET_H

// The budget of a refinement's covariance: its components split by the source of the errors.
//
// The clusters' component A⁻¹·(Σₖ s̃ₖs̃ₖᵀ)·A⁻¹ is split exactly, cluster by cluster: its bias-reduced
// score s̃ₖ = Tₖ·zₖ is linear in the cluster's residual scores, so it is the sum of the scores of
// the cluster's point residuals, its direction residuals and its residuals beyond 3 robust σ
// (lack of fit: what the model does not follow, which still pulls with the capped ψ).
// The points' own part is then split in what each point has alone (scanner noise, estimated from
// the spread of the cluster's points about their mean, ×n/(n−1)) and what the cluster's points
// share (basic: the sample's plane record; multi-file: the record's pose). The cross products of
// the pieces of one cluster are their correlations. The group-offset component and the plane-fit
// components are sources of their own. The sum of all is the run's covariance, to rounding.

#include <vector>

#include "gyracal/budget.h"
#include "lsq/covariance.h"
#include "lsq/robust_fit.h"

namespace gyracal::refinement {

enum class BudgetKind { Point = 0, Direction = 1 };

struct BudgetLayout {
    bool multiFile = false;          // names: poses and file offsets, plane fits as tracker planes
    std::vector<BudgetKind> kinds;   // per residual
    double directionWeightMm = 0.0;  // basic: the direction residuals' weight
    double planeFitSigmaMm = 0.0;    // multi-file: the fitted planes' offset σ, the input of tracker planes
    double robustSigmaMm = 0.0;      // of the residuals: beyond 3σ a residual is lack of fit
};

UncertaintyBudget BuildBudget(const Linearization& lin, double lossThreshold, const CovarianceEstimate& covariance,
                              int rotationCount, const BudgetLayout& layout);

}  // namespace gyracal::refinement

#endif
