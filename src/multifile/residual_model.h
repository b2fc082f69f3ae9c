#ifndef GYRACAL_FITTING_RESIDUAL_MODEL_H
#define GYRACAL_FITTING_RESIDUAL_MODEL_H

#include <vector>

#include "core/run_observer.h"
#include "multifile/fitting_constants.h"
#include "multifile/levenberg_marquardt.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Sum of the values divided by their count (0/0 for an empty list).
double MeanOf(const std::vector<double>& values);
// Sum of (about − xᵢ)² divided by the count.
double MeanSquareAbout(const std::vector<double>& values, double about);

// The residuals of one parameter vector (rx, ry, rz, tx, ty, tz): one distance residual per used
// sample in visiting order, one angle residual (degrees) per file with more than 30 used samples,
// and the population spread of the distance residuals. With keptOnly and a non-empty keptSamples
// only the kept samples are used. False when the context is inconsistent or empty. A file whose
// scanned points give no plane says so to `observer`.
bool ComputeResiduals(const MultiFileCalibration& context, const std::vector<double>& parameters,
                      bool keptOnly, std::vector<double>& distanceResiduals,
                      std::vector<double>& angleResiduals, double& distanceStd, const RunObserver& observer);

// The model vector of an objective: (mean angle, spread) or (mean distance, mean angle, spread);
// empty for a value outside the enumeration. `values` is replaced.
void ModelValues(lm::Objective objective, const std::vector<double>& distanceResiduals,
                 const std::vector<double>& angleResiduals, double distanceStd,
                 std::vector<double>& values);

}  // namespace gyracal

#endif
