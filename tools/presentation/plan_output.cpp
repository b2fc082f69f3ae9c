/*
 * Presents a plan's prediction as a text report and as a JSON object. The request supplies the
 * job, the source and the noise; the prediction supplies the figures, and the only arithmetic on
 * them here is the multiplication by the coverage factor. Both outputs take their per-axis
 * uncertainties from Axes, so they cover the same parameters under the same names. In the text, a
 * figure that is not finite stands for something the plan does not fix and is put into words.
 */
#include "presentation/plan_output.h"

#include <fmt/format.h>

#include <cmath>

#include "presentation/json_output.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// Four significant digits: 12.3456 with "mm" gives "12.35 mm". An infinite or NaN value gives "not
// fixed" without a unit.
std::string Figure(double v, const char* unit) {
    return std::isfinite(v) ? fmt::format("{:.4g} {}", v, unit) : std::string("not fixed");
}

// Adding 0.0 turns a negative zero into a plain one, so it prints as 0.000 and not -0.000. The
// format is chosen at run time, hence fmt::runtime; a malformed one throws when used instead of
// failing to compile.
std::string Vec(const Vector3& v, const char* format = "{:.3f}") {
    return fmt::format("({}, {}, {})", fmt::format(fmt::runtime(format), v[0] + 0.0), fmt::format(fmt::runtime(format), v[1] + 0.0),
                       fmt::format(fmt::runtime(format), v[2] + 0.0));
}

// Lists only the noise terms that belong to the job: a basic plan leaves out the pose and plane
// point terms even if the plan file set them.
std::string Noise(const PlanRequest& r) {
    if (r.job == "basic") {
        const PlanNoise& n = r.basic.noise;
        return fmt::format("points {:g} mm, directions {:g}, plane offsets {:g} mm", n.point_mm, n.direction,
                           n.plane_offset_mm);
    }
    const PlanNoise& n = r.multi.noise;
    return fmt::format("scan points {:g} mm, plane points {:g} mm, poses {:g} mm / {:g} deg, plane offsets {:g} mm",
                       n.point_mm, n.plane_point_mm, n.pose_mm, n.pose_deg, n.plane_offset_mm);
}

// One row of the uncertainty table. The two pointers refer to string literals, so rows can be
// copied and returned freely.
struct Axis {
    const char* name;
    // Standard uncertainty (k = 1); the expanded figure is worked out where it is printed.
    double sigma;
    const char* unit;
};

// With four parameters, rotation about x and y is not among them and gets no row, rather than a
// row of zeros. The names double as keys in the JSON, so rewording one changes that output too.
std::vector<Axis> Axes(const Prediction& p) {
    if (p.parameter_count == 4) {
        return {{"rotation about z", p.rotation_axes_deg[2], "deg"},
                {"translation x", p.translation_axes_mm[0], "mm"},
                {"translation y", p.translation_axes_mm[1], "mm"},
                {"translation z", p.translation_axes_mm[2], "mm"}};
    }
    return {{"rotation about x", p.rotation_axes_deg[0], "deg"}, {"rotation about y", p.rotation_axes_deg[1], "deg"},
            {"rotation about z", p.rotation_axes_deg[2], "deg"}, {"translation x", p.translation_axes_mm[0], "mm"},
            {"translation y", p.translation_axes_mm[1], "mm"},   {"translation z", p.translation_axes_mm[2], "mm"}};
}

}  // namespace

// Builds the report from top to bottom in one string. Sections that may not apply, such as the
// degeneracy note, the next best plane and the warnings, are left out together with their
// headings.
std::string FormatPrediction(const PlanRequest& r, const Prediction& p) {
    std::string s;
    if (r.job == "basic") {
        s += fmt::format("plan of a basic calibration ({}): {} samples{}\n", r.source, p.samples,
                         r.basic.end_points ? " with end points" : "");
    } else {
        s += fmt::format("plan of a multi-file calibration ({}): {} file(s), {} samples on the sample grid\n", r.source,
                         r.multi.files.size(), p.samples);
    }
    s += "  noise: " + Noise(r) + "\n\n";
    s += "predicted uncertainty of the least-squares result";
    s += r.job == "multi" ? " (every sample on the grid; see the user guide on the run's outlier test)\n" : "\n";
    // The widths 20, 16 and 16 recur in each row below and have to change together. The heading
    // states k=2 as fixed text while the rows multiply by p.coverage_factor, so the two must
    // agree.
    s += fmt::format(GYRACAL_HEADER_ROW "  {:<20}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}\n", "", "standard (k=1)", "expanded (k=2)");
    for (const Axis& a : Axes(p)) {
        // An infinite sigma stays infinite after the multiplication, so an axis that is not fixed
        // says so in both columns. With a factor of 2, 0.01 deg becomes 0.02 deg.
        s += fmt::format("  {:<20}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}\n", a.name, Figure(a.sigma, a.unit), Figure(p.coverage_factor * a.sigma, a.unit));
    }
    s += fmt::format("  {:<20}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}\n", "rotation (root sum)", Figure(p.rotation_deg, "deg"),
                     Figure(p.coverage_factor * p.rotation_deg, "deg"));
    s += fmt::format("  {:<20}" GYRACAL_CELL "{:>16}" GYRACAL_CELL "{:>16}\n", "translation (length)", Figure(p.translation_mm, "mm"),
                     Figure(p.coverage_factor * p.translation_mm, "mm"));
    std::string names;
    // The separator goes before each name but the first, so the list has no trailing comma.
    for (const std::string& n : p.parameters) names += (names.empty() ? "" : ", ") + n;
    s += fmt::format("\ncovariance ({}){}:\n", names,
                     p.degenerate ? ", on the directions the plan fixes (the others are not fixed at all)" : "");
    // The covariance is a flat list, row after row, and must hold n * n values. With six
    // parameters, row 2, column 3 (from 0) is element 15.
    const auto n = static_cast<std::size_t>(p.parameter_count);
    for (std::size_t row = 0; row < n; ++row) {
        s += " ";
        for (std::size_t c = 0; c < n; ++c) s += fmt::format(GYRACAL_CELL " {:>12.4e}", p.covariance[row * n + c]);
        s += "\n";
    }
    s += fmt::format("condition number {:.3g} (rotations scaled by the working volume's reach)\n", p.condition_number);
    // Each point named with its frame: the box is where the calibrated matrix carries points to.
    s += fmt::format("\nworking volume ({}): centre {} mm, half size {} mm\n",
                     p.job == "multi" ? "the tracked body's frame" : "the tracker frame", Vec(p.volume.centre, "{:.0f}"),
                     Vec(p.volume.half_size, "{:.0f}"));
    // Without this test an infinite displacement would be printed as a number, along with a worst
    // point that goes with it.
    if (std::isfinite(p.worst_displacement_mm)) {
        s += fmt::format("  worst-case displacement of a point in it: {:.4g} mm (k = 2: {:.4g} mm), at {} mm\n",
                         p.worst_displacement_mm, p.coverage_factor * p.worst_displacement_mm,
                         Vec(p.worst_point, "{:.0f}"));
    } else {
        s += "  worst-case displacement of a point in it: unbounded (the plan does not fix every parameter)\n";
    }
    s += "weakest direction: " + p.weakest_direction + "\n";
    // The rank is the number of parameter combinations the plan does fix: rank 5 of 6 leaves one
    // direction open, described in the list that follows.
    if (p.degenerate) {
        s += fmt::format("\nDEGENERATE: the plan fixes {} of the {} parameters; not fixed:\n", p.rank, p.parameter_count);
        for (const std::string& u : p.unobservable) s += "  - " + u + "\n";
    }
    if (p.next_best.found) s += "\nnext best " + std::string(r.job == "basic" ? "plane" : "file") + ": " + p.next_best.text + "\n";
    if (!p.warnings.empty()) {
        s += "\nwarnings:\n";
        for (const std::string& w : p.warnings) s += "  - " + w + "\n";
    }
    return s;
}

// Carries the same prediction as the text, plus details the text leaves out: every candidate, the
// worst direction and the figures before and after the next best addition.
nlohmann::json PredictionJson(const PlanRequest& r, const Prediction& p) {
    // One flat array, row after row; a reader splits it by the length of "parameters", whose names
    // label rows and columns alike.
    nlohmann::json covariance = nlohmann::json::array();
    for (double v : p.covariance) covariance.push_back(JsonNumber(v));
    // Keyed by axis name. A nlohmann::json object sorts its keys, so the order of the text table
    // is not kept here.
    nlohmann::json axes = nlohmann::json::object();
    for (const Axis& a : Axes(p)) {
        axes[a.name] = {{"standard", JsonNumber(a.sigma)}, {"expanded", JsonNumber(p.coverage_factor * a.sigma)},
                        {"unit", a.unit}};
    }
    // Created as an array, so that with no candidates the output is [] and not null.
    nlohmann::json candidates = nlohmann::json::array();
    for (const CandidateOutcome& c : p.candidates) {
        candidates.push_back({{"normal", JsonVector(c.normal)}, {"rank_after", c.rank_after},
                              {"worst_after_mm", JsonNumber(c.worst_after_mm)}});
    }
    // Stays null when nothing was found, so the "next_best" key is present either way. When it is
    // filled, the count is called "samples" for a basic plan and "records" for a multi-file one.
    nlohmann::json next = nullptr;
    if (p.next_best.found) {
        next = {{"normal", JsonVector(p.next_best.normal)},
                {"point", JsonVector(p.next_best.point)},
                {r.job == "basic" ? "samples" : "records", p.next_best.samples},
                {"rank_after", p.next_best.rank_after},
                {"worst_before_mm", JsonNumber(p.next_best.worst_before_mm)},
                {"worst_after_mm", JsonNumber(p.next_best.worst_after_mm)},
                {"gain", JsonNumber(p.next_best.gain)},
                {"text", p.next_best.text}};
    }
    return {{"command", "plan"},
            {"job", r.job},
            {"source", r.source},
            {"parameters", p.parameters},
            {"covariance", covariance},
            {"rank", p.rank},
            {"degenerate", p.degenerate},
            {"unobservable", p.unobservable},
            {"condition_number", JsonNumber(p.condition_number)},
            {"uncertainty", axes},
            {"rotation_standard_deg", JsonNumber(p.rotation_deg)},
            {"translation_standard_mm", JsonNumber(p.translation_mm)},
            {"coverage_factor", p.coverage_factor},
            {"working_volume", {{"centre", JsonVector(p.volume.centre)}, {"half_size", JsonVector(p.volume.half_size)}}},
            {"worst_displacement_mm", JsonNumber(p.worst_displacement_mm)},
            {"worst_point", JsonVector(p.worst_point)},
            {"worst_direction", JsonVector(p.worst_direction)},
            {"weakest_direction", p.weakest_direction},
            {"samples", p.samples},
            {"next_best", next},
            {"candidates", candidates},
            {"warnings", p.warnings}};
}

}  // namespace gyracal::cli
