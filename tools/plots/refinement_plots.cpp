/*
 * Compares the residuals under the calibrated and the refined matrix in one picture: a scatter by
 * index above, a histogram below. Both panels use one range computed from the two series together,
 * which makes them directly comparable. The scatter is drawn from thinned points in two data
 * blocks, the histogram from counts over the full series, and DrawPlots writes the files and runs
 * gnuplot.
 */
#include "plots/refinement_plots.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "plots/plot_data.h"

namespace gyracal::cli {

namespace {

constexpr const char* kResidualData = "refinement_residuals.dat";
constexpr const char* kHistogramData = "refinement_histogram.dat";
constexpr const char* kResidualScript = "refinement_residuals.gp";
constexpr const char* kResidualPicture = "refinement_residuals.svg";
constexpr int kHistogramBins = 40;

std::vector<PlotPoint> Indexed(const std::vector<double>& values) {
    std::vector<PlotPoint> points(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) points[i] = {static_cast<double>(i), values[i]};
    return points;
}

// Counts of each series in kHistogramBins bins over the range; values beyond it in the edge bins.
std::string HistogramData(const std::vector<double>& calibrated, const std::vector<double>& refined,
                          const YRange& range, double* width) {
    *width = (range.high - range.low) / kHistogramBins;
    std::vector<long long> counts[2] = {std::vector<long long>(kHistogramBins), std::vector<long long>(kHistogramBins)};
    const std::vector<double>* series[2] = {&calibrated, &refined};
    for (int s = 0; s < 2; ++s)
        for (double v : *series[s]) {
            if (!std::isfinite(v)) continue;
            // For a range of -1 to 1 the width is 0.05: 0.12 falls in bin 22, while 3 would be bin
            // 80 and is clamped to 39, so outliers still count.
            const int bin = std::clamp(static_cast<int>(std::floor((v - range.low) / *width)), 0, kHistogramBins - 1);
            ++counts[s][static_cast<std::size_t>(bin)];
        }
    std::string data = "# bin_centre_mm calibrated_count refined_count (values beyond the range in the edge bins)\n";
    // The centre is written because gnuplot centres a box on its x value; for a range of -1 to 1,
    // bin 0 stands at -0.975.
    for (int b = 0; b < kHistogramBins; ++b)
        data += fmt::format("{:.8g} {} {}\n", range.low + (b + 0.5) * *width, counts[0][static_cast<std::size_t>(b)],
                            counts[1][static_cast<std::size_t>(b)]);
    return data;
}

}  // namespace

// The range comes from the full series before thinning, so the outlier count and the histogram
// include residuals that the scatter leaves out. A non-finite limit means no limit lines and no
// widening of the range for them.
PlotFiles WriteRefinementPlots(const std::string& folder, const std::string& kind,
                               const std::vector<double>& calibratedResiduals,
                               const std::vector<double>& refinedResiduals, double limit) {
    std::vector<double> limits;
    if (std::isfinite(limit)) limits = {-limit, limit};
    const YRange range = RobustRange(std::vector<const std::vector<double>*>{&calibratedResiduals, &refinedResiduals}, limits);
    // The two series share the picture, so 2000 points for each keep it within kMaxPlotPoints.
    const std::size_t budget = kMaxPlotPoints / 2;  // per series
    const std::vector<PlotPoint> calibrated = Decimate(Indexed(calibratedResiduals), budget);
    const std::vector<PlotPoint> refined = Decimate(Indexed(refinedResiduals), budget);
    // Block 0 the calibrated matrix's residuals, block 1 the refined one's.
    std::string data = "# blocks: calibrated matrix, refined matrix\n"
                       "# index residual_mm_within_range residual_beyond_range_drawn_at_edge\n";
    for (const auto* points : {&calibrated, &refined}) {
        for (const PlotPoint& p : *points) data += PointLine(p, range);
        // The placeholder keeps an empty series as a block of its own, so index 1 still finds the
        // refined residuals.
        if (points->empty()) data += "? ? ?\n";
        data += "\n\n";
    }
    double width = 1.0;
    std::string histogram = HistogramData(calibratedResiduals, refinedResiduals, range, &width);
    // Any kind other than "basic" gets the second wording; kind affects the title text, not the
    // numbers.
    const std::string groups =
        kind == "basic" ? "start and end distances minus 19.05 mm, and weighted directions" : "signed, by file";
    std::string s;
    s += fmt::format("# Residuals of the calibrated and the refined matrix; re-run with: gnuplot {}\n", kResidualScript);
    s += "set datafile missing '?'\n";
    s += "set terminal svg size 1000,800 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\n", kResidualPicture);
    s += fmt::format("set multiplot layout 2,1 title 'Residuals of the {} calibration ({})' noenhanced\n", kind, groups);
    s += "set key outside right top\nset grid\nset xlabel 'residual index'\nset ylabel 'residual (mm)'\n";
    const std::size_t largest = std::max(calibratedResiduals.size(), refinedResiduals.size());
    s += fmt::format("set title 'by index{}{}' noenhanced\n", ReductionNote(largest, budget), BeyondNote(range));
    s += fmt::format("set yrange [{:.8g}:{:.8g}]\n", range.low, range.high);
    // The maximum is taken before subtracting because the unsigned size of an empty series would
    // wrap; 0 residuals give -0.5 to 0.5.
    s += fmt::format("set xrange [-0.5:{}.5]\n", std::max<std::size_t>(calibratedResiduals.size(), 1) - 1);
    s += fmt::format("plot '{}' index 0 using 1:2 with points pt 7 ps 0.3 lc rgb '#aaaaaa' title 'calibrated matrix', \\\n",
                     kResidualData);
    // gnuplot draws in the order listed, so the refined points lie over the calibrated ones and
    // the triangles over both.
    s += "     '' index 1 using 1:2 with points pt 7 ps 0.4 lc rgb '#2ca02c' title 'refined matrix', \\\n";
    s += "     '' index 0 using 1:3 with points pt 9 ps 1.2 lc rgb '#777777' notitle, \\\n";
    s += "     '' index 1 using 1:3 with points pt 9 ps 1.2 lc rgb '#2ca02c' notitle";
    if (std::isfinite(limit))
        s += fmt::format(", \\\n     {0:.10g} with lines dt 2 lw 2 lc rgb '#d62728' title '±{0:g} mm (distance limit)', "
                         "\\\n     -{0:.10g} with lines dt 2 lw 2 lc rgb '#d62728' notitle",
                         limit);
    // The second panel would otherwise inherit the first one's title and y range, and counts need
    // a scale of their own.
    s += "\nunset title\nset autoscale y\n";
    // The histogram's x axis spans exactly the range its bins divide, and boxes as wide as a bin
    // leave no gaps.
    s += fmt::format("set xrange [{:.8g}:{:.8g}]\n", range.low, range.high);
    s += "set xlabel 'residual (mm)'\nset ylabel 'residuals'\nset style fill solid 0.5 border -1\n";
    s += fmt::format("set boxwidth {:.8g}\n", width);
    s += fmt::format("plot '{}' using 1:2 with boxes lc rgb '#aaaaaa' title 'calibrated', \\\n", kHistogramData);
    s += "     '' using 1:3 with boxes lc rgb '#2ca02c' title 'refined'\n";
    s += "unset multiplot\nunset output\n";
    PlotFiles files = DrawPlots(folder,
                                {{kResidualData, std::move(data)}, {kHistogramData, std::move(histogram)},
                                 {kResidualScript, std::move(s)}},
                                kResidualScript, {kResidualPicture});
    // The test matches the one in Decimate, so the message appears when a series was thinned:
    // above 2000 residuals, drawn from 1000 runs.
    if (largest > budget)
        files.messages.push_back(fmt::format("{}: {} residuals per matrix, drawn as the lowest and highest of {} runs "
                                             "of consecutive residuals",
                                             (std::filesystem::path(folder) / kResidualPicture).string(), largest,
                                             budget / 2));
    return files;
}

}  // namespace gyracal::cli
