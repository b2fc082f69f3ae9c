/*
 * Runs the refinement on simulated data with a known truth and measures how often its stated
 * uncertainty covers the real error. ConditionClasses describes the kinds of data, StudyClass
 * simulates and refines one kind for a range of seeds, and each run ends as a RunRecord inside a
 * ClassFigures. The figures are then derived from those records on demand, for the run table and
 * the summary table. Basic runs also get a plain fit without the outliers, as a yardstick for the
 * robust one.
 */
#include "lsq/refinement_study.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/math_constants.h"
#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "lsq/basic_refinement.h"
#include "uncertainty/rotation_difference.h"

namespace gyracal::study {

namespace {

// Text beyond 1023 characters is cut off silently, and strings have to be passed as C strings
// because the arguments go straight to snprintf.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Takes a copy because sorting reorders the values. An empty list gives NaN, which carries on
// through the ratios built from it instead of stopping the study.
double Median(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    return 0.5 * (values[(values.size() - 1) / 2] + values[values.size() / 2]);
}

// The angle (deg) of M·Tᵀ and the distance (mm) of the translations.
void ErrorsAgainst(const double* truth, const double* m, double& angleDeg, double& distanceMm) {
    double D[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Only the 3 × 3 rotation parts enter, rows of M against rows of T, so D is the
            // identity when both rotations agree.
            D[3 * r + c] = m[4 * r] * truth[4 * c] + m[4 * r + 1] * truth[4 * c + 1] + m[4 * r + 2] * truth[4 * c + 2];
        }
    }
    // The differences of mirrored elements hold 2·sin θ times the axis, and the trace is 1 + 2·cos
    // θ. Taking atan2 of the two stays accurate for tiny angles, where an arccosine near 1 loses
    // its digits. A turn of 0.03 rad about z gives sz = 2·sin 0.03 and a half trace term of cos
    // 0.03, hence 0.03 rad or 1.72 deg.
    const double sx = D[7] - D[5], sy = D[2] - D[6], sz = D[3] - D[1];
    angleDeg = std::atan2(0.5 * std::sqrt(sx * sx + sy * sy + sz * sz), 0.5 * (D[0] + D[4] + D[8] - 1.0)) *
               kDegreesPerRadian;
    const double dx = m[3] - truth[3], dy = m[7] - truth[7], dz = m[11] - truth[11];
    distanceMm = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Copies the refinement's own claims next to its true errors. The errors are filled in whatever
// the status, so readers of the record have to look at `refined` before they count a run as
// covered.
void TakeRefinement(const Refinement& r, const double* truth, RunRecord& record) {
    record.refined = r.status == RefinementStatus::Refined;
    record.message = r.message;
    ErrorsAgainst(truth, r.matrix.data(), record.rotationErrorDeg, record.translationErrorMm);
    record.rotationUDeg = r.expanded_rotation_deg;
    record.translationUMm = r.expanded_translation_mm;
    record.coverageFactor = r.coverage_factor;
    record.effectiveDof = r.effective_dof;
    record.groups = r.group_count;
    record.groupOffsetSigmaMm = r.group_offset_sigma_mm;
    record.warning = r.uncertainty_warning;
    const int p = r.parameter_count;
    // The check per axis needs a full p × p covariance. Without one the run adds no axes at all,
    // so it neither raises nor lowers the share covered per axis.
    if (!record.refined || r.robust_covariance.size() != static_cast<std::size_t>(p * p)) return;
    Matrix4 truthMatrix;
    std::copy(truth, truth + 16, truthMatrix.begin());
    double rotation[3];
    uncertainty::LeftRotationDifference(truthMatrix, r.matrix, rotation);
    std::vector<double> error;
    // The order of the errors has to be that of the covariance's rows: rotation first, then the
    // three translations. With 4 parameters only the third rotation component is free, with 6 all
    // three are.
    if (p == 4) error.push_back(rotation[2]);
    if (p == 6) error.insert(error.end(), rotation, rotation + 3);
    for (int k = 0; k < 3; ++k) error.push_back(r.matrix[static_cast<std::size_t>(4 * k + 3)] - truth[4 * k + 3]);
    // A parameter count that the two cases above don't know, such as 5, leaves only three errors
    // and ends here, before an error could be paired with the wrong variance.
    if (static_cast<int>(error.size()) != p) return;
    for (int i = 0; i < p; ++i) {
        // The variances lie on the diagonal, at 0, 5, 10 and 15 for p = 4. A variance of 1e-6 with
        // a coverage factor of 2 allows an error of 0.002 on that axis.
        const double u = r.coverage_factor * std::sqrt(r.robust_covariance[static_cast<std::size_t>(i * p + i)]);
        ++record.axes;
        record.axesCovered += std::fabs(error[static_cast<std::size_t>(i)]) <= u ? 1 : 0;
    }
}

// The basic conditions start from a copy of these values and change only what sets them apart, so
// a change here shifts all of them. The seed is left out because BasicRun sets it for each run.
simulation::BasicSimulationOptions BasicBaseline() {
    simulation::BasicSimulationOptions o;
    o.sampleCount = 300;
    o.planeCount = 8;
    o.angleZ = 0.03;
    o.translation[0] = 0.4;
    o.translation[1] = -0.25;
    o.translation[2] = 0.7;
    o.pointNoiseMm = 0.005;
    o.directionNoise = 1e-4;
    return o;
}

// Plays the same part for the multi-file conditions. MultiFileRun fills in the seed and the
// directory.
simulation::MultiFileScenario MultiFileBaseline() {
    simulation::MultiFileScenario s;
    s.files = 3;
    s.recordsPerFile = 300;
    s.pointsPerRecord = 100;
    s.planePointsPerFile = 40;
    s.scanNoiseMm = 0.01;
    s.planeNoiseMm = 0.005;
    s.poseNoiseMm = 0.005;
    s.poseNoiseDegrees = 0.001;
    s.startRotationErrorDegrees = 0.3;
    s.startTranslationErrorMm = 0.5;
    return s;
}

// `offsets` marks data whose errors are shared within a plane; StudyClass then leaves out the
// comparison with the plain fit.
ConditionClass Basic(const std::string& name, simulation::BasicSimulationOptions options, bool offsets = false) {
    ConditionClass c;
    c.name = "basic: " + name;
    c.job = Job::Basic;
    c.basic = options;
    c.sharedOffsets = offsets;
    return c;
}

ConditionClass MultiFile(const std::string& name, simulation::MultiFileScenario scenario, bool offsets = false) {
    ConditionClass c;
    c.name = "multi-file: " + name;
    c.job = Job::MultiFile;
    c.multi = scenario;
    c.sharedOffsets = offsets;
    return c;
}

// Simulates, calibrates and refines in memory, then fits the same samples once more without the
// robust loss. The seed alone tells the runs of one condition apart, so a run can be repeated from
// its seed.
RunRecord BasicRun(const ConditionClass& condition, int seed, const std::string& folder) {
    simulation::BasicSimulationOptions options = condition.basic;
    options.seed = static_cast<std::uint64_t>(seed);
    const simulation::BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
    BasicOptions run;
    run.samples = simulation::EngineSamples(simulation);
    run.samples_have_end_points = simulation.endPoints;
    run.output_folder = folder;
    run.write_files = 0;
    run.refine = true;
    const gyracal::BasicRun outcome = RunBasic(run);

    RunRecord record;
    record.seed = seed;
    // Without a refinement there is neither an error to measure nor a start matrix for the plain
    // fit, so the record carries just the seed and the reason.
    if (!outcome.refinement) {
        record.message = outcome.error;
        return record;
    }
    TakeRefinement(*outcome.refinement, simulation.truth, record);

    // The plain fit of the samples that are not outliers, from where the refinement started.
    refinement::BasicRefinementInput inliers;
    inliers.hasEndPoints = outcome.has_end_points;
    inliers.smrRadius = options.smrRadius;
    // The outlier flags come from the simulation and the values from the run, matched by index.
    // This holds only as long as the run hands its samples back in the order in which they were
    // simulated.
    for (std::size_t i = 0; i < outcome.samples_as_read.size(); ++i) {
        if (simulation.samples[i].outlier) continue;
        const BasicSample& s = outcome.samples_as_read[i];
        refinement::BasicSample sample{};
        for (int k = 0; k < 3; ++k) {
            sample.start[k] = s.start[static_cast<std::size_t>(k)];
            sample.direction[k] = s.direction[static_cast<std::size_t>(k)];
            sample.end[k] = s.end[static_cast<std::size_t>(k)];
            sample.planePoint[k] = s.plane_point[static_cast<std::size_t>(k)];
            sample.normal[k] = s.plane_normal[static_cast<std::size_t>(k)];
        }
        inliers.samples.push_back(sample);
    }
    refinement::BasicRefinementOptions plainOptions;
    // Knowing the true outliers, plain least squares can drop exactly those, which no real run
    // could do. The robust fit is measured against this result.
    plainOptions.robust = false;
    const refinement::RefinementResult plain =
        refinement::RefineBasic(inliers, outcome.refinement->start_matrix.data(), plainOptions);
    // A singular plain fit is still compared, whereas TakeRefinement counts only the status
    // Refined. With any other status the run stays out of the error ratios.
    if (plain.status == refinement::RefinementStatus::Refined || plain.status == refinement::RefinementStatus::Singular) {
        record.plain = true;
        ErrorsAgainst(simulation.truth, plain.matrix, record.plainRotationErrorDeg, record.plainTranslationErrorMm);
    }
    return record;
}

// Here the data goes through real files: they are generated in `folder`, read by the run and
// deleted again. No plain fit is made, so these records have nothing for the error ratios.
RunRecord MultiFileRun(const ConditionClass& condition, int seed, const std::string& folder) {
    simulation::MultiFileScenario scenario = condition.multi;
    scenario.seed = static_cast<std::uint64_t>(seed);
    scenario.directory = folder;
    RunRecord record;
    record.seed = seed;
    simulation::GeneratedMultiFileData data;
    std::string error;
    if (!simulation::GenerateMultiFileData(scenario, data, &error)) {
        record.message = error;
        return record;
    }
    MultiFileOptions options;
    // Scan and plane files belong together by index.
    for (std::size_t i = 0; i < data.scanPaths.size(); ++i) options.files.push_back({data.scanPaths[i], data.planePaths[i]});
    std::copy(data.start, data.start + 16, options.start.begin());
    options.output_folder = folder;
    options.write_files = 0;
    options.refine = true;
    const gyracal::MultiFileRun outcome = RunMultiFile(options);
    // Deleted before the outcome is looked at, so a run that fails to refine leaves no data behind
    // either.
    for (const std::string& path : data.scanPaths) std::filesystem::remove(path);
    for (const std::string& path : data.planePaths) std::filesystem::remove(path);
    if (!outcome.refinement) {
        record.message = outcome.error;
        return record;
    }
    TakeRefinement(*outcome.refinement, data.truth, record);
    return record;
}

}  // namespace

// The order here is the order of the classes for whoever iterates over the list. Each variant is a
// fresh copy of its baseline, so no change leaks from one class into the next.
std::vector<ConditionClass> ConditionClasses() {
    std::vector<ConditionClass> classes;
    const simulation::BasicSimulationOptions basic = BasicBaseline();
    classes.push_back(Basic("baseline (300 samples, 8 planes)", basic));
    auto few = basic;
    few.sampleCount = 12;
    classes.push_back(Basic("few samples (12)", few));
    auto fewer = basic;
    fewer.sampleCount = 6;
    classes.push_back(Basic("fewer samples than a run needs (6)", fewer));
    auto outliers = basic;
    outliers.outlierFraction = 0.1;
    classes.push_back(Basic("10 % outliers", outliers));
    auto tails = basic;
    tails.noiseTailDof = 3.0;
    classes.push_back(Basic("heavy-tailed noise (t, 3 dof)", tails));
    auto parallel = basic;
    parallel.minTiltDegrees = 20.0;
    parallel.maxTiltDegrees = 24.0;
    parallel.azimuthShare = 0.03;
    classes.push_back(Basic("nearly parallel planes (within 11 deg)", parallel));
    auto offsets = basic;
    offsets.planeOffsetMm = 0.02;
    classes.push_back(Basic("offset per plane (0.02 mm)", offsets, true));

    const simulation::MultiFileScenario multi = MultiFileBaseline();
    classes.push_back(MultiFile("baseline (3 files x 300 records)", multi));
    // 60 records: the grid visits 4 of each file, 12 records in all for 6 parameters.
    auto fewRecords = multi;
    fewRecords.recordsPerFile = 60;
    // More points make up for the fewer records: 60 × 400 = 24000 per file against the baseline's
    // 300 × 100 = 30000. What the class lacks is therefore mainly records, not points.
    fewRecords.pointsPerRecord = 400;
    classes.push_back(MultiFile("few records (3 files x 60, 12 on the grid)", fewRecords));
    auto twoFiles = multi;
    twoFiles.files = 2;
    classes.push_back(MultiFile("two files", twoFiles));
    auto multiOutliers = multi;
    multiOutliers.outlierFraction = 0.1;
    classes.push_back(MultiFile("10 % outliers", multiOutliers));
    auto multiTails = multi;
    multiTails.scanNoiseTailDof = 3.0;
    classes.push_back(MultiFile("heavy-tailed scan noise (t, 3 dof)", multiTails));
    auto multiParallel = multi;
    multiParallel.tiltScale = 0.1;
    classes.push_back(MultiFile("nearly parallel surfaces (tilts x 0.1)", multiParallel));
    auto fileOffsets = multi;
    fileOffsets.fileOffsetMm = 0.1;
    classes.push_back(MultiFile("offset per file (0.1 mm)", fileOffsets, true));
    return classes;
}

int ClassFigures::Refined() const {
    return static_cast<int>(std::count_if(runs.begin(), runs.end(), [](const RunRecord& r) { return r.refined; }));
}

// A run that was not refined counts as not covered, and an error exactly equal to U counts as
// covered.
int ClassFigures::RotationCovered() const {
    return static_cast<int>(std::count_if(runs.begin(), runs.end(), [](const RunRecord& r) {
        return r.refined && r.rotationErrorDeg <= r.rotationUDeg;
    }));
}

int ClassFigures::TranslationCovered() const {
    return static_cast<int>(std::count_if(runs.begin(), runs.end(), [](const RunRecord& r) {
        return r.refined && r.translationErrorMm <= r.translationUMm;
    }));
}

// Pools the axes of all runs before dividing: two runs of 4 axes with 7 covered give 0.875. No
// axes at all give 0 instead of a division by zero.
double ClassFigures::AxesCoveredShare() const {
    int axes = 0, covered = 0;
    for (const RunRecord& r : runs) {
        axes += r.axes;
        covered += r.axesCovered;
    }
    return axes > 0 ? static_cast<double>(covered) / axes : 0.0;
}

double ClassFigures::MedianCoverageFactor() const {
    std::vector<double> k;
    // Runs that were not refined are not filtered out, so their factor enters the median too.
    for (const RunRecord& r : runs) k.push_back(r.coverageFactor);
    return Median(k);
}

// Divides the median errors instead of taking the median of each run's ratio, so one run with a
// tiny plain error can't dominate. Both medians come from the same runs, those with a plain fit;
// 0.0021 against 0.0020 deg gives 1.05. With no such run the result is NaN.
double ClassFigures::RotationErrorRatio() const {
    std::vector<double> refined, plain;
    for (const RunRecord& r : runs) {
        if (!r.plain) continue;
        refined.push_back(r.rotationErrorDeg);
        plain.push_back(r.plainRotationErrorDeg);
    }
    return Median(refined) / Median(plain);
}

double ClassFigures::TranslationErrorRatio() const {
    std::vector<double> refined, plain;
    for (const RunRecord& r : runs) {
        if (!r.plain) continue;
        refined.push_back(r.translationErrorMm);
        plain.push_back(r.plainTranslationErrorMm);
    }
    return Median(refined) / Median(plain);
}

std::string ClassFigures::RunTable() const {
    std::string table = name + "\n";
    for (const RunRecord& r : runs) {
        // "in" and "OUT" compare only error and U, so a run marked NOT REFINED can show "in" and
        // still be missing from the covered counts.
        table += Format("  seed %3d %s rot %.3g deg (U %.3g) %s, trans %.3g mm (U %.3g) %s, k %.3g dof %.3g groups %d "
                        "offset %.3g mm, axes covered %d of %d",
                        r.seed, r.refined ? "refined" : "NOT REFINED", r.rotationErrorDeg, r.rotationUDeg,
                        r.rotationErrorDeg <= r.rotationUDeg ? "in" : "OUT", r.translationErrorMm, r.translationUMm,
                        r.translationErrorMm <= r.translationUMm ? "in" : "OUT", r.coverageFactor, r.effectiveDof,
                        r.groups, r.groupOffsetSigmaMm, r.axesCovered, r.axes);
        if (r.plain) table += Format(", plain %.3g deg %.3g mm", r.plainRotationErrorDeg, r.plainTranslationErrorMm);
        if (!r.refined) table += " (" + r.message + ")";
        table += "\n";
    }
    return table;
}

// Seeds run from firstSeed to firstSeed + seeds - 1, so 1 and 60 use seeds 1 to 60. Failed runs
// stay in the list, which keeps the number of runs equal to `seeds`.
ClassFigures StudyClass(const ConditionClass& condition, int firstSeed, int seeds, const std::string& folder) {
    ClassFigures figures;
    figures.name = condition.name;
    // Only basic runs have a plain fit, and with shared offsets the comparison is left out as
    // well.
    figures.compareWithPlain = condition.job == Job::Basic && !condition.sharedOffsets;
    std::filesystem::create_directories(folder);
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        figures.runs.push_back(condition.job == Job::Basic ? BasicRun(condition, seed, folder)
                                                           : MultiFileRun(condition, seed, folder));
    }
    return figures;
}

std::string SummaryTable(const std::vector<ClassFigures>& classes) {
    std::string table =
        "| Class | Runs | Refined | Rotation covered | Translation covered | Per axis covered | Median k | Refined / plain error (rotation, translation) |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (const ClassFigures& c : classes) {
        const int refined = c.Refined();
        // The coverage percentages are taken over all runs, not only the refined ones: 57 covered
        // of 60 give 95.0 %. The minimum of 1 makes a class without runs print 0.0 % instead of
        // dividing by zero.
        const double n = static_cast<double>(std::max<std::size_t>(c.runs.size(), 1));
        // The ratios are computed only where they apply; the others get a dash, where a multi-file
        // class would otherwise print NaN.
        const std::string ratio = c.compareWithPlain
                                      ? Format("%.2f, %.2f", c.RotationErrorRatio(), c.TranslationErrorRatio())
                                      : std::string("—");
        table += Format("| %s | %zu | %d | %.1f %% | %.1f %% | %.1f %% | %.2f | %s |\n", c.name.c_str(), c.runs.size(),
                        refined, 100.0 * c.RotationCovered() / n, 100.0 * c.TranslationCovered() / n,
                        100.0 * c.AxesCoveredShare(), c.MedianCoverageFactor(), ratio.c_str());
    }
    return table;
}

}  // namespace gyracal::study
