#include "multifile/outlier_rejection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "multifile/fitting_constants.h"
#include "multifile/residual_model.h"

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


// The test of one candidate: rejected when its distance from the mean of the values that remain
// exceeds the limit strictly, so a not-a-number limit or distance keeps it.
bool Exceeds(double candidate, double mean, double limit) {
    return std::fabs(std::fabs(candidate) - mean) > limit;
}

// The rejection loop exactly as the test is defined: the mean and the spread recomputed from
// scratch over the values that remain after every rejection. Returns how many values remain.
std::size_t RemainingByRecomputing(const std::vector<double>& sorted, double tau, std::size_t repetitions) {
    std::vector<double> values = sorted;
    double mean = MeanOf(values);
    double limit = tau * std::sqrt(MeanSquareAbout(values, mean));
    for (std::size_t r = 0; r < repetitions && !values.empty(); ++r) {
        // Nothing changes when the candidate is within the limit, so the remaining repetitions
        // would test it again with the same outcome.
        if (!Exceeds(values.back(), mean, limit)) break;
        values.pop_back();
        mean = MeanOf(values);
        limit = tau * std::sqrt(MeanSquareAbout(values, mean));
    }
    return values.size();
}

// The same decisions in time linear in the count. Values leave from the end of the sorted list, so
// the remaining ones are always a prefix: the mean is the prefix sum (added in list order, as
// MeanOf adds, hence the same double) over the count. The squared spread about that mean is
// bracketed from prefix sums of the shifted values and their squares in extended precision, widened
// by a bound on both its rounding and that of the from-scratch sum. Where the candidate's distance
// falls outside the bracketed limit the decision is the one the from-scratch spread gives; only
// inside it is the spread summed from scratch. Not-a-number or infinite values take the
// from-scratch loop throughout.
std::size_t RemainingAfterRejection(const std::vector<double>& sorted, double tau, std::size_t repetitions) {
    const std::size_t n = sorted.size();
    bool finite = true;
    for (double v : sorted) finite = finite && std::isfinite(v);
    if (!finite) return RemainingByRecomputing(sorted, tau, repetitions);

    using Extended = long double;
    constexpr Extended kUnit = std::numeric_limits<Extended>::epsilon() / 2;  // extended rounding
    constexpr double kDoubleUnit = std::numeric_limits<double>::epsilon() / 2;
    constexpr Extended kSafety = 8;  // over the first-order bounds below

    std::vector<double> sums(n + 1);
    std::vector<Extended> shifted(n + 1), squares(n + 1);
    sums[0] = 0.0;
    shifted[0] = 0;
    squares[0] = 0;
    for (std::size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + sorted[i];
    const double shift = sums[n] / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Extended a = static_cast<Extended>(sorted[i]) - shift;
        shifted[i + 1] = shifted[i] + a;
        squares[i + 1] = squares[i] + a * a;
    }

    // The limit the from-scratch loop computes for the first m values, as an interval.
    const auto limitInterval = [&](std::size_t m, double mean, Extended& low, Extended& high) {
        const Extended count = static_cast<Extended>(m);
        const Extended e = static_cast<Extended>(mean) - shift;
        const Extended A = shifted[m], Q = squares[m];
        const Extended estimate = Q - 2 * e * A + count * e * e;
        const Extended scale = Q + 2 * std::fabs(e) * (std::fabs(A) + std::sqrt(count * Q)) + count * e * e;
        const Extended error = kSafety * (count + 4) * kUnit * scale;
        // The from-scratch sum of squares is within (m + 4) double roundings of the true one; the
        // division, square root and product add three more.
        const Extended relative = kSafety * (count + 4) * static_cast<Extended>(kDoubleUnit);
        const Extended lowSquares = std::max<Extended>(estimate - error, 0) * (1 - relative);
        const Extended highSquares = (estimate + error) * (1 + relative);
        const Extended rounding = kSafety * 4 * static_cast<Extended>(kDoubleUnit);
        low = static_cast<Extended>(tau) * std::sqrt(lowSquares / count) * (1 - rounding);
        high = static_cast<Extended>(tau) * std::sqrt(highSquares / count) * (1 + rounding);
    };

    std::size_t m = n;
    for (std::size_t r = 0; r < repetitions && m > 0; ++r) {
        const double mean = sums[m] / static_cast<double>(m);
        const double candidate = sorted[m - 1];
        const Extended distance = std::fabs(std::fabs(candidate) - mean);
        Extended low = 0, high = 0;
        limitInterval(m, mean, low, high);
        bool exceeds = false;
        if (distance > high) {
            exceeds = true;
        } else if (distance <= low) {
            exceeds = false;
        } else {
            const std::vector<double> values(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(m));
            exceeds = Exceeds(candidate, mean, tau * std::sqrt(MeanSquareAbout(values, mean)));
        }
        if (!exceeds) break;
        --m;
    }
    return m;
}
}  // namespace

double TauFactor(int count) { return count < kTauTableFirstCount ? 0.0 : Tau(static_cast<std::size_t>(count)); }

void RejectOutliers(std::vector<int>& keptSamples, const std::vector<double>& residuals, double outlierFraction,
                    const RunObserver& observer) {
    const std::size_t n = residuals.size();
    if (n < static_cast<std::size_t>(kMinOutlierResiduals)) {
        observer.Write("not enough points\n");
        return;
    }
    if (outlierFraction > kLargestOutlierFraction) {
        observer.Write(" the percentage of outlier has to be less than 1\n");
        return;
    }

    std::vector<std::pair<double, int>> pairs(n);
    for (std::size_t i = 0; i < n; ++i) pairs[i] = {residuals[i], static_cast<int>(i)};
    // Through a lambda, so that the sort inlines the comparison instead of calling through a pointer.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return ResidualBefore(a, b); });
    std::vector<double> values(n);
    std::vector<int> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = pairs[i].first;
        samples[i] = pairs[i].second;
    }

    const double tau = Tau(n);
    // At most n·fraction (truncated) rejections; a fraction that is negative or not a number
    // allows none.
    const double allowed = static_cast<double>(n) * outlierFraction;
    const std::size_t repetitions = allowed > 0.0 ? static_cast<std::size_t>(allowed) : 0;
    const std::size_t remaining = RemainingAfterRejection(values, tau, repetitions);
    std::vector<int> rejected(samples.begin() + static_cast<std::ptrdiff_t>(remaining), samples.end());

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
