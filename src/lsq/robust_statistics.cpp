/*
 * Estimates the centre and spread of a sample from medians, so that a few gross values barely
 * matter.
 */
#include "lsq/robust_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lsq/refinement_constants.h"

namespace gyracal::refinement {

double Median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    // nth_element leaves nothing larger before the middle, so the lower neighbour is the maximum
    // there: {1, 2, 3, 100} gives 2 and 3, hence 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + middle);
    return 0.5 * (lower + upper);
}

double RobustSigma(const std::vector<double>& values) {
    const double centre = Median(values);
    std::vector<double> deviations(values.size());
    std::transform(values.begin(), values.end(), deviations.begin(),
                   [centre](double v) { return std::fabs(v - centre); });
    return kMadToSigma * Median(std::move(deviations));
}

}  // namespace gyracal::refinement
