/*
 * Turns the outcome of a basic or a multi run into the JSON from which the report page draws its
 * tables and plots. BasicRunSettings or MultiRunSettings gathers the settings, WithMetadata can
 * extend them, and the result goes into BasicReportData or MultiReportData. Both builders add the
 * least-squares entry before they form the verdict, because the verdict reads it from the data.
 * The refinement may be null or unrefined, and its parts are then left out. The sample arrays are
 * parallel: one index means the same sample throughout.
 */
#include "report/report_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>

#include "gyracal/readers.h"
#include "presentation/budget_output.h"
#include "presentation/file_paths.h"
#include "presentation/job_file.h"
#include "presentation/json_output.h"
#include "presentation/matrix_forms.h"
#include "presentation/result_codes.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// Basic samples are at most kBasicMaxSamples, so a basic report never needs to decimate.
static_assert(static_cast<std::size_t>(kBasicMaxSamples) <= kMaxPlotSamples, "basic samples fit a plot");
// More distinct planes than colours tell apart: the samples are then drawn as one group.
constexpr std::size_t kMostPlaneGroups = 12;
// A histogram spans the values within this many robust σ of their median; the rest are counted.
constexpr double kHistogramSpanSigmas = 6.0;
constexpr double kMadToSigma = 1.4826;

using Vec3 = std::array<double, 3>;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Applies the 3 × 3 rotation of the row-major matrix and leaves out the translation in elements 3,
// 7 and 11. The "rotated" distances in the basic report thus show where the points lie before the
// translation is applied.
Vec3 Rotate(const Matrix4& m, const Vec3& p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[4] * p[0] + m[5] * p[1] + m[6] * p[2],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2]};
}

// Distance of `point` from the sample's plane, as the distance filter measures it.
double PlaneDistance(const BasicSample& sample, const Vec3& point) {
    // The product with the normal is a distance in millimetres only for a normal of unit length;
    // nothing is normalised here. The absolute value drops the side of the plane on which the
    // point lies.
    return std::fabs(Dot({sample.plane_point[0] - point[0], sample.plane_point[1] - point[1],
                          sample.plane_point[2] - point[2]},
                         sample.plane_normal));
}

// Takes its own copy because nth_element reorders it. An even count gives the upper of the two
// middle values, so 1, 2, 3, 4 gives 3, and no values give 0. NaN would break the ordering, so
// callers pass finite values.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

// Keeps the order of what remains, but the positions shift, so the result can no longer be matched
// with the parallel sample arrays.
std::vector<double> Finite(const std::vector<double>& values) {
    std::vector<double> finite;
    finite.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) finite.push_back(v);
    return finite;
}

// The counts of `values` in kHistogramBins bins, with the noise model the page draws over them:
// "normal" (mean, sigma) for signed residuals, "folded-normal" (|N(mean, sigma)|) for distances.
nlohmann::json Histogram(const std::vector<double>& all, const std::string& title, const std::string& model,
                         double modelMean, double modelSigma, const std::string& modelText) {
    // NaN and infinity are dropped first: they would upset the median and cannot be put into a
    // bin. The "count" is therefore the number of finite values.
    const std::vector<double> values = Finite(all);
    nlohmann::json h;
    h["title"] = title;
    h["count"] = values.size();
    // With nothing to count, the object holds just its title and a count of 0; a reader must check
    // the count before looking for bins.
    if (values.empty()) return h;
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const double median = Median(values);
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double v : values) deviations.push_back(std::fabs(v - median));
    // A robust σ keeps a few gross errors from stretching the axis. The values 1, 2, 3, 4, 100
    // have the median 3 and the median deviation 1, so σ is 1.4826 and the upper end 3 + 6 ×
    // 1.4826 ≈ 11.9; the 100 is counted as above.
    const double sigma = kMadToSigma * Median(deviations);
    double low = *lowest, high = *highest;
    // σ is 0 when more than half of the values equal the median. The full range is then kept, as
    // the span would otherwise shrink to a point. The limits can only narrow the range, not widen
    // it past the data.
    if (sigma > 0.0) {
        low = std::max(low, median - kHistogramSpanSigmas * sigma);
        high = std::min(high, median + kHistogramSpanSigmas * sigma);
    }
    // Distances cannot be negative and their model starts at zero, so the axis starts there too,
    // even if the smallest value is larger.
    if (model == "folded-normal") low = std::min(low, 0.0);
    // The lower bound keeps the division below defined when all values are equal and the range has
    // no width.
    const double width = std::max((high - low) / kHistogramBins, 1e-12);
    std::vector<int> counts(kHistogramBins, 0);
    std::size_t below = 0, above = 0;
    for (double v : values) {
        if (v < low) {
            ++below;
        } else if (v > high) {
            ++above;
        } else {
            // A value equal to `high` works out as bin kHistogramBins, one past the end, and the
            // clamp puts it into the last bin. Rounding at either edge is caught the same way.
            ++counts[static_cast<std::size_t>(std::clamp(static_cast<int>((v - low) / width), 0, kHistogramBins - 1))];
        }
    }
    std::vector<double> centres;
    // With low = 0 and a width of 0.1 the centres are 0.05, 0.15 and so on.
    for (int b = 0; b < kHistogramBins; ++b) centres.push_back(low + (b + 0.5) * width);
    h["low"] = JsonNumber(low);
    h["bin_width"] = JsonNumber(width);
    h["centres"] = centres;
    h["counts"] = counts;
    h["below"] = below;
    h["span_sigmas"] = kHistogramSpanSigmas;
    h["above"] = above;
    h["model"] = {{"kind", model}, {"mean", JsonNumber(modelMean)}, {"sigma", JsonNumber(modelSigma)},
                  {"text", modelText}};
    return h;
}

// No values give 0, which avoids dividing by zero.
double Mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// The sample standard deviation, divided by n − 1, about a `mean` that must belong to the same
// values. For 1, 2, 3 with mean 2 it is √(2 / 2) = 1; fewer than two values give 0.
double StandardDeviation(const std::vector<double>& values, double mean) {
    double sum = 0.0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return values.size() < 2 ? 0.0 : std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// The normal N(μ, σ) whose absolute values have the mean and mean square of `values` (all ≥ 0): the
// noise model of distances |d − radius| when the matrix leaves an offset μ. E|x|² / E x² grows from
// 2/π at μ = 0 to 1, so θ = μ/σ is found by bisection.
void FoldedNormalByMoments(const std::vector<double>& values, double* mu, double* sigma) {
    // Collects the sums for the mean m1 and the mean square m2, the two moments the model has to
    // match.
    double m1 = 0.0, m2 = 0.0;
    for (double v : values) {
        m1 += v;
        m2 += v * v;
    }
    *mu = 0.0;
    *sigma = 0.0;
    // No values, or nothing but zeros, leave μ = σ = 0; dividing by m2 would be undefined.
    if (values.empty() || m2 <= 0.0) return;
    m1 /= static_cast<double>(values.size());
    m2 /= static_cast<double>(values.size());
    // Both moments grow with the scale of the values, and this quotient cancels it, so θ can be
    // found first and σ afterwards. The values 1 and 3 have m1 = 2 and m2 = 5, which gives 4 / 5 =
    // 0.8.
    const double target = m1 * m1 / m2;
    const double pi = 3.14159265358979323846;
    const auto ratio = [&](double theta) {
        // The mean of |x| for x from N(θ, 1); its mean square is 1 + θ², the denominator in the
        // next line.
        const double mean = std::sqrt(2.0 / pi) * std::exp(-0.5 * theta * theta) + theta * std::erf(theta / std::sqrt(2.0));
        return mean * mean / (1.0 + theta * theta);
    };
    // The upper end caps θ: values that are all equal have the quotient 1, which no finite θ
    // reaches, and end at θ = 40, with σ about a fortieth of the value. The 200 halvings go beyond
    // the precision of a double.
    double low = 0.0, high = 40.0;
    if (target > ratio(0.0)) {
        for (int i = 0; i < 200; ++i) {
            const double middle = 0.5 * (low + high);
            (ratio(middle) < target ? low : high) = middle;
        }
    }
    // At or below 2/π no offset fits, the search has not run and the factor 0 replaces the
    // untouched midpoint of 20. The values 0 and 2 have the quotient 1 / 2, so μ = 0 and σ = √2.
    const double theta = 0.5 * (low + high) * (target > ratio(0.0) ? 1.0 : 0.0);
    *sigma = std::sqrt(m2 / (1.0 + theta * theta));
    *mu = theta * *sigma;
}

// The refinement's signed distance residuals (a basic run's direction residuals left out) and the
// Gaussian noise its robust σ stands for.
nlohmann::json RefinementHistogram(const RefinementAddition* refinement, bool basic) {
    // Returns a JSON null, not an empty histogram, when there is no refinement; both callers test
    // for it and add nothing.
    if (refinement == nullptr || !refinement->refined) return nullptr;
    const Refinement& r = refinement->result;
    std::vector<double> distances;
    // In a basic run, group 2 marks the direction residuals, which are not distances and would
    // distort the plot. A residual without a group entry is left out there as well. A multi run
    // uses the whole list.
    for (std::size_t i = 0; i < r.residuals.size(); ++i)
        if (!basic || (i < r.residual_groups.size() && r.residual_groups[i] != 2)) distances.push_back(r.residuals[i]);
    return Histogram(distances, "least-squares residuals (signed, mm)", "normal", 0.0, r.robust_sigma_mm,
                     fmt::format("normal, mean 0, σ {:.4g} mm (the fit's robust σ)", r.robust_sigma_mm));
}

// The error_code overload keeps a missing or unreadable file from throwing, since a size is no
// reason to lose the report. Such a file shows 0 bytes.
std::uintmax_t FileBytes(const std::string& path) {
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(path, error);
    return error ? 0 : bytes;
}

// The tool's hints say where to look; the advice says what to do about the warning.
std::string AdviceFor(const std::string& warning) {
    // Finds advice by searching the warning's text for known words, with case taken into account.
    // Rewording a warning elsewhere can therefore change its advice or drop it to the general
    // sentence at the end.
    struct Rule {
        const char* words;
        const char* advice;
    };
    // The first match wins, so special phrases must stand before general ones. A warning that a
    // plane file cannot be opened contains both "cannot be opened" and "plane"; it gets the advice
    // on names and permissions because that rule comes earlier.
    static const Rule rules[] = {
        {"reading stop", "Run `gyracal check` on the file, correct the record it names and run again: only the samples "
                         "before it were used."},
        {"gyracal check", "Run the command shown: it lists every problem of the file."},
        {"condition number", "Measure planes with more varied orientations, so that every direction of the "
                             "translation is pinned down."},
        {"distance filter removed", "Look at the filter band plot: samples with deviations of both signs narrow the "
                                    "band; remove gross errors from the input."},
        {"more than half", "Look at the filter band plot: samples with deviations of both signs narrow the band; "
                           "remove gross errors from the input."},
        {"spread", "Look at that file in the spreads plot: measure it again or leave it out if its spread stands "
                   "out."},
        {"angle residual", "Give the file more records or points, so that its plane angle can be fitted."},
        {"kept samples", "Give the file more records or points, or check its plane file."},
        {"cannot be opened", "Check the file's name and permissions: the run used only the pairs before it."},
        {"not finite", "The file holds values that are not numbers: regenerate or re-export it."},
        {"Trova", "Give the current matrix with --current-file FILE, or put N-Trova.txt into the output folder."},
        {"plane", "Check the plane file: the tracker's points should be at least three, not on one line."},
    };
    for (const Rule& rule : rules)
        if (warning.find(rule.words) != std::string::npos) return rule.advice;
    return "Check the input the warning names; `gyracal check` lists the problems of input files.";
}

// Starting from an explicit array makes a run without warnings give [] and not null, so the page
// can loop over it without a test.
nlohmann::json WarningsJson(const std::vector<std::string>& warnings) {
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& w : warnings) list.push_back({{"text", w}, {"advice", AdviceFor(w)}});
    return list;
}

nlohmann::json CheckJson(const GradeCheck& check, const std::string& unit) {
    return {{"name", check.name},     {"figure", JsonNumber(check.figure)},
            {"limit", JsonNumber(check.limit)}, {"margin", JsonNumber(check.limit - check.figure)},
            {"unit", unit},           {"passed", check.passed},
            {"tested", check.tested}, {"detail", check.reason}};
}

// The basic grade's checks compare an angle RMS (rad) with its limit, except the translation's (mm).
nlohmann::json BasicChecks(const std::vector<GradeCheck>& grade) {
    // The unit depends on the check's exact name, and a name not listed here is shown in radians.
    // The number of samples has no unit.
    nlohmann::json list = nlohmann::json::array();
    for (const GradeCheck& check : grade)
        list.push_back(CheckJson(check, check.name == "translation" ? "mm" : check.name == "samples" ? "" : "rad"));
    return list;
}

// In a multi run the word "angle" anywhere in the name means degrees; the other checks are shown
// in millimetres.
nlohmann::json MultiChecks(const std::vector<GradeCheck>& grade) {
    nlohmann::json list = nlohmann::json::array();
    for (const GradeCheck& check : grade)
        list.push_back(CheckJson(check, check.name.find("angle") != std::string::npos ? "°" : "mm"));
    return list;
}

nlohmann::json MatrixEntry(const std::string& role, const std::string& title, const Matrix4& matrix) {
    return {{"role", role}, {"title", title}, {"matrix", JsonMatrix(matrix)}};
}

// The least-squares matrix with its expanded uncertainty, when the refinement gave one.
void AddLeastSquares(const RefinementAddition* refinement, nlohmann::json& matrices, nlohmann::json& data) {
    // Adds both the matrix and the `least_squares` summary, or neither. The presence of that key
    // later tells Verdict and the builders that `refinement` is not null and was refined.
    if (refinement == nullptr || !refinement->refined) return;
    const Refinement& r = refinement->result;
    nlohmann::json entry = MatrixEntry("least_squares", "least-squares matrix (robust fit to convergence)", r.matrix);
    entry["uncertainty"] = {{"coverage_factor", JsonNumber(r.coverage_factor)},
                            {"rotation_deg", JsonNumber(r.expanded_rotation_deg)},
                            {"translation_mm", JsonNumber(r.expanded_translation_mm)}};
    matrices.push_back(entry);
    // "checks" stays null here because the units depend on the kind of run; the builder that
    // called fills it with its own check list.
    data["least_squares"] = {{"result_code", static_cast<int>(r.result)},
                             {"result_name", ResultName(r.result)},
                             {"meets_limits", MeetsLimits(r)},
                             {"verdict", r.verdict},
                             {"checks", nullptr},
                             {"budget", BudgetJson(r.budget)}};
}

// "accepted: …" or "not accepted: …", naming the limit that decided, then the least-squares grade.
// The page's first line: the recommendation's verdict, the calibration's result beside it.
nlohmann::json Verdict(const Recommendation& recommendation, int code, const std::string& decidedBy,
                       const nlohmann::json& data) {
    // Combines three judgements that can differ: the recommendation's, the calibration's result
    // code and the least-squares grade. Call it after AddLeastSquares, or the text says that
    // nothing was refined.
    std::string result = fmt::format("calibration result {} {}: {}", code, ResultCodeName(code), ResultCodeMeaning(code));
    if (!decidedBy.empty()) result += fmt::format(" ({})", decidedBy);
    std::string leastSquares = "least squares: not refined";
    if (data.contains("least_squares")) {
        const nlohmann::json& ls = data["least_squares"];
        leastSquares = fmt::format("least squares: result {} ({}), {}", ls["result_code"].get<int>(),
                                   ls["result_name"].get<std::string>(),
                                   ls["meets_limits"].get<bool>() ? "meets the limits" : "does not meet the limits");
    }
    // "accepted" and "usable" both follow the recommendation, so the page can show a usable matrix
    // although the calibration's own result was a rejection.
    return {{"accepted", recommendation.usable},
            {"usable", recommendation.usable},
            {"text", recommendation.verdict},
            {"result", result},
            {"least_squares", leastSquares}};
}

// "rotation and translation within their limits" or the failed checks' names.
std::string DecidedBy(const std::vector<GradeCheck>& grade, bool accepted) {
    // An accepted run lists the checks that passed. A rejected one lists those that were tested
    // and failed, so a check that did not take place is not blamed.
    std::vector<std::string> decided;
    for (const GradeCheck& check : grade)
        if (accepted ? check.passed : check.tested && !check.passed) decided.push_back(check.name);
    // The first two name the limits that decided; beyond three, the rest (files' tolerances) are counted.
    constexpr std::size_t kNamed = 2;
    std::string names;
    // Up to three names are written out in full. With five, two are named and "and 3 more checks"
    // follows, so the text does not replace a single name by a count.
    for (std::size_t i = 0; i < decided.size() && (decided.size() <= kNamed + 1 || i < kNamed); ++i)
        names += (names.empty() ? "" : ", ") + decided[i];
    if (decided.size() > kNamed + 1) names += fmt::format(", and {} more checks", decided.size() - kNamed);
    // An empty text tells Verdict to leave out the parentheses.
    if (names.empty()) return "";
    return accepted ? "passed: " + names : "failed: " + names;
}

// The recommended matrix first among the matrices, with its verdict and uncertainty.
void AddRecommended(const Recommendation& r, nlohmann::json& matrices) {
    // The title itself says NOT USABLE when that is so, and the warning stays with the matrix
    // wherever the title is shown.
    nlohmann::json entry = MatrixEntry("recommended", fmt::format("recommended: the {} ({} → {}){}", MatrixWord(r.choice),
                                                                  r.from_frame, r.to_frame, r.usable ? "" : ", NOT USABLE"),
                                       r.matrix);
    entry["reason"] = r.reason;
    entry["usable"] = r.usable;
    entry["forms"] = MatrixFormsJson(FormsOf(r.matrix), r.from_frame, r.to_frame);
    // Without an uncertainty the key is absent; zeros would read as a perfectly known matrix.
    if (r.has_uncertainty)
        entry["uncertainty"] = {{"coverage_factor", JsonNumber(r.coverage_factor)},
                                {"rotation_deg", JsonNumber(r.expanded_rotation_deg)},
                                {"translation_mm", JsonNumber(r.expanded_translation_mm)}};
    // Inserting at the front puts the recommendation first, whatever has been added before.
    matrices.insert(matrices.begin(), entry);
}

// Holds what both kinds of report share. The library and the tool carry separate versions, and
// both are recorded so a result can be traced to the code that made it.
void AddCommon(nlohmann::json& data, const ReportSettings& settings, const std::vector<std::string>& warnings) {
    data["library_version"] = gyracal::Version();
    data["tool_version"] = GYRACAL_CLI_VERSION;
    data["command_line"] = settings.commandLine;
    data["settings"] = settings.settings;
    data["warnings"] = WarningsJson(warnings);
    data["max_plot_samples"] = kMaxPlotSamples;
}

// Returns nothing when no sample was left out. Two samples are kept per run, so a run is about 2 ×
// total / shown long; adding shown / 2 rounds the quotient. With 4000 of 10000 shown that is
// (20000 + 2000) / 4000 = 5.
std::string Decimation(std::size_t shown, std::size_t total) {
    if (shown == total) return "";
    return fmt::format("{} of {} samples shown: the lowest and the highest of each run of about {} consecutive "
                       "samples.",
                       shown, total, (2 * total + shown / 2) / std::max<std::size_t>(shown, 1));
}

}  // namespace

namespace {

// A radius or limit that is not the default, and what was left out by hand, each a setting of its
// own that says so.
void AddAdjustments(const std::vector<std::string>& nonDefault, const std::vector<std::string>& excluded,
                    ReportSettings* s) {
    // The number in each key keeps the entries apart: a JSON object holds one value per key, so a
    // second entry under the same name would overwrite the first.
    for (std::size_t i = 0; i < nonDefault.size(); ++i)
        s->settings[fmt::format("not the default ({})", i + 1)] = nonDefault[i];
    for (std::size_t i = 0; i < excluded.size(); ++i) s->settings[fmt::format("excluded by hand ({})", i + 1)] = excluded[i];
}

}  // namespace

// Describes the run for the reader, with the command that repeats it.
ReportSettings BasicRunSettings(const BasicRunRequest& request, const BasicRunOutcome& run) {
    ReportSettings s;
    // The run's job file repeats it into a new run folder and leaves this one as it is.
    s.commandLine = {"gyracal", "run", JobFilePath(run.outputFolder)};
    // This assigns the whole object, so the adjustments have to be added afterwards or they would
    // be lost.
    s.settings = {{"input file", run.inputPath},
                  {"output folder", run.outputFolder},
                  {"current matrix", run.currentSource},
                  {"least-squares refinement", request.refine ? "yes (--refine)" : "no"},
                  {"reflector radius (mm)", run.smrRadius}};
    AddAdjustments(run.nonDefault, run.excluded, &s);
    return s;
}

// The counterpart for several file pairs. An empty `startFile` means that the run began at the
// identity, and an unset tolerance is shown as "none" so that it is not taken for zero.
ReportSettings MultiRunSettings(const MultiRunOutcome& run, const std::string& startFile, bool refine) {
    ReportSettings s;
    s.commandLine = {"gyracal", "run", JobFilePath(run.outputFolder)};
    s.settings = {{"file pairs", run.run.files.size()},
                  {"starting matrix", startFile.empty() ? std::string("the identity") : AbsolutePath(startFile)},
                  {"tolerance (mm)", run.toleranceMm ? fmt::format("{}", *run.toleranceMm) : std::string("none")},
                  {"output folder", run.outputFolder},
                  {"least-squares refinement", refine ? "yes (--refine)" : "no"},
                  {"sample grid", fmt::format("every {}th record, every {}th point", kGridRecordStep, kGridSampleStep)},
                  {"reflector radius (mm)", run.smrRadius}};
    AddAdjustments(run.nonDefault, run.excluded, &s);
    return s;
}

// Works on its own copy and returns it, so the caller's settings stay unchanged. Empty fields add
// no row.
ReportSettings WithMetadata(ReportSettings settings, const RunMetadata& metadata) {
    if (!metadata.operatorName.empty()) settings.settings["operator"] = metadata.operatorName;
    if (!metadata.accessory.empty()) settings.settings["accessory"] = metadata.accessory;
    if (!metadata.tracker.empty()) settings.settings["tracker"] = metadata.tracker;
    // A single note is called "note"; several become "note 1", "note 2" and so on, which also
    // keeps their keys distinct.
    for (std::size_t i = 0; i < metadata.notes.size(); ++i)
        settings.settings[metadata.notes.size() == 1 ? std::string("note") : fmt::format("note {}", i + 1)] = metadata.notes[i];
    return settings;
}

// Thins a long series for plotting but keeps its peaks: the finite values are split into
// consecutive runs, and the lowest and the highest of each run survive. Taking samples at a fixed
// step could miss a single outlier.
std::vector<std::size_t> DecimatedIndices(const std::vector<double>& values, std::size_t most) {
    std::vector<std::size_t> finite;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::isfinite(values[i])) finite.push_back(i);
    // A series that fits is returned whole, apart from values that are not finite. A `most` below
    // 2 would leave no bucket to divide by.
    if (finite.size() <= most || most < 2) return finite;
    const std::size_t buckets = most / 2;
    std::vector<std::size_t> kept;
    kept.reserve(most);
    for (std::size_t b = 0; b < buckets; ++b) {
        // Integer division makes the buckets adjoin without gap or overlap, although their sizes
        // may differ by one. Ten values in three buckets give 0 to 3, 3 to 6 and 6 to 10, with the
        // end excluded.
        const std::size_t from = finite.size() * b / buckets, to = finite.size() * (b + 1) / buckets;
        if (from >= to) continue;
        std::size_t low = finite[from], high = finite[from];
        for (std::size_t k = from; k < to; ++k) {
            if (values[finite[k]] < values[low]) low = finite[k];
            if (values[finite[k]] > values[high]) high = finite[k];
        }
        // The smaller index goes first, whichever of the two holds the lower value, so the result
        // stays in ascending order. A flat run gives one index, and the total cannot exceed
        // `most`.
        kept.push_back(std::min(low, high));
        if (low != high) kept.push_back(std::max(low, high));
    }
    return kept;
}

// Builds the report of a run on one input file. If the run was not graded there is no calibrated
// matrix, so the sample arrays and the deviation histogram stay empty while inputs, matrices and
// the verdict are still given.
nlohmann::json BasicReportData(const BasicRunOutcome& outcome, const RefinementAddition* refinement,
                               const ReportSettings& settings) {
    const BasicRun& run = outcome.run;
    nlohmann::json data;
    data["kind"] = "basic";
    AddCommon(data, settings, outcome.warnings);

    nlohmann::json inputs = nlohmann::json::array();
    inputs.push_back({{"role", "measurement input file"},
                      {"path", outcome.inputPath},
                      {"bytes", FileBytes(outcome.inputPath)},
                      {"count", fmt::format("{} samples read{}", run.samples_read,
                                            run.has_end_points ? ", with end points" : "")}});
    // A matrix that was not read from a file has no size to show and is named just in the matrix
    // title below.
    if (run.current_matrix_read && run.current_matrix_reading)
        inputs.push_back({{"role", "current-matrix file"},
                          {"path", run.current_matrix_source},
                          {"bytes", FileBytes(run.current_matrix_source)},
                          {"count", "16 numbers"}});
    data["inputs"] = inputs;

    nlohmann::json matrices = nlohmann::json::array();
    matrices.push_back(MatrixEntry("specified", "current matrix (" + outcome.currentSource + ")", run.current_matrix));
    if (run.graded) matrices.push_back(MatrixEntry("calibrated", "calibration matrix (as solved)", run.matrix));
    AddLeastSquares(refinement, matrices, data);
    AddRecommended(run.recommendation, matrices);
    data["matrices"] = matrices;
    data["checks"] = BasicChecks(run.grade);
    // The key exists only if AddLeastSquares found a refined result, so `refinement` can be
    // dereferenced here.
    if (data.contains("least_squares")) data["least_squares"]["checks"] = BasicChecks(refinement->result.grade);
    // Two results count as accepted: a new matrix that meets the limits and a current matrix that
    // still does. This selects whether passed or failed checks are named.
    const bool accepted = run.result == ResultCode::NewMatrixOk || run.result == ResultCode::CurrentMatrixOk;
    data["verdict"] = Verdict(run.recommendation, static_cast<int>(run.result), DecidedBy(run.grade, accepted), data);

    // Planes stated alike are one group: colour by plane while the planes are few enough to tell apart.
    std::map<std::array<double, 6>, int> planeIndex;
    std::vector<int> planeOf;
    for (const BasicSample& s : run.samples_as_read) {
        // Planes are compared by their six exact numbers. Two that differ in the last digit are
        // separate groups, even if they describe the same surface.
        const std::array<double, 6> key{s.plane_point[0], s.plane_point[1], s.plane_point[2],
                                        s.plane_normal[0], s.plane_normal[1], s.plane_normal[2]};
        // A new plane takes the next free index and a known one keeps its first, so the planes A,
        // B, A give 0, 1, 0.
        const auto found = planeIndex.emplace(key, static_cast<int>(planeIndex.size()));
        planeOf.push_back(found.first->second);
    }
    const bool byPlane = planeIndex.size() <= kMostPlaneGroups;
    std::vector<int> planeSamples(planeIndex.size(), 0);
    for (int p : planeOf) ++planeSamples[static_cast<std::size_t>(p)];

    nlohmann::json samples;
    // The outcomes and the samples as read are walked together, so the shorter list sets the end.
    const std::size_t n = std::min(run.samples.size(), run.samples_as_read.size());
    std::vector<int> number, plane, kept;
    std::vector<double> start, end, startRotated, endRotated;
    const bool ends = run.has_end_points;
    for (std::size_t i = 0; i < n && run.graded; ++i) {
        const BasicSample& s = run.samples_as_read[i];
        const BasicSampleOutcome& o = run.samples[i];
        number.push_back(static_cast<int>(i) + 1);
        plane.push_back(byPlane ? planeOf[i] : 0);
        kept.push_back(o.valid ? 1 : 0);
        // This deviation has the radius taken off and keeps its sign; the rotated distances beside
        // it are absolute and still contain the radius.
        start.push_back(o.start_distance - outcome.smrRadius);
        startRotated.push_back(PlaneDistance(s, Rotate(run.matrix, s.start)));
        if (ends) {
            end.push_back(o.end_distance - outcome.smrRadius);
            endRotated.push_back(PlaneDistance(s, Rotate(run.matrix, s.end)));
        }
    }
    samples["total"] = number.size();
    // All samples are shown, as the static_assert at the top guarantees that they fit one plot.
    samples["shown"] = number.size();
    samples["decimation"] = "";
    samples["sample"] = number;
    samples["group"] = plane;
    samples["kept"] = kept;
    samples["start_deviation_mm"] = start;
    // A null tells the page that the input had no end points, which an empty array would not
    // distinguish from having no samples.
    samples["end_deviation_mm"] = ends ? nlohmann::json(end) : nlohmann::json(nullptr);
    samples["start_rotated_mm"] = startRotated;
    samples["end_rotated_mm"] = ends ? nlohmann::json(endRotated) : nlohmann::json(nullptr);
    data["samples"] = samples;
    nlohmann::json groups = nlohmann::json::array();
    if (byPlane) {
        // The map runs in the order of the plane numbers, not in the order of the indices, so the
        // array first gets its full length and the next loop can then fill any slot.
        for (const auto& [key, index] : planeIndex) {
            (void)index;
            groups.push_back(nullptr);
        }
        for (const auto& [key, index] : planeIndex)
            groups[static_cast<std::size_t>(index)] = {
                {"name", fmt::format("plane {}", index + 1)},
                {"detail", fmt::format("point ({:.4g}, {:.4g}, {:.4g}), normal ({:.4g}, {:.4g}, {:.4g}), {} samples",
                                       key[0], key[1], key[2], key[3], key[4], key[5],
                                       planeSamples[static_cast<std::size_t>(index)])}};
    } else {
        // Matches the 0 written as the group of each sample when there are too many planes.
        groups.push_back({{"name", "all planes"},
                          {"detail", fmt::format("{} distinct planes, too many to colour apart", planeIndex.size())}});
    }
    data["groups"] = groups;
    data["filter"] = {{"ran", run.distance_filter.ran},
                      {"centre_mm", JsonNumber(run.distance_filter.centre_mm)},
                      {"start_half_width_mm", JsonNumber(run.distance_filter.start_half_width_mm)},
                      {"end_half_width_mm", JsonNumber(run.distance_filter.end_half_width_mm)},
                      {"smr_radius_mm", JsonNumber(outcome.smrRadius)}};

    std::vector<double> deviations;
    // Only samples the filter kept enter the histogram; each gives one deviation, or two with end
    // points.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i]) continue;
        deviations.push_back(start[i]);
        if (ends) deviations.push_back(end[i]);
    }
    // The mean and σ must come from the same finite values that Histogram will count, or one NaN
    // would spoil the curve.
    const std::vector<double> finite = Finite(deviations);
    const double mean = Mean(finite), sd = StandardDeviation(finite, mean);
    data["histograms"] = nlohmann::json::array();
    data["histograms"].push_back(Histogram(deviations, "calibrated deviations from the radius (kept samples, mm)",
                                           "normal", mean, sd,
                                           fmt::format("normal, mean {:.4g} mm, σ {:.4g} mm (of these deviations)",
                                                       mean, sd)));
    const nlohmann::json refined = RefinementHistogram(refinement, true);
    if (!refined.is_null()) data["histograms"].push_back(refined);
    return data;
}

// Builds the report of a run on several file pairs. Its samples are far more numerous, so they are
// decimated, and each is traced back to its file, record and point.
nlohmann::json MultiReportData(const MultiRunOutcome& outcome, const RefinementAddition* refinement,
                               const ReportSettings& settings) {
    const MultiFileRun& run = outcome.run;
    nlohmann::json data;
    data["kind"] = "multi";
    AddCommon(data, settings, outcome.warnings);

    nlohmann::json inputs = nlohmann::json::array();
    // Each pair gives two rows, even when it was not read, so the report also shows the inputs
    // that had no part in the result.
    for (const FileOutcome& f : run.files) {
        inputs.push_back({{"role", "scan file"},
                          {"path", f.files.scan},
                          {"bytes", FileBytes(f.files.scan)},
                          {"count", f.read ? fmt::format("{} records, {} grid samples, {} kept", f.records,
                                                         f.grid_samples, f.kept_samples)
                                           : std::string("not read")}});
        inputs.push_back({{"role", "plane file"},
                          {"path", f.files.plane},
                          {"bytes", FileBytes(f.files.plane)},
                          {"count", f.read ? fmt::format("{} points", f.plane_points) : std::string("not read")}});
    }
    data["inputs"] = inputs;

    nlohmann::json matrices = nlohmann::json::array();
    matrices.push_back(MatrixEntry("specified", "starting matrix", run.start));
    if (run.refined) matrices.push_back(MatrixEntry("calibrated", "calibration matrix (refined by the run from the start)", run.matrix));
    AddLeastSquares(refinement, matrices, data);
    AddRecommended(run.recommendation, matrices);
    data["matrices"] = matrices;
    data["checks"] = MultiChecks(run.grade);
    if (data.contains("least_squares")) data["least_squares"]["checks"] = MultiChecks(refinement->result.grade);
    const bool accepted = run.result == ResultCode::NewMatrixOk;
    std::string decided = DecidedBy(run.grade, accepted);
    // The tolerance test comes before the refinement, and the text says so, because the checks
    // named after it do not explain that rejection.
    if (run.rejected_by_tolerance) decided = "rejected before refining; " + decided;
    data["verdict"] = Verdict(run.recommendation, static_cast<int>(run.result), decided, data);

    // Every grid sample under the refined matrix (under the start when the run did not refine).
    const bool refined = !run.final_all_residuals_mm.empty();
    // The final residuals are empty when the run did not refine. The plot then shows those under
    // the starting matrix, and samples["matrix"] tells the page which it has.
    const std::vector<double>& residuals = refined ? run.final_all_residuals_mm : run.initial_all_residuals_mm;
    // The residuals are one flat list over all files. These loops repeat its order, file by file,
    // record by record and point by point, to recover where each residual came from.
    std::vector<int> fileOf, recordOf, pointOf;
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        const FileOutcome& file = run.files[f];
        // An unread file contributes no samples but keeps its index f, so the group numbers still
        // fit the groups listed below.
        if (!file.read) continue;
        for (std::size_t r = 0; r < file.grid_record_samples.size(); ++r)
            for (std::uint32_t p = 0; p < file.grid_record_samples[r]; ++p) {
                fileOf.push_back(static_cast<int>(f));
                // The grid takes one record in kGridRecordStep, so multiplying by the step gives
                // the position in the scan file, counted from 0; the points work the same way.
                recordOf.push_back(static_cast<int>(r) * kGridRecordStep);
                pointOf.push_back(static_cast<int>(p) * kGridSampleStep);
            }
    }
    std::vector<char> isKept(residuals.size(), 0);
    // The kept numbers are positions in the flat list, counted from 0; those outside it are
    // ignored and not written past the end.
    for (long long k : run.kept_sample_numbers)
        if (k >= 0 && static_cast<std::size_t>(k) < isKept.size()) isKept[static_cast<std::size_t>(k)] = 1;
    // If the rebuilt origins do not match the residuals in number, samples would be credited to
    // the wrong files, so none are shown.
    const std::vector<std::size_t> shown =
        residuals.size() == fileOf.size() ? DecimatedIndices(residuals, kMaxPlotSamples) : std::vector<std::size_t>();
    std::vector<long long> number;
    std::vector<int> group, record, point, kept;
    std::vector<double> value;
    for (std::size_t i : shown) {
        // Shown numbers start at 1, while `i` indexes the flat arrays from 0.
        number.push_back(static_cast<long long>(i) + 1);
        group.push_back(fileOf[i]);
        record.push_back(recordOf[i]);
        point.push_back(pointOf[i]);
        kept.push_back(isKept[i]);
        value.push_back(residuals[i]);
    }
    nlohmann::json samples;
    samples["total"] = residuals.size();
    samples["shown"] = shown.size();
    // Compares with the finite residuals, because the dropped NaN values are not a result of the
    // thinning; "total" above counts them too.
    samples["decimation"] = Decimation(shown.size(), Finite(residuals).size());
    samples["matrix"] = refined ? "refined" : "start";
    samples["sample"] = number;
    samples["group"] = group;
    samples["record"] = record;
    samples["point"] = point;
    samples["kept"] = kept;
    samples["residual_mm"] = value;
    data["samples"] = samples;
    nlohmann::json groups = nlohmann::json::array();
    for (const FileOutcome& f : run.files)
        groups.push_back({{"name", fs::path(f.files.scan).filename().string()}, {"detail", f.files.scan}});
    data["groups"] = groups;

    nlohmann::json spreads = nlohmann::json::array();
    // A spread that was not computed, or is negative, becomes null, and the list keeps one entry
    // per file in the order of the groups.
    for (const FileOutcome& f : run.files)
        spreads.push_back(f.spread_computed && f.spread_mm >= 0.0 ? JsonNumber(f.spread_mm) : nlohmann::json(nullptr));
    data["spreads_mm"] = spreads;
    data["tolerance_mm"] = outcome.toleranceMm ? JsonNumber(*outcome.toleranceMm) : nlohmann::json(nullptr);

    data["histograms"] = nlohmann::json::array();
    if (!run.final_residuals_mm.empty()) {
        double mu = 0.0, sigma = 0.0;
        // The residuals are absolute distances, so an ordinary mean and σ would describe the wrong
        // curve; the fit recovers the signed normal behind them.
        FoldedNormalByMoments(Finite(run.final_residuals_mm), &mu, &sigma);
        data["histograms"].push_back(Histogram(
            run.final_residuals_mm, "distance residuals |d − 19.05| of the kept samples, refined matrix (mm)",
            "folded-normal", mu, sigma,
            fmt::format("|N(μ, σ)|, μ {:.4g} mm, σ {:.4g} mm (from the mean and mean square of these residuals)", mu,
                        sigma)));
    }
    // Here the refinement's residuals are used without selecting by group, unlike in the basic
    // report.
    const nlohmann::json leastSquares = RefinementHistogram(refinement, false);
    if (!leastSquares.is_null()) data["histograms"].push_back(leastSquares);
    return data;
}

}  // namespace gyracal::cli
