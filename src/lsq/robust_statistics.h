#ifndef GYRACAL_REFINEMENT_ROBUST_STATISTICS_H
#define GYRACAL_REFINEMENT_ROBUST_STATISTICS_H

#include <vector>

namespace gyracal::refinement {

// Median of the values (mean of the middle two for an even count); NaN for none. Takes a copy:
// the order of the caller's values matters to them.
double Median(std::vector<double> values);

// 1.4826 × the median absolute deviation from the median: a σ that a minority of gross values
// does not move. NaN for no values.
double RobustSigma(const std::vector<double>& values);

}  // namespace gyracal::refinement

#endif
