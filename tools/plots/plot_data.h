#ifndef GYRACAL_TOOLS_PLOTS_PLOT_DATA_H
#define GYRACAL_TOOLS_PLOTS_PLOT_DATA_H

// What the scatter pictures of residuals share: few enough points that a picture of a large run
// stays small and quick to draw, and a y range that shows the bulk of the residuals instead of
// squeezing it into a line beside one gross outlier.

#include <cstddef>
#include <string>
#include <vector>

namespace gyracal::cli {

// Above this many points a picture's series are reduced (Decimate): an SVG point costs about 100
// bytes, so the pictures stay well under 2 MB.
constexpr std::size_t kMaxPlotPoints = 4000;

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

// `points` (in x order) when there are at most `budget`; else the lowest and the highest point of
// each of budget / 2 runs of consecutive points, so the envelope and every extreme stay in view.
std::vector<PlotPoint> Decimate(const std::vector<PlotPoint>& points, std::size_t budget);

// The y range of a residual picture: the bulk of the values (median ± 8 robust σ, σ = 1.4826 × the
// median absolute deviation), widened to hold `shown` (the limit lines), with a margin. When no value
// lies beyond the bulk, the values' own range. `beyond` counts the values outside the range.
struct YRange {
    double low = 0.0;
    double high = 1.0;
    std::size_t beyond = 0;
};
YRange RobustRange(const std::vector<double>& values, const std::vector<double>& shown);
// A range that holds the bulk of each series (so a narrow series beside a wide one does not cut the
// wide one down to its own bulk).
YRange RobustRange(const std::vector<const std::vector<double>*>& series, const std::vector<double>& shown);

// One data line "x inside outside": the y value when it lies within `range` (else '?'), and the
// range's edge it is drawn at as an outlier when it does not (else '?').
std::string PointLine(const PlotPoint& point, const YRange& range);

// "; 123456 points as 2000 min/max pairs" or empty, for a picture's title.
std::string ReductionNote(std::size_t points, std::size_t budget);
// "; 12 beyond, as triangles at the edge" or empty.
std::string BeyondNote(const YRange& range);

}  // namespace gyracal::cli

#endif
