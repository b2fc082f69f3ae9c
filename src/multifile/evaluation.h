#ifndef GYRACAL_MULTIFILE_EVALUATION_H
#define GYRACAL_MULTIFILE_EVALUATION_H

#include <vector>

#include <newmat/newmat.h>

#include "core/run_observer.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// Both evaluations pass the residual model's messages to `observer`.

// (mean distance residual mm, mean angle residual degrees, distance spread mm) of T over all
// samples or the kept ones. False (result untouched) when T is not 4×4 or no file was read.
// `distances`, when given, receives the distance residuals the figures were formed from.
bool EvaluateTransform(const MultiFileCalibration& context, const NEWMAT::Matrix& T, bool keptOnly,
                       std::vector<double>& result, const RunObserver& observer,
                       std::vector<double>* distances = nullptr);

// Per file, the spread of its kept distance residuals under T, or −1.0 with fewer than five.
// False when T is not 4×4 (list untouched) or the residuals do not match keptSamples (list empty).
bool EvaluateFileSpread(const MultiFileCalibration& context, const NEWMAT::Matrix& T,
                        std::vector<double>& fileSpreads, const RunObserver& observer);

}  // namespace gyracal

#endif
