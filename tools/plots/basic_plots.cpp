/*
 * Turns the outcome of a graded calibration run into two gnuplot data files and a script that
 * draws two SVG pictures: point-to-plane distances per sample, and a histogram of deviations from
 * the reflector radius. The script finds its values by column number, so the row layouts and the
 * plot commands must change together. The histogram is built first because it yields the bin width
 * the script needs for its boxes. Everything is then handed to DrawPlots.
 */
#include "plots/basic_plots.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>


namespace gyracal::cli {

namespace {

constexpr const char* kScriptName = "basic_plots.gp";
constexpr const char* kDistanceData = "basic_distances.dat";
constexpr const char* kHistogramData = "basic_deviations.dat";
constexpr const char* kDistancePicture = "basic_distances.svg";
constexpr const char* kHistogramPicture = "basic_deviations.svg";
constexpr int kHistogramBins = 30;
// Stands in for a value that is absent or not finite, so each row keeps its number of columns. The
// script declares the same mark to gnuplot, which then skips the point.
constexpr const char* kMissing = "?";

using Vec3 = std::array<double, 3>;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Uses the upper-left 3x3 part of a row-major 4x4 matrix; elements 3, 7 and 11, the translation,
// are left out on purpose.
Vec3 Rotate(const Matrix4& m, const Vec3& p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[4] * p[0] + m[5] * p[1] + m[6] * p[2],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2]};
}

// Distance of `point` from the sample's plane, as the distance filter measures it.
double PlaneDistance(const BasicSample& sample, const Vec3& point) {
    // This is a length in millimetres only if the normal has unit length. With normal (0, 0, 1), a
    // plane point at z = 10 and a point at z = -9, the result is 19.
    return std::fabs(Dot({sample.plane_point[0] - point[0], sample.plane_point[1] - point[1],
                          sample.plane_point[2] - point[2]},
                         sample.plane_normal));
}

std::string Value(double v) { return std::isfinite(v) ? fmt::format("{:.10g}", v) : kMissing; }

// Each sample as read, under the rotation alone (what the distance filter judged) and, for the
// samples the filter kept, under the whole transform.
std::string DistanceData(const BasicRunOutcome& outcome) {
    const BasicRun& run = outcome.run;
    const bool ends = run.has_end_points;
    const double nan = std::nan("");
    std::string data =
        "# index start_as_read start_rotated start_calibrated end_as_read end_rotated end_calibrated kept\n";
    // The two lists are matched by index, and the loop ends with the shorter one.
    for (std::size_t i = 0; i < run.samples_as_read.size() && i < run.samples.size(); ++i) {
        const BasicSample& s = run.samples_as_read[i];
        const BasicSampleOutcome& calibrated = run.samples[i];
        const bool kept = calibrated.valid;
        // Without end points, a sample the filter dropped gives a row such as "5 20.1 19.2 ? ? ? ?
        // 0".
        data += fmt::format("{} {} {} {} {} {} {} {}\n", i, Value(PlaneDistance(s, s.start)),
                            Value(PlaneDistance(s, Rotate(run.matrix, s.start))),
                            Value(kept ? calibrated.start_distance : nan), Value(ends ? PlaneDistance(s, s.end) : nan),
                            Value(ends ? PlaneDistance(s, Rotate(run.matrix, s.end)) : nan),
                            Value(ends && kept ? calibrated.end_distance : nan), kept ? 1 : 0);
    }
    return data;
}

// Sets *binWidth only when there is at least one finite deviation; otherwise the caller's value
// stands and the data holds just its header.
std::string HistogramData(const BasicRunOutcome& outcome, double* binWidth) {
    const BasicRun& run = outcome.run;
    std::vector<double> starts, ends;
    for (const BasicSampleOutcome& s : run.samples) {
        if (!s.valid) continue;
        starts.push_back(s.start_distance - outcome.smrRadius);
        if (run.has_end_points) ends.push_back(s.end_distance - outcome.smrRadius);
    }
    // Both series are pooled to find one common range, so their counts share the same bins and can
    // be compared.
    std::vector<double> all = starts;
    all.insert(all.end(), ends.begin(), ends.end());
    all.erase(std::remove_if(all.begin(), all.end(), [](double v) { return !std::isfinite(v); }), all.end());
    std::string data = "# deviation_from_radius_mm start_count end_count\n";
    if (all.empty()) return data;
    // These are iterators into `all`, which must not be changed while `bin` is still in use.
    const auto [low, high] = std::minmax_element(all.begin(), all.end());
    // The lower limit avoids a division by zero when all deviations are equal; they then fall into
    // bin 0.
    const double span = std::max(*high - *low, 1e-9);
    *binWidth = span / kHistogramBins;
    std::vector<int> startCounts(kHistogramBins, 0), endCounts(kHistogramBins, 0);
    // With deviations from -0.03 to 0.03 the bin width is 0.002, and 0.001 gives 15.5, so bin 15.
    // The largest value gives about 30, one past the end, and is clamped to 29.
    auto bin = [&](double v) { return std::clamp(static_cast<int>((v - *low) / *binWidth), 0, kHistogramBins - 1); };
    for (double v : starts)
        if (std::isfinite(v)) ++startCounts[bin(v)];
    for (double v : ends)
        if (std::isfinite(v)) ++endCounts[bin(v)];
    // Each row starts with the middle of its bin: bin 15 above gives -0.03 + 15.5 * 0.002 = 0.001.
    // Empty bins are written too.
    for (int b = 0; b < kHistogramBins; ++b)
        data += fmt::format("{:.10g} {} {}\n", *low + (b + 0.5) * *binWidth, startCounts[b], endCounts[b]);
    return data;
}

// `binWidth` must be the one the histogram data was built with, or the boxes will not fit their
// bins.
std::string Script(const BasicRunOutcome& outcome, double binWidth) {
    const DistanceFilter& filter = outcome.run.distance_filter;
    const bool ends = outcome.run.has_end_points;
    std::string s;
    s += "# Pictures of a basic calibration; re-run with: gnuplot basic_plots.gp\n";
    s += "set terminal svg size 1000,800 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set datafile missing '{}'\n", kMissing);
    // These become gnuplot variables that the plot commands below use by name. The bands are
    // half-widths, drawn as centre plus and minus the band.
    s += fmt::format("radius = {}\nfilter_centre = {:.10g}\nstart_band = {:.10g}\nend_band = {:.10g}\n",
                     outcome.smrRadius, filter.centre_mm, filter.start_half_width_mm, filter.end_half_width_mm);
    s += fmt::format("set output '{}'\n", kDistancePicture);
    s += "set multiplot layout 2,1 title 'Point-to-plane distance per sample'\n";
    s += "set key outside right top\nset grid\nset xlabel 'sample index'\nset ylabel 'distance (mm)'\n";
    s += "set title 'as read and after the rotation (the distance filter keeps samples inside its band)'\n";
    // A plot command is one logical line: every item but the last ends in a comma and a backslash.
    // The optional end curves therefore stand in the middle, and the radius line closes the list.
    s += fmt::format("plot '{}' using 1:2 with points pt 7 ps 0.3 lc rgb '#aaaaaa' title 'start, as read', \\\n",
                     kDistanceData);
    s += "     '' using 1:3 with points pt 7 ps 0.4 lc rgb '#1f77b4' title 'start, rotated', \\\n";
    // Without end points columns 5 and 6 hold nothing but the missing mark, so these curves and
    // their band are left out.
    if (ends) {
        s += "     '' using 1:5 with points pt 6 ps 0.3 lc rgb '#cccccc' title 'end, as read', \\\n";
        s += "     '' using 1:6 with points pt 6 ps 0.4 lc rgb '#ff7f0e' title 'end, rotated', \\\n";
        s += "     filter_centre + end_band with lines dt 3 lc rgb '#ff7f0e' title 'filter band (end)', \\\n";
        s += "     filter_centre - end_band with lines dt 3 lc rgb '#ff7f0e' notitle, \\\n";
    }
    s += "     filter_centre + start_band with lines dt 2 lc rgb '#1f77b4' title 'filter band (start)', \\\n";
    s += "     filter_centre - start_band with lines dt 2 lc rgb '#1f77b4' notitle, \\\n";
    s += "     radius with lines lw 2 lc rgb 'black' title '19.05 mm'\n";
    s += "set title 'after calibration (samples the filter kept)'\n";
    s += fmt::format("plot '{}' using 1:4 with points pt 7 ps 0.4 lc rgb '#2ca02c' title 'start, calibrated', \\\n",
                     kDistanceData);
    if (ends) s += "     '' using 1:7 with points pt 6 ps 0.4 lc rgb '#d62728' title 'end, calibrated', \\\n";
    s += "     radius with lines lw 2 lc rgb 'black' title '19.05 mm'\n";
    // Closes the two-panel page before the output is switched to the second picture.
    s += "unset multiplot\n";
    s += fmt::format("set output '{}'\n", kHistogramPicture);
    s += "set terminal svg size 900,500 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += "set title 'Deviation from the reflector radius after calibration'\n";
    s += "set xlabel 'distance - 19.05 (mm)'\nset ylabel 'samples'\nset style fill solid 0.6 border -1\n";
    // With end points each bin holds two boxes of 0.45 bin widths, shifted by 0.225 to either side
    // so that they meet at the middle. For a width of 0.002 that is 0.0009 per box and a shift of
    // 0.00045. A single series gets one centred box of 0.9.
    s += fmt::format("set boxwidth {:.10g}\n", binWidth * (ends ? 0.45 : 0.9));
    s += fmt::format("plot '{}' using ($1{}):2 with boxes lc rgb '#2ca02c' title 'start'", kHistogramData,
                     ends ? fmt::format("-{:.10g}", binWidth * 0.225) : "");
    if (ends)
        s += fmt::format(", \\\n     '' using ($1+{:.10g}):3 with boxes lc rgb '#d62728' title 'end'",
                         binWidth * 0.225);
    // Closes the second picture's file, so that its content is written out in full.
    s += "\nunset output\n";
    return s;
}

}  // namespace

PlotFiles WriteBasicPlots(const BasicRunOutcome& run) {
    if (!run.run.graded) {
        PlotFiles files;
        files.messages.push_back("no plots: the run was not graded, so there are no calibrated distances to draw");
        return files;
    }
    // Kept when the histogram is empty, so the script still gets a positive box width.
    double binWidth = 1.0;
    // Must run before Script, which reads the bin width set here.
    std::string histogram = HistogramData(run, &binWidth);
    return DrawPlots(run.outputFolder,
                     {{kDistanceData, DistanceData(run)}, {kHistogramData, std::move(histogram)},
                      {kScriptName, Script(run, binWidth)}},
                     kScriptName, {kDistancePicture, kHistogramPicture});
}

}  // namespace gyracal::cli
