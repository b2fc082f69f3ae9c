#ifndef GYRACAL_FITTING_OUTLIER_REJECTION_H
#define GYRACAL_FITTING_OUTLIER_REJECTION_H

#include <vector>

#include "core/run_observer.h"

namespace gyracal {

// Modified Thompson tau test on the high end of `residuals` (position = sample number). Appends the
// retained sample numbers, ascending, to `keptSamples`; appends nothing (with a message to
// `observer`) for fewer than three residuals or a fraction above 1.
void RejectOutliers(std::vector<int>& keptSamples, const std::vector<double>& residuals, double outlierFraction,
                    const RunObserver& observer);

// The factor τ(n) of the test for n residuals (n ≥ 3): the table up to 40, 1.96 above; 0 below 3.
double TauFactor(int count);

}  // namespace gyracal

#endif
