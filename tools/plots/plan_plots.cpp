/*
 * Writes two data files from a prediction, one line per parameter and one per candidate plane, and
 * a script that draws them as the two panels of one picture. Standard uncertainties come from the
 * covariance diagonal, expanded ones from these times the coverage factor, and tilt and azimuth
 * from the plane normals. DrawPlots then saves the files and runs gnuplot.
 */
#include "plots/plan_plots.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace gyracal::cli {

namespace {

constexpr const char* kAxesData = "plan_uncertainty.dat";
constexpr const char* kCandidateData = "plan_candidates.dat";
constexpr const char* kScript = "plan_plots.gp";
constexpr const char* kPicture = "plan.svg";
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

PlotFiles WritePlanPlots(const std::string& folder, const Prediction& p) {
    std::string axes = "# parameter standard expanded (deg for rotations, mm for translations; 0: not fixed)\n";
    // The last three parameters are taken as translations: with 6, indices 0 to 2 are converted
    // from radians to degrees and 3 to 5 stay as they are.
    const int rotations = p.parameter_count - 3;
    for (int i = 0; i < p.parameter_count; ++i) {
        const double scale = i < rotations ? kDegreesPerRadian : 1.0;
        // The covariance is a square matrix stored flat: with 6 parameters, i = 2 reads element
        // 14. The floor at 0 keeps a slightly negative variance from giving NaN.
        const double sigma = std::sqrt(std::max(0.0, p.covariance[static_cast<std::size_t>(i * p.parameter_count + i)])) * scale;
        axes += fmt::format("\"{}\" {:.6g} {:.6g}\n", p.parameters[static_cast<std::size_t>(i)], sigma, p.coverage_factor * sigma);
    }
    std::string candidates = "# index tilt_deg azimuth_deg worst_after_mm (inf: a direction stays free) rank_after\n";
    for (std::size_t i = 0; i < p.candidates.size(); ++i) {
        const CandidateOutcome& c = p.candidates[i];
        // Rounding can push a unit normal's z just past 1, where acos gives NaN; the clamp
        // prevents that.
        const double tilt = std::acos(std::max(-1.0, std::min(1.0, c.normal[2]))) * kDegreesPerRadian;
        const double azimuth = std::atan2(c.normal[1], c.normal[0]) * kDegreesPerRadian;
        // A non-finite worst case is written as NaN, so gnuplot draws no point for that candidate.
        candidates += fmt::format("{} {:.1f} {:.1f} {} {}\n", i, tilt, azimuth,
                                  std::isfinite(c.worst_after_mm) ? fmt::format("{:.6g}", c.worst_after_mm) : "NaN", c.rank_after);
    }
    std::string s;
    s += fmt::format("# The predicted uncertainties of a plan; re-run with: gnuplot {}\n", kScript);
    s += "set terminal svg size 1000,800 dynamic enhanced font 'sans,11' background rgb 'white'\n";
    s += fmt::format("set output '{}'\n", kPicture);
    s += "set multiplot layout 2,1 title 'Predicted uncertainty of the plan'\n";
    s += "set style data histograms\nset style histogram clustered gap 1\nset style fill solid 0.6 border -1\n";
    s += "set grid ytics\nset ylabel 'uncertainty (deg for rotations, mm for translations)'\nset key outside right top\n";
    s += fmt::format("plot '{}' using 2:xtic(1) title 'standard (k=1)' lc rgb '#1f77b4', '' using 3 title 'expanded (k=2)' lc rgb '#ff7f0e'\n",
                     kAxesData);
    s += "set style data linespoints\nset xlabel 'candidate plane (tilt from +Z / azimuth, deg)'\n";
    s += "set ylabel 'worst-case displacement with it added (mm)'\nset xtics rotate by -45\n";
    // Without candidates the data file holds a comment alone, so the panel plots a constant 0 to
    // carry the label.
    if (p.candidates.empty()) {
        s += "set label 'no candidates' at graph 0.5, 0.5 center\nplot 0 notitle\n";
    } else {
        const std::string current = std::isfinite(p.worst_displacement_mm) ? fmt::format("{:.6g}", p.worst_displacement_mm) : "NaN";
        s += fmt::format("plot '{}' using 1:4:xtic(sprintf('%.0f/%.0f', $2, $3)) with points pt 7 ps 1 lc rgb '#2ca02c' title 'with the candidate', \\\n",
                         kCandidateData);
        s += fmt::format("     {} with lines lc rgb '#d62728' dt 2 title 'the plan as it is'\n", current);
    }
    s += "unset multiplot\nunset output\n";
    return DrawPlots(folder, {{kAxesData, std::move(axes)}, {kCandidateData, std::move(candidates)}, {kScript, std::move(s)}},
                     kScript, {kPicture});
}

}  // namespace gyracal::cli
