/*
 * Prepares residual series for plotting: thins long ones, picks a y range that outliers cannot
 * stretch, and formats points and title notes to match. The range is computed first and then
 * passed to PointLine and BeyondNote, so the data columns and the outlier count rest on the same
 * edges. Missing values travel as NaN and influence neither the range nor the extremes.
 */
#include "plots/plot_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace gyracal::cli {

namespace {

constexpr double kBulkSigmas = 8.0;
constexpr double kMadToSigma = 1.4826;
constexpr double kMargin = 0.05;  // of the range, on each side

// Takes its argument by value because nth_element reorders it. The values must not be empty; an
// even count gives the upper of the two middle ones, so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

std::string Number(double v) { return fmt::format("{:.8g}", v); }

}  // namespace

std::vector<PlotPoint> Decimate(const std::vector<PlotPoint>& points, std::size_t budget) {
    if (points.size() <= budget || budget < 2) return points;
    const std::size_t runs = budget / 2;
    std::vector<PlotPoint> kept;
    kept.reserve(2 * runs);
    for (std::size_t r = 0; r < runs; ++r) {
        // These bounds cover the points without gap or overlap: 10 points in 3 runs split as 0 to
        // 2, 3 to 5 and 6 to 9.
        const std::size_t first = r * points.size() / runs, last = (r + 1) * points.size() / runs;
        if (first >= last) continue;
        std::size_t low = last, high = last;  // `last`: none yet; a missing value (NaN) is neither
        for (std::size_t i = first; i < last; ++i) {
            if (!std::isfinite(points[i].y)) continue;
            if (low == last || points[i].y < points[low].y) low = i;
            if (high == last || points[i].y > points[high].y) high = i;
        }
        if (low == last) {
            // A run without a finite value leaves one missing point in its place.
            kept.push_back(points[first]);
            continue;
        }
        // The smaller index goes first to keep the x order; when lowest and highest are the same
        // point, it is added once.
        kept.push_back(points[std::min(low, high)]);
        if (low != high) kept.push_back(points[std::max(low, high)]);
    }
    return kept;
}

YRange RobustRange(const std::vector<double>& values, const std::vector<double>& shown) {
    std::vector<double> finite;
    finite.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) finite.push_back(v);
    YRange range;
    if (finite.empty()) {
        range.low = shown.empty() ? 0.0 : *std::min_element(shown.begin(), shown.end());
        range.high = shown.empty() ? 1.0 : *std::max_element(shown.begin(), shown.end());
    } else {
        const auto [minimum, maximum] = std::minmax_element(finite.begin(), finite.end());
        const double median = Median(finite);
        std::vector<double> deviations(finite.size());
        std::transform(finite.begin(), finite.end(), deviations.begin(), [median](double v) { return std::fabs(v - median); });
        const double sigma = kMadToSigma * Median(deviations);
        // The data's own extremes cap the bulk. For 0, 0, 0, 5 with nothing shown, median and
        // sigma are 0, so both edges fall to 0; the margin then opens the range to -0.05 to 0.05,
        // and the 5 counts as beyond.
        range.low = std::max(*minimum, median - kBulkSigmas * sigma);
        range.high = std::min(*maximum, median + kBulkSigmas * sigma);
        for (double v : shown) {
            range.low = std::min(range.low, v);
            range.high = std::max(range.high, v);
        }
    }
    const double span = range.high - range.low;
    const double margin = span > 0.0 ? kMargin * span : std::max(std::fabs(range.high), 1.0) * kMargin;
    range.low -= margin;
    range.high += margin;
    range.beyond = static_cast<std::size_t>(std::count_if(
        finite.begin(), finite.end(), [&range](double v) { return v < range.low || v > range.high; }));
    return range;
}

YRange RobustRange(const std::vector<const std::vector<double>*>& series, const std::vector<double>& shown) {
    YRange range;
    bool first = true;
    for (const std::vector<double>* values : series) {
        const YRange one = RobustRange(*values, shown);
        range.low = first ? one.low : std::min(range.low, one.low);
        range.high = first ? one.high : std::max(range.high, one.high);
        first = false;
    }
    // The counts made above refer to each series' own range, so the values are counted again
    // against the joint one.
    range.beyond = 0;
    for (const std::vector<double>* values : series)
        range.beyond += static_cast<std::size_t>(std::count_if(values->begin(), values->end(), [&range](double v) {
            return std::isfinite(v) && (v < range.low || v > range.high);
        }));
    return range;
}

// Both edges count as inside, in line with the beyond count. For a range of 0 to 10, x = 5 and y =
// 12 give the line "5 ? 10".
std::string PointLine(const PlotPoint& point, const YRange& range) {
    const double y = point.y;
    if (!std::isfinite(y)) return fmt::format("{} ? ?\n", Number(point.x));
    if (y < range.low) return fmt::format("{} ? {}\n", Number(point.x), Number(range.low));
    if (y > range.high) return fmt::format("{} ? {}\n", Number(point.x), Number(range.high));
    return fmt::format("{} {} ?\n", Number(point.x), Number(y));
}

std::string ReductionNote(std::size_t points, std::size_t budget) {
    if (points <= budget) return {};
    return fmt::format("; {} points as {} min/max pairs", points, budget / 2);
}

std::string BeyondNote(const YRange& range) {
    if (range.beyond == 0) return {};
    return fmt::format("; {} beyond, as triangles at the edge", range.beyond);
}

}  // namespace gyracal::cli
