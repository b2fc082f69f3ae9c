/*
 * Turns a table of saved calibrations into a data file and a gnuplot script that stacks one chart
 * per parameter, then passes both to DrawPlots, which writes them and runs gnuplot. The script
 * picks its values by column position, so the layout of the data lines and the column arithmetic
 * in the plot loop must change together. The reference run's uncertainties go into the script as
 * constants.
 */
#include "plots/history_plots.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace gyracal::cli {

namespace {

constexpr const char* kData = "history.dat";
constexpr const char* kScript = "history_plots.gp";
constexpr const char* kPicture = "history.svg";

// A non-finite value becomes the word NaN, which gnuplot leaves undrawn while the columns after it
// keep their places.
std::string Number(double v) { return std::isfinite(v) ? fmt::format("{:.8g}", v) : "NaN"; }

}  // namespace

PlotFiles WriteHistoryPlots(const std::string& folder, const HistoryTable& t) {
    // One line per run: index, flagged, then per parameter the change and the run's expanded uncertainty.
    std::string data = "# run flagged";
    for (const std::string& p : t.parameters) data += " " + p.substr(0, 2) + "_change " + p.substr(0, 2) + "_U";
    data += "\n";
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const HistoryRow& r = t.rows[i];
        data += fmt::format("{} {}", i + 1, r.flagged ? 1 : 0);
        for (std::size_t k = 0; k < r.difference.size(); ++k) data += " " + Number(r.difference[k]) + " " + Number(r.ownExpanded[k]);
        data += "\n";
    }
    const std::size_t n = t.parameters.size();
    // referenceIndex must name an existing row, so the table cannot be empty; ownExpanded of that
    // row is read for every parameter below.
    const HistoryRow& reference = t.rows[t.referenceIndex];
    std::string s;
    s += fmt::format("# Control chart of saved calibrations; re-run with: gnuplot {}\n", kScript);
    s += fmt::format("set terminal svg size 1000,{} dynamic enhanced font 'sans,11' background rgb 'white'\n", 220 * n + 80);
    s += fmt::format("set output '{}'\n", kPicture);
    s += fmt::format("set multiplot layout {},1 title 'Change from run {} (error bars: each run''s expanded uncertainty; "
                     "dashed: the reference''s; red: flagged)'\n",
                     n, t.referenceIndex + 1);
    s += fmt::format("set grid\nset key off\nset xrange [0.5:{}]\nset xtics 1\n", t.rows.size() + 0.5);
    for (std::size_t k = 0; k < n; ++k) {
        // Columns 1 and 2 hold the run and its flag, so parameter k = 2 has its change in column 7
        // and its uncertainty in 8.
        const int column = static_cast<int>(3 + 2 * k);
        const double band = reference.ownExpanded[k];
        s += fmt::format("set ylabel '{}'\n", ShownName(t.parameters[k]));
        if (k + 1 == n) s += "set xlabel 'run (in time order)'\n";
        s += fmt::format("plot {b} with lines dt 2 lc rgb '#888888', -{b} with lines dt 2 lc rgb '#888888', 0 with lines lc rgb '#bbbbbb', \\\n",
                         fmt::arg("b", Number(band)));
        // The undefined 1/0 drops flagged runs here and unflagged ones in the next series, so a
        // run gets one colour.
        s += fmt::format("     '{}' using 1:(${} == 0 ? ${} : 1/0):{} with yerrorbars pt 7 lc rgb '#1f77b4', \\\n", kData, 2, column,
                         column + 1);
        s += fmt::format("     '' using 1:(${} == 1 ? ${} : 1/0):{} with yerrorbars pt 7 ps 1.3 lc rgb '#d62728'\n", 2, column,
                         column + 1);
    }
    s += "unset multiplot\nunset output\n";
    return DrawPlots(folder, {{kData, std::move(data)}, {kScript, std::move(s)}}, kScript, {kPicture});
}

}  // namespace gyracal::cli
