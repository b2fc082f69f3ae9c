#include "plots/multi_plots.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptName = "multi_plots.gp";
constexpr const char* kResidualData = "multi_residuals.dat";
constexpr const char* kSpreadData = "multi_spreads.dat";
constexpr const char* kResidualPicture = "multi_residuals.svg";
constexpr const char* kSpreadPicture = "multi_spreads.svg";

std::string Residual(const std::vector<double>& residuals, std::size_t at) {
    return at < residuals.size() && std::isfinite(residuals[at]) ? fmt::format("{:.10g}", residuals[at])
                                                                 : std::string("?");
}

// One block per file (separated by two empty lines, gnuplot's "index"): sample number, the run's
// distance residual |d - 19.05| of that grid sample under the starting and under the refined matrix.
std::string ResidualData(const MultiRunOutcome& outcome) {
    const MultiFileRun& run = outcome.run;
    std::string data = "# per file: sample residual_start_mm residual_refined_mm\n";
    std::size_t number = 0;
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        data += fmt::format("# file {}\n", f + 1);
        const std::size_t samples = run.files[f].read ? run.files[f].grid_samples : 0;
        for (std::size_t k = 0; k < samples; ++k, ++number)
            data += fmt::format("{} {} {}\n", number, Residual(run.initial_all_residuals_mm, number),
                                Residual(run.final_all_residuals_mm, number));
        if (samples == 0) data += "? ? ?\n";
        data += "\n\n";
    }
    return data;
}

std::string SpreadData(const MultiRunOutcome& outcome) {
    std::string data = "# file spread_mm name\n";
    const std::vector<FileOutcome>& files = outcome.run.files;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const bool spread = files[f].spread_computed && files[f].spread_mm >= 0.0;
        data += fmt::format("{} {} \"{}\"\n", f + 1, spread ? fmt::format("{:.10g}", files[f].spread_mm) : "?",
                            fs::path(files[f].files.scan).filename().string());
    }
    return data;
}

std::string Script(const MultiRunOutcome& outcome) {
    const std::size_t files = outcome.run.files.size();
    std::string s = "# Pictures of a multi-file calibration; re-run with: gnuplot multi_plots.gp\n";
    s += "set datafile missing '?'\n";
    s += "set terminal svg size 1000,800 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\nfiles = {}\n", kResidualPicture, files);
    s += "set multiplot layout 2,1 title 'Distance residual |d - 19.05| per sample, by file'\n";
    s += "set grid\nset key outside right top\nset xlabel 'sample (files in order)'\nset ylabel 'residual (mm)'\n";
    s += "set title 'starting matrix'\n";
    s += fmt::format("plot for [i=0:files-1] '{}' index i using 1:2 with points pt 7 ps 0.3 title sprintf('file %d', "
                     "i+1)\n",
                     kResidualData);
    s += "set title 'refined matrix'\n";
    s += fmt::format("plot for [i=0:files-1] '{}' index i using 1:3 with points pt 7 ps 0.3 title sprintf('file %d', "
                     "i+1)\n",
                     kResidualData);
    s += "unset multiplot\n";
    s += "set terminal svg size 900,500 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\n", kSpreadPicture);
    s += "set title 'Spread of each file under the starting matrix'\nset xlabel 'file'\nset ylabel 'spread (mm)'\n";
    s += "set style fill solid 0.6 border -1\nset boxwidth 0.6\nset yrange [0:*]\n";
    s += fmt::format("set xrange [0.5:{}.5]\nset xtics 1\n", files);
    s += fmt::format("plot '{}' using 1:2 with boxes lc rgb '#1f77b4' title 'spread'", kSpreadData);
    if (outcome.toleranceMm && std::isfinite(*outcome.toleranceMm))
        s += fmt::format(", \\\n     {:.10g} with lines lw 2 lc rgb '#d62728' title 'tolerance'", *outcome.toleranceMm);
    s += "\nunset output\n";
    return s;
}

}  // namespace

PlotFiles WriteMultiPlots(const MultiRunOutcome& run) {
    return DrawPlots(run.outputFolder,
                     {{kResidualData, ResidualData(run)}, {kSpreadData, SpreadData(run)}, {kScriptName, Script(run)}},
                     kScriptName, {kResidualPicture, kSpreadPicture});
}

}  // namespace gyracal::cli
