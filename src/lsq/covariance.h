#ifndef GYRACAL_REFINEMENT_COVARIANCE_H
#define GYRACAL_REFINEMENT_COVARIANCE_H

// The covariance of a robust fit and the degrees of freedom it rests on.
//
// The errors of the residuals are taken as the sum of independent components, each estimated from the
// data and each carried into the parameter covariance with its own degrees of freedom:
//   clusters      any error shared by the residuals of one cluster (a sample, a record): a
//                 cluster-robust sandwich with the bias-reduced (CR2) adjustment, whose degrees of
//                 freedom come from the Bell–McCaffrey approximation;
//   group offset  one offset shared by every residual of a group (a plane, a file) that the
//                 group-offset rows reach: a random effect whose variance is estimated from the
//                 products of residuals of different clusters of one group, corrected for what
//                 the fit itself absorbs, with the degrees of freedom of that estimate;
//   extra         what a caller knows from elsewhere (the multi-file plane fits).
// The degrees of freedom of the sum follow Welch–Satterthwaite.

#include <string>
#include <vector>

#include "lsq/robust_fit.h"

namespace gyracal::refinement {

// One component of the parameter covariance (p × p, row-major) with the degrees of freedom of its
// estimate for the rotation and the translation summaries (the sums of their variances).
struct VarianceComponent {
    std::string source;
    std::vector<double> covariance;
    double rotationDof = 0.0;
    double translationDof = 0.0;
};

struct GroupOffsetEstimate {
    int groupCount = 0;        // groups holding residuals that an offset reaches
    int sharedGroupCount = 0;  // of those, groups of more than one cluster
    bool estimable = false;    // the data tell such an offset apart from the parameters
    double variance = 0.0;     // mm², beyond the share the caller already accounts for
    double dof = 0.0;          // of that estimate
};

struct CovarianceEstimate {
    bool singular = true;
    std::vector<double> formal;        // p × p, row-major: σ²A⁻¹, every residual independent
    std::vector<double> robust;        // p × p: the sum of the components
    std::vector<double> breadInverse;  // A⁻¹, for components the caller adds
    int inlierCount = 0;
    double conditionNumber = 0.0;      // of the column-scaled Jacobian, rows weighted by the loss
    std::vector<VarianceComponent> components;
    double rotationDof = 0.0;          // Welch–Satterthwaite, of the rotation summary
    double translationDof = 0.0;       // ... and of the translation summary
    GroupOffsetEstimate groupOffset;
    // K × p × p: per cluster the bias-reduction T of its inlier score (s̃ = T·Σψ·J); the budget
    // splits the clusters' component by source through it.
    std::vector<double> clusterTransforms;
};

// Covariances of an M-estimate with a Huber loss of threshold c from its linearisation at the
// optimum, A = Σ ψ′(rᵢ) JᵢᵀJᵢ (the residuals within c). The first `rotationCount` parameters are
// rotations, the last three the translation. `knownGroupOffsetVariance` (mm²) is the share of a
// group offset the caller adds by itself: it is taken off the estimate.
CovarianceEstimate EstimateCovariance(const Linearization& linearization, double lossThreshold, int rotationCount,
                                      double knownGroupOffsetVariance = 0.0);

// Adds a component (its covariance already in parameter space) and recombines the sum and its
// degrees of freedom.
void AddComponent(CovarianceEstimate& estimate, VarianceComponent component, int rotationCount);

// Welch–Satterthwaite: the degrees of freedom of a sum of variance estimates `variances`, each
// with `dofs`. Components with a zero variance count for nothing; infinity when nothing is uncertain.
double SatterthwaiteDof(const std::vector<double>& variances, const std::vector<double>& dofs);

}  // namespace gyracal::refinement

#endif
