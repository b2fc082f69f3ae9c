#ifndef GYRACAL_REFINEMENT_RESULT_FIGURES_H
#define GYRACAL_REFINEMENT_RESULT_FIGURES_H

#include <vector>

#include "core/finite_matrix.h"
#include "lsq/covariance.h"
#include "lsq/refinement_result.h"
#include "lsq/robust_fit.h"

namespace gyracal::refinement {

// Standard uncertainties of a parameter covariance whose first `rotationCount` parameters are
// rotations (rad; a single one is the angle about Z) and whose last three are the translation (mm).
Uncertainty UncertaintyOf(const std::vector<double>& covariance, int parameterCount, int rotationCount);

// How the warnings name a refinement's clusters and groups: "sample"/"samples", "plane"/"planes".
struct GroupNames {
    const char* cluster;
    const char* clusters;
    const char* group;
    const char* groups;
};

// Fills the figures every refinement reports, from the fit, its linearisation at the optimum and
// the covariances: residual counts and RMS, uncertainties with their coverage factor and warning,
// condition number, the comparison of `startMatrix` with `matrix` (both already set in `result`)
// and the status.
void FillResultFigures(const RobustFitOutcome& fit, const Linearization& lin, const CovarianceEstimate& covariance,
                       int rotationCount, const GroupNames& names, RefinementResult& result);


// True when every residual in result.startResiduals is finite; else false, with not enough data
// as the status and a message naming the first residual that is not.
bool NoNonFiniteResidual(RefinementResult& result);

// Keeps the matrix a refinement starts from in `result`; false, with bad arguments as the status,
// when it is missing or not finite.
bool TakeStartMatrix(const double* startMatrix, RefinementResult& result);

}  // namespace gyracal::refinement

#endif
