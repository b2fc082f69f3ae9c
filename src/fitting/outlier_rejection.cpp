#include "fitting/outlier_rejection.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "fitting/fitting_constants.h"
#include "fitting/residual_model.h"

namespace gyracal {

namespace {

double Tau(std::size_t count) {
    if (count > static_cast<std::size_t>(kTauTableLastCount)) return kTauAboveTable;
    return kTauTable[count - kTauTableFirstCount];
}

// Ascending by residual; a residual that is not a number sorts after every number, which keeps the
// order strict and weak (the sort's requirement) whatever the input.
bool ResidualBefore(const std::pair<double, int>& a, const std::pair<double, int>& b) {
    if (std::isnan(a.first)) return false;
    return std::isnan(b.first) || a.first < b.first;
}

}  // namespace

double TauFactor(int count) { return count < kTauTableFirstCount ? 0.0 : Tau(static_cast<std::size_t>(count)); }

void RejectOutliers(std::vector<int>& keptSamples, const std::vector<double>& residuals, double outlierFraction) {
    const std::size_t n = residuals.size();
    if (n < static_cast<std::size_t>(kMinOutlierResiduals)) {
        std::cout << "not enough points\n";
        return;
    }
    if (outlierFraction > kLargestOutlierFraction) {
        std::cout << " the percentage of outlier has to be less than 1\n";
        return;
    }

    std::vector<std::pair<double, int>> pairs(n);
    for (std::size_t i = 0; i < n; ++i) pairs[i] = {residuals[i], static_cast<int>(i)};
    std::stable_sort(pairs.begin(), pairs.end(), ResidualBefore);
    std::vector<double> values(n);
    std::vector<int> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = pairs[i].first;
        samples[i] = pairs[i].second;
    }

    const double tau = Tau(n);
    double mean = MeanOf(values);
    double limit = tau * std::sqrt(MeanSquareAbout(values, mean));

    // At most n·fraction (truncated) rejections; a fraction that is negative or not a number
    // allows none.
    const double allowed = static_cast<double>(n) * outlierFraction;
    const std::size_t repetitions = allowed > 0.0 ? static_cast<std::size_t>(allowed) : 0;
    std::vector<int> rejected;
    for (std::size_t r = 0; r < repetitions && !values.empty(); ++r) {
        const double candidate = values.back();
        // Nothing changes when the candidate is within the limit, so the remaining repetitions
        // would test it again with the same outcome.
        if (!(std::fabs(std::fabs(candidate) - mean) > limit)) break;
        values.pop_back();
        rejected.push_back(samples[values.size()]);
        mean = MeanOf(values);
        limit = tau * std::sqrt(MeanSquareAbout(values, mean));
    }

    std::sort(rejected.begin(), rejected.end());
    std::size_t next = 0;
    for (int sample = 0; sample < static_cast<int>(n); ++sample) {
        if (next < rejected.size() && rejected[next] == sample) {
            ++next;
            continue;
        }
        keptSamples.push_back(sample);
    }
}

}  // namespace gyracal
