/*
 * Draws a multi-file run as up to two pictures: the residuals under the starting and the refined
 * matrix, and the spread of each file. MakePanel lays the run's flat residual vector out by file,
 * fixes the y range and thins the points; ResidualData and SpreadData turn the results into text,
 * and Script writes the matching gnuplot commands. The data and the script agree through block
 * numbers and columns, so a change to one needs the same change in the other.
 */
#include "plots/multi_plots.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "plots/plot_data.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptName = "multi_plots.gp";
constexpr const char* kResidualData = "multi_residuals.dat";
constexpr const char* kSpreadData = "multi_spreads.dat";
constexpr const char* kResidualPicture = "multi_residuals.svg";
constexpr const char* kSpreadPicture = "multi_spreads.svg";

// One panel of the residual picture: the residuals of every file under one matrix.
struct Panel {
    const char* title;
    std::vector<std::vector<PlotPoint>> files;  // per file, decimated
    std::size_t points = 0;                     // before decimating
    YRange range;
    bool any = false;                           // a finite residual to draw
};

// The run's distance residual |d - 19.05| of each grid sample, by file, under one matrix; sample
// numbers run on across the files.
Panel MakePanel(const MultiFileRun& run, const std::vector<double>& residuals, const char* title, double limit) {
    Panel panel{title, {}, 0, {}, false};
    std::vector<std::vector<PlotPoint>> files(run.files.size());
    std::size_t number = 0;
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        // An unread file takes no sample numbers but keeps its slot, so blocks and colours still
        // follow the file's position.
        const std::size_t samples = run.files[f].read ? run.files[f].grid_samples : 0;
        for (std::size_t k = 0; k < samples; ++k, ++number) {
            // Samples past the end of the residuals become NaN, so an empty residual vector leaves
            // any false and the panel without a drawable point.
            const double y = number < residuals.size() ? residuals[number] : std::nan("");
            panel.any = panel.any || std::isfinite(y);
            files[f].push_back({static_cast<double>(number), y});
        }
    }
    panel.points = number;
    std::vector<double> values(residuals.begin(), residuals.begin() + static_cast<std::ptrdiff_t>(
                                                                          std::min(number, residuals.size())));
    panel.range = RobustRange(values, std::isfinite(limit) ? std::vector<double>{0.0, limit} : std::vector<double>{0.0});
    // Each file its share of the picture's points.
    for (auto& file : files) {
        // When the total is 10000, a file with 2500 samples gets 4000 * 2500 / 10000 = 1000
        // points. The floor of 2 matters because Decimate returns its input unreduced for a
        // smaller budget.
        const std::size_t budget = number > kMaxPlotPoints ? std::max<std::size_t>(2, kMaxPlotPoints * file.size() / number)
                                                           : file.size();
        panel.files.push_back(Decimate(file, budget));
    }
    return panel;
}

// Blocks (two empty lines apart, gnuplot's "index"): the first panel's files, then the second's.
// Each line: sample number, the residual when within the panel's range, the edge it is drawn at when not.
std::string ResidualData(const Panel& start, const Panel& refined) {
    std::string data = "# blocks: starting matrix file 1..n, then refined matrix file 1..n\n"
                       "# sample residual_mm_within_range residual_beyond_range_drawn_at_edge\n";
    for (const Panel* panel : {&start, &refined})
        for (std::size_t f = 0; f < panel->files.size(); ++f) {
            data += fmt::format("# {}, file {}\n", panel->title, f + 1);
            for (const PlotPoint& p : panel->files[f]) data += PointLine(p, panel->range);
            // A block without a data line would not count as one for gnuplot's index, and the
            // files after it would be read from the wrong block.
            if (panel->files[f].empty()) data += "? ? ?\n";
            data += "\n\n";
        }
    return data;
}

std::string SpreadData(const MultiRunOutcome& outcome) {
    std::string data = "# file spread_mm name\n";
    const std::vector<FileOutcome>& files = outcome.run.files;
    for (std::size_t f = 0; f < files.size(); ++f) {
        // The same test as for anySpread in Script: a file that fails it gets '?', so it has no
        // bar but keeps its number on the axis.
        const bool spread = files[f].spread_computed && files[f].spread_mm >= 0.0;
        data += fmt::format("{} {} \"{}\"\n", f + 1, spread ? fmt::format("{:.10g}", files[f].spread_mm) : "?",
                            fs::path(files[f].files.scan).filename().string());
    }
    return data;
}

// Block numbers run on through both panels: with 3 files the starting matrix uses blocks 0 to 2
// and the refined one 3 to 5, so firstBlock is 0 or the file count. Column 2 is drawn as dots,
// column 3 as triangles at the edge without a second legend entry.
std::string PanelPlot(const Panel& panel, std::size_t firstBlock, std::size_t files, double limit) {
    std::string s = fmt::format("set title '{}{}{}' noenhanced\n", panel.title, ReductionNote(panel.points, kMaxPlotPoints),
                                BeyondNote(panel.range));
    s += fmt::format("set yrange [{:.8g}:{:.8g}]\n", panel.range.low, panel.range.high);
    if (!panel.any) {
        // Nothing to draw, and gnuplot refuses a plot without a valid point: an empty frame that says so.
        s += "set label 1 'not evaluated' at graph 0.5, graph 0.5 center\nplot NaN notitle\nunset label 1\n";
        return s;
    }
    // A finite residual implies at least one file, so past the early return files - 1 cannot wrap
    // below zero.
    s += fmt::format("plot for [i=0:{}] '{}' index ({}+i) using 1:2 with points pt 7 ps 0.3 lc i+1 title "
                     "sprintf('file %d', i+1), \\\n",
                     files - 1, kResidualData, firstBlock);
    s += fmt::format("     for [i=0:{}] '' index ({}+i) using 1:3 with points pt 9 ps 1.2 lc i+1 notitle", files - 1,
                     firstBlock);
    if (std::isfinite(limit))
        s += fmt::format(", \\\n     {:.10g} with lines dt 2 lw 2 lc rgb '#d62728' title 'limit of the mean, {:g} mm'",
                         limit, limit);
    return s + "\n";
}

// Null panels mean no residual picture: the script then holds the spread chart alone and does not
// refer to the residual data file, which is not written in that case.
std::string Script(const MultiRunOutcome& outcome, const Panel* start, const Panel* refined, double limit) {
    const std::size_t files = outcome.run.files.size();
    std::string s = "# Pictures of a multi-file calibration; re-run with: gnuplot multi_plots.gp\n";
    s += "set datafile missing '?'\n";
    if (start != nullptr && refined != nullptr) {
        s += "set terminal svg size 1000,800 dynamic enhanced font 'sans,11' background rgb 'white'\n";
        s += fmt::format("set output '{}'\nfiles = {}\n", kResidualPicture, files);
        s += "set multiplot layout 2,1 title 'Distance residual |d - 19.05| per sample, by file'\n";
        s += "set grid\nset key outside right top\nset xlabel 'sample (files in order)'\nset ylabel 'residual (mm)'\n";
        // Taking the maximum before subtracting keeps a count of zero from wrapping; 100 samples
        // give -0.5 to 99.5, half a step around the numbers 0 to 99.
        s += fmt::format("set xrange [-0.5:{}.5]\n", std::max<std::size_t>(start->points, 1) - 1);
        s += PanelPlot(*start, 0, files, limit);
        s += PanelPlot(*refined, files, files, limit);
        // gnuplot keeps its settings between plots, so the fixed y range and the grid are undone
        // before the spread chart.
        s += "unset multiplot\nunset output\nset autoscale\nunset grid\n";
    }
    bool anySpread = false;
    for (const FileOutcome& f : outcome.run.files) anySpread = anySpread || (f.spread_computed && f.spread_mm >= 0.0);
    s += "set terminal svg size 900,500 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\n", kSpreadPicture);
    s += "set title 'Spread of each file under the starting matrix'\nset xlabel 'file'\nset ylabel 'spread (mm)'\n";
    s += "set style fill solid 0.6 border -1\nset boxwidth 0.6\n";
    const bool tolerance = outcome.toleranceMm && std::isfinite(*outcome.toleranceMm);
    // With neither a bar nor a tolerance line there is nothing to scale the axis by, hence the
    // fixed range.
    s += anySpread || tolerance ? "set yrange [0:*]\n" : "set yrange [0:1]\n";
    s += fmt::format("set xrange [0.5:{}.5]\nset xtics 1\n", files);
    s += anySpread ? fmt::format("plot '{}' using 1:2 with boxes lc rgb '#1f77b4' title 'spread'", kSpreadData)
                   : std::string("plot NaN title 'no spread computed'");
    if (tolerance)
        s += fmt::format(", \\\n     {:.10g} with lines lw 2 lc rgb '#d62728' title 'tolerance'", *outcome.toleranceMm);
    s += "\nunset output\n";
    return s;
}

}  // namespace

PlotFiles WriteMultiPlots(const MultiRunOutcome& run) {
    const GradeCheck* distance = run.DistanceCheck();
    // Without a distance check the limit is NaN, which leaves out the limit line and its pull on
    // the y range.
    const double limit = distance != nullptr ? distance->limit : std::nan("");
    const Panel start = MakePanel(run.run, run.run.initial_all_residuals_mm, "starting matrix", limit);
    const Panel refined = MakePanel(run.run, run.run.final_all_residuals_mm, "refined matrix", limit);
    // A run rejected by the tolerance (or stopped before) evaluated no residual: its spreads alone.
    const bool residuals = start.any || refined.any;
    std::vector<PlotSource> sources;
    if (residuals) sources.push_back({kResidualData, ResidualData(start, refined)});
    sources.push_back({kSpreadData, SpreadData(run)});
    sources.push_back({kScriptName, Script(run, residuals ? &start : nullptr, residuals ? &refined : nullptr, limit)});
    std::vector<std::string> pictures;
    // This list must match the outputs the script sets: DrawPlots reports these names as drawn
    // once gnuplot succeeds, without looking for the files.
    if (residuals) pictures.push_back(kResidualPicture);
    pictures.push_back(kSpreadPicture);
    PlotFiles files = DrawPlots(run.outputFolder, sources, kScriptName, pictures);
    if (!residuals)
        files.messages.push_back(fmt::format("no {}: the run evaluated no residual (a run rejected by --tolerance "
                                             "stops before)",
                                             kResidualPicture));
    // Both panels count the same grid samples, so one message covers the two and the loop ends
    // after it.
    for (const Panel* panel : {&start, &refined})
        if (residuals && panel->points > kMaxPlotPoints) {
            files.messages.push_back(fmt::format("{}: {} samples per matrix, drawn as the lowest and highest of {} "
                                                 "runs of consecutive samples",
                                                 (fs::path(run.outputFolder) / kResidualPicture).string(),
                                                 panel->points, kMaxPlotPoints / 2));
            break;
        }
    return files;
}

}  // namespace gyracal::cli
