#include "plots/refinement_plots.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace gyracal::cli {

namespace {

constexpr const char* kResidualData = "refinement_residuals.dat";
constexpr const char* kResidualScript = "refinement_residuals.gp";
constexpr const char* kResidualPicture = "refinement_residuals.svg";
constexpr int kHistogramBins = 40;

}  // namespace

PlotFiles WriteRefinementPlots(const std::string& folder, const std::string& kind,
                               const std::vector<double>& calibratedResiduals,
                               const std::vector<double>& refinedResiduals, const std::vector<int>& residualGroups) {
    std::string data = "# index group calibrated_mm refined_mm\n";
    for (std::size_t i = 0; i < refinedResiduals.size(); ++i) {
        data += fmt::format("{} {} {:.10g} {:.10g}\n", i, residualGroups[i], calibratedResiduals[i],
                            refinedResiduals[i]);
    }
    double low = 0.0, high = 0.0;
    for (double v : calibratedResiduals) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const double width = std::max((high - low) / kHistogramBins, 1e-9);
    const std::string groups =
        kind == "basic" ? "group: 0 start point, 1 end point, 2 weighted direction" : "group: file index";
    std::string s;
    s += fmt::format("# Residuals of the calibrated and the refined matrix; re-run with: gnuplot {}\n", kResidualScript);
    s += "set terminal svg size 1000,800 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\n", kResidualPicture);
    s += fmt::format("set multiplot layout 2,1 title 'Residuals of the {} calibration ({})'\n", kind, groups);
    s += "set key outside right top\nset grid\nset xlabel 'residual index'\nset ylabel 'residual (mm)'\n";
    s += fmt::format("plot '{}' using 1:3 with points pt 7 ps 0.3 lc rgb '#aaaaaa' title 'calibrated matrix', \\\n",
                     kResidualData);
    s += "     '' using 1:4 with points pt 7 ps 0.4 lc rgb '#2ca02c' title 'refined matrix'\n";
    s += fmt::format("bin_width = {:.10g}\nbin(x) = bin_width * floor(x / bin_width) + bin_width / 2\n", width);
    s += "set xlabel 'residual (mm)'\nset ylabel 'residuals'\nset style fill solid 0.5 border -1\n";
    s += "set boxwidth bin_width\n";
    s += fmt::format("plot '{}' using (bin($3)):(1.0) smooth freq with boxes lc rgb '#aaaaaa' title 'calibrated', \\\n",
                     kResidualData);
    s += "     '' using (bin($4)):(1.0) smooth freq with boxes lc rgb '#2ca02c' title 'refined'\n";
    s += "unset multiplot\nunset output\n";
    return DrawPlots(folder, {{kResidualData, std::move(data)}, {kResidualScript, std::move(s)}}, kResidualScript,
                     {kResidualPicture});
}

}  // namespace gyracal::cli
