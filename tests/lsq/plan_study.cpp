/*
 * Tests predicted calibration uncertainties against repeated simulated calibrations of the same
 * layout. BasicCase and MultiCase write each layout twice, once as a plan for the predictor and
 * once as simulator settings, and the studies are meaningful only while the two agree. Simulate
 * turns a case and a seed into refined matrices with their errors against the known truth.
 * StudyPlan collects those errors over consecutive seeds and sets their spread beside the
 * prediction, while StudyCompare takes the seeds in pairs and feeds both estimates to the
 * consistency test. Errors and covariances stay in radians and millimetres, rotations first and
 * the three translations last; the sigmas in an Agreement are converted to degrees and
 * millimetres.
 */
#include "lsq/plan_study.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/math_constants.h"
#include "core/vector_math.h"
#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "core/run_observer.h"
#include "lsq/multifile_refinement.h"
#include "multifile/data_files.h"
#include "multifile/rotation_conversions.h"

#include <memory>
#include <newmat/newmat.h>
#include "uncertainty/prediction_summary.h"
#include "uncertainty/rotation_difference.h"

namespace gyracal::study {

namespace {

// The arguments go straight to snprintf, so they must match the format's specifiers, and a
// std::string has to be passed as c_str().
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[1024];
    // The size limit makes snprintf cut the text at 1023 characters plus the terminator instead of
    // writing past the buffer.
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Unit vector leaning tiltDeg away from +Z, towards the azimuth measured from +X. Tilted(30, 0) is
// (0.5, 0, 0.866), and a tilt of 0 gives +Z whatever the azimuth.
Vector3 Tilted(double tiltDeg, double azimuthDeg) {
    const double t = tiltDeg * kRadiansPerDegree, a = azimuthDeg * kRadiansPerDegree;
    return {std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t)};
}

// A basic case from its planes: the plan and the simulator options describe the same layout.
PlanCase BasicCase(const std::string& name, const std::vector<Vector3>& points, const std::vector<Vector3>& normals,
                   int samplesPerPlane, bool endPoints, const PlanNoise& noise) {
    PlanCase c;
    // WithPlane removes this prefix by its length of seven characters, so the two must change
    // together.
    c.name = "basic: " + name;
    c.basic = true;
    simulation::BasicSimulationOptions& s = c.basicSimulation;
    s.planeCount = static_cast<int>(normals.size());
    // The simulator takes the total over all planes, the plan the number for each plane: 8 planes
    // of 40 samples are 320 here.
    s.sampleCount = samplesPerPlane * s.planeCount;
    s.angleZ = 0.03;
    s.translation[0] = 0.4;
    s.translation[1] = -0.25;
    s.translation[2] = 0.7;
    s.pointNoiseMm = noise.point_mm;
    s.directionNoise = noise.direction;
    s.planeOffsetMm = noise.plane_offset_mm;
    s.endPoints = endPoints;
    // Points and normals are paired by index, so points needs at least as many entries as normals.
    for (std::size_t i = 0; i < normals.size(); ++i) {
        c.basicPlan.planes.push_back({points[i], normals[i], samplesPerPlane});
        s.planePoints.push_back({points[i][0], points[i][1], points[i][2]});
        s.planeNormals.push_back({normals[i][0], normals[i][1], normals[i][2]});
    }
    c.basicPlan.end_points = endPoints;
    // The spread and the translation are read back from the simulator's options, so the plan
    // follows whatever those hold, defaults included.
    c.basicPlan.line_spread_mm = s.lineSpreadMm;
    c.basicPlan.translation_mm = {s.translation[0], s.translation[1], s.translation[2]};
    c.basicPlan.noise = noise;
    return c;
}

// The first count entries of a fixed table with points on different sides of the origin. The table
// has eight, and count is not checked, so it must be between 0 and 8.
std::vector<Vector3> SpreadPoints(int count) {
    const Vector3 table[] = {{100, -50, 30},  {-80, 120, -40}, {40, 90, 110},  {-130, -70, 60},
                             {60, -140, -90}, {-20, 30, -120}, {140, 60, -10}, {-60, -110, 100}};
    return std::vector<Vector3>(table, table + count);
}

// The simulator's own surface of file f (see SurfaceOfFile there), written out for the plan.
void DefaultSurface(int f, double tiltScale, Vector3& point, Vector3& normal) {
    // File 0 faces +Z; the later files cycle through tilts of 25, 40 and 55 degrees before
    // scaling, so file 4 is back at 25. A tiltScale of 0 makes all surfaces parallel. With scale
    // 1, file 2 has tilt 40, azimuth 275 and the point (1400, 0, -420).
    const double tilt = f == 0 ? 0.0 : (25.0 + 15.0 * ((f - 1) % 3)) * tiltScale;
    normal = Tilted(tilt, 137.5 * f);
    point = {1200.0 + 100.0 * f, -300.0 + 150.0 * (f % 5), -500.0 + 40.0 * f};
}

// The noise and the view tilt go to both the scenario and the plan. The plan's plane offset
// becomes the scenario's offset per file.
PlanCase MultiCase(const std::string& name, int files, int records, int points, double tiltScale, const PlanNoise& noise,
                   double viewTiltDeg = 20.0) {
    PlanCase c;
    c.name = "multi-file: " + name;
    c.basic = false;
    simulation::MultiFileScenario& s = c.multiScenario;
    s.files = files;
    s.recordsPerFile = records;
    s.pointsPerRecord = points;
    s.planePointsPerFile = 40;
    s.scanNoiseMm = noise.point_mm;
    s.planeNoiseMm = noise.plane_point_mm;
    s.poseNoiseMm = noise.pose_mm;
    s.poseNoiseDegrees = noise.pose_deg;
    s.fileOffsetMm = noise.plane_offset_mm;
    s.startRotationErrorDegrees = 0.1;
    s.startTranslationErrorMm = 0.1;
    s.maxViewTiltDegrees = viewTiltDeg;
    c.multiPlan.spread.max_view_tilt_deg = viewTiltDeg;
    for (int f = 0; f < files; ++f) {
        PlannedFile file;
        DefaultSurface(f, tiltScale, file.point, file.normal);
        file.records = records;
        file.points_per_record = points;
        file.plane_points = s.planePointsPerFile;
        c.multiPlan.files.push_back(file);
        // The surfaces are handed to the generator explicitly, so it scans the planes the plan
        // describes, also when tiltScale differs from 1.
        s.surfacePoints.push_back(file.point);
        s.surfaceNormals.push_back(file.normal);
    }
    // The truth as the generator builds it, as the plan's nominal transform.
    const Mat3 R = FromRotationVector(s.truthRotationVector);
    // Copies a 3×3 row-major rotation into a row-major matrix four wide: R.m[5] (row 1, column 2)
    // lands in accessory[6], and the translation in elements 3, 7 and 11.
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) c.multiPlan.accessory[static_cast<std::size_t>(4 * r + k)] = R.m[static_cast<std::size_t>(3 * r + k)];
        c.multiPlan.accessory[static_cast<std::size_t>(4 * r + 3)] = s.truthTranslation[r];
    }
    c.multiPlan.noise = noise;
    return c;
}

// Sample standard deviation with divisor n − 1, so it needs at least two values; callers check
// this first. For 1, 2, 3 the mean is 2, the squares sum to 2, and the result is 1.
double Sigma(const std::vector<double>& values) {
    double mean = 0.0;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// The order and units match the refinement's covariance, so error i belongs to diagonal entry i.
// With four parameters only the rotation about Z is kept and the X and Y parts are dropped;
// otherwise there are three rotations, then three translations.
std::vector<double> Errors(int parameters, const Matrix4& truth, const Matrix4& m) {
    double rotation[3];
    uncertainty::LeftRotationDifference(truth, m, rotation);
    const double t[3] = {m[3] - truth[3], m[7] - truth[7], m[11] - truth[11]};
    if (parameters == 4) return {rotation[2], t[0], t[1], t[2]};
    return {rotation[0], rotation[1], rotation[2], t[0], t[1], t[2]};
}

Matrix4 ToMatrix(const double* m) {
    Matrix4 out;
    std::copy(m, m + 16, out.begin());
    return out;
}

// The fields are copied even when the refinement did not succeed, so callers must look at the
// refined flag before they use the estimate.
void Take(const Refinement& r, Calibration& c) {
    c.refined = r.status == RefinementStatus::Refined;
    c.message = r.message;
    c.estimate.matrix = r.matrix;
    c.estimate.parameter_count = r.parameter_count;
    c.estimate.covariance = r.robust_covariance;
    c.estimate.coverage_factor = r.coverage_factor;
    // A degrees-of-freedom value that is not positive becomes infinity, the statistical limit in
    // which the stated uncertainty counts as exactly known.
    c.estimate.degrees_of_freedom = r.effective_dof > 0.0 ? r.effective_dof : std::numeric_limits<double>::infinity();
}

}  // namespace

std::vector<PlanCase> PlanCases() {
    std::vector<PlanCase> cases;
    // PlanNoise is filled by position here and in the other brace lists, so reordering its fields
    // would silently change the noise of these cases.
    const PlanNoise basicNoise{0.005, 1e-4, 0.0, 0.0, 0.0, 0.0};
    const double tilts[] = {25, 40, 55, 70, 30, 45, 60, 35};
    std::vector<Vector3> normals;
    // Azimuths step by 45 degrees, so the eight normals go once round Z. The six-plane case below
    // reuses the first six, which cover 0 to 225 degrees.
    for (int i = 0; i < 8; ++i) normals.push_back(Tilted(tilts[i], 45.0 * i));
    cases.push_back(BasicCase("8 planes, 40 samples each", SpreadPoints(8), normals, 40, true, basicNoise));
    cases.push_back(BasicCase("3 planes, 15 samples each, no end points", SpreadPoints(3),
                              {Tilted(30, 0), Tilted(45, 120), Tilted(60, 240)}, 15, false, basicNoise));
    PlanNoise offsets = basicNoise;
    offsets.plane_offset_mm = 0.01;
    cases.push_back(BasicCase("6 planes sharing offsets (0.01 mm)", SpreadPoints(6),
                              std::vector<Vector3>(normals.begin(), normals.begin() + 6), 30, true, offsets));
    std::vector<Vector3> parallel;
    // Tilt runs only from 20 to 23.5 degrees and azimuth from 0 to 10.5, which keeps all the
    // normals close together and the layout poorly conditioned without making it exactly singular.
    for (int i = 0; i < 8; ++i) parallel.push_back(Tilted(20.0 + 0.5 * i, 1.5 * i));
    cases.push_back(BasicCase("nearly parallel planes (20-24 deg, within 11 deg)", SpreadPoints(8), parallel, 40, true,
                              basicNoise));

    const PlanNoise multiNoise{0.01, 0.0, 0.0, 0.005, 0.005, 0.001};
    cases.push_back(MultiCase("3 files x 300 records x 100 points", 3, 300, 100, 1.0, multiNoise));
    cases.push_back(MultiCase("3 files x 60 records x 400 points (12 on the grid)", 3, 60, 400, 1.0, multiNoise));
    PlanNoise poses = multiNoise;
    poses.pose_mm = 0.02;
    poses.pose_deg = 0.005;
    poses.plane_offset_mm = 0.02;
    cases.push_back(MultiCase("5 files, pose noise 0.02 mm / 0.005 deg, file offsets 0.02 mm", 5, 150, 200, 1.0, poses));
    // The tilt scale of 0 turns all three surface normals to +Z, and the last argument narrows the
    // view tilt from the default 20 degrees to 4, so the scan directions add little variety
    // either.
    cases.push_back(MultiCase("parallel surfaces, view within 4 deg of their normal", 3, 300, 100, 0.0, multiNoise, 4.0));
    return cases;
}

PlanCase ParallelBasicCase() {
    // One normal repeated eight times: the points are spread out, but the planes contribute a
    // single orientation.
    std::vector<Vector3> normals(8, Tilted(40, 30));
    return BasicCase("8 parallel planes", SpreadPoints(8), normals, 40, true, {0.005, 1e-4, 0.0, 0.0, 0.0, 0.0});
}

PlanCase TwoOrientationBasicCase() {
    // The fourth plane below is a little over 1 degree away from b, so the layout is close to two
    // orientations without repeating b exactly.
    const Vector3 a = Tilted(40, 0), b = Tilted(40, 90);
    return BasicCase("4 planes of two orientations", SpreadPoints(4), {a, b, a, Tilted(41, 91)}, 40, true,
                     {0.005, 1e-4, 0.0, 0.0, 0.0, 0.0});
}

PlanCase WithPlane(const PlanCase& base, const Vector3& normal, const Vector3& point, int samples) {
    std::vector<Vector3> points, normals;
    // BasicCase gives all planes the same number of samples, so the base's count carries over, and
    // samples is used only when the base has no planes.
    int perPlane = samples;
    for (const PlannedPlane& p : base.basicPlan.planes) {
        points.push_back(p.point);
        normals.push_back(p.normal);
        perPlane = p.samples;
    }
    points.push_back(point);
    normals.push_back(normal);
    // The case is built anew so that the plan and the simulator options both gain the plane. The
    // base must be a basic case: substr(7) drops its "basic: " prefix, which BasicCase then puts
    // back in front of the longer name.
    PlanCase c = BasicCase(base.name.substr(7) + " + the next best plane", points, normals, perPlane,
                           base.basicPlan.end_points, base.basicPlan.noise);
    return c;
}

// For a given case only the seed and the folder vary between calls. Failures are not thrown on by
// this function's own checks: they leave the refined flags false and a message, and the studies
// skip such results.
Calibration Simulate(const PlanCase& c, int seed, const std::string& folder) {
    Calibration out;
    if (c.basic) {
        // The case is const and shared by all seeds, so the seed goes into a copy.
        simulation::BasicSimulationOptions options = c.basicSimulation;
        options.seed = static_cast<std::uint64_t>(seed);
        const simulation::BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
        BasicOptions run;
        run.samples = simulation::EngineSamples(simulation);
        run.samples_have_end_points = simulation.endPoints;
        run.output_folder = folder;
        run.write_files = 0;
        run.refine = true;
        const BasicRun outcome = RunBasic(run);
        if (!outcome.refinement) {
            out.message = outcome.error;
            return out;
        }
        Take(*outcome.refinement, out);
        out.error = Errors(4, ToMatrix(simulation.truth), out.estimate.matrix);
        // A basic calibration has one refinement, so it fills both sets of results. StudyPlan can
        // then read the "all" fields for either kind of case.
        out.refinedAll = out.refined;
        out.estimateAll = out.estimate;
        out.errorAll = out.error;
        return out;
    }
    simulation::MultiFileScenario scenario = c.multiScenario;
    scenario.seed = static_cast<std::uint64_t>(seed);
    scenario.directory = folder;
    simulation::GeneratedMultiFileData data;
    // When generation fails, both refined flags are still false and the message comes from the
    // generator.
    if (!simulation::GenerateMultiFileData(scenario, data, &out.message)) return out;
    MultiFileOptions options;
    for (std::size_t i = 0; i < data.scanPaths.size(); ++i) options.files.push_back({data.scanPaths[i], data.planePaths[i]});
    std::copy(data.start, data.start + 16, options.start.begin());
    options.output_folder = folder;
    options.write_files = 0;
    options.refine = true;
    const MultiFileRun outcome = RunMultiFile(options);
    // The same intake, then the refinement of every grid sample.
    const auto context = std::make_unique<MultiFileCalibration>();
    // NEWMAT's << loads an array row by row, which matches the row-major start matrix; all 16
    // values must be there.
    NEWMAT::Matrix selection(4, 4);
    selection << data.start;
    // The parameters are set from the start matrix before the files are read, and && skips the
    // reading if that fails. A failure here leaves refinedAll false but does not stop the run's
    // own refinement from being returned.
    if (SetParametersFromMatrix(*context, selection) &&
        ReadDataFiles(*context, std::string(), PairsToRead(data.files.data(), static_cast<int>(data.files.size())),
                      SilentObserver())) {
        // Empties the selection the intake may have left, so this refinement starts with no list
        // of kept samples.
        context->keptSamples.clear();
        const refinement::RefinementResult all = refinement::RefineMultiFile(*context, data.start);
        out.refinedAll = all.status == refinement::RefinementStatus::Refined;
        out.estimateAll.matrix = ToMatrix(all.matrix);
        out.estimateAll.parameter_count = all.parameterCount;
        out.estimateAll.covariance = all.robustCovariance;
        out.estimateAll.coverage_factor = all.coverageFactor;
        out.estimateAll.degrees_of_freedom = all.effectiveDof > 0.0 ? all.effectiveDof : std::numeric_limits<double>::infinity();
        out.errorAll = Errors(6, ToMatrix(data.truth), out.estimateAll.matrix);
    }
    // Both the run and the second intake read these files, so they can go only now. Removing them
    // before the check below also clears them away when the run gave no refinement.
    for (const std::string& path : data.scanPaths) std::filesystem::remove(path);
    for (const std::string& path : data.planePaths) std::filesystem::remove(path);
    // Only the run's own result is missing on this path; refinedAll and its estimate keep what the
    // second intake produced, and StudyPlan still counts them.
    if (!outcome.refinement) {
        out.message = outcome.error;
        return out;
    }
    Take(*outcome.refinement, out);
    out.error = Errors(6, ToMatrix(data.truth), out.estimate.matrix);
    return out;
}

// Ratios of 0.9 and 1.2 give 0.1 and 0.2, so the result is 0.2. With no sigmas at all it is 0,
// which then means nothing was compared rather than perfect agreement.
double Agreement::WorstRatioError() const {
    double worst = 0.0;
    for (std::size_t i = 0; i < predictedSigma.size(); ++i) worst = std::max(worst, std::fabs(simulatedSigma[i] / predictedSigma[i] - 1.0));
    return worst;
}

// Each seed feeds two separate tallies: the run's own refinement, for multi-file cases only, and
// the refinement of all grid samples, on which the comparison with the prediction rests.
Agreement StudyPlan(const PlanCase& c, int firstSeed, int seeds, const std::string& folder) {
    Agreement a;
    a.name = c.name;
    a.prediction = c.basic ? PredictBasic(c.basicPlan) : PredictMultiFile(c.multiPlan);
    std::filesystem::create_directories(folder);
    std::vector<std::vector<double>> errors, stated, runErrors, runStated;
    int runAxes = 0, runCovered = 0;
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        const Calibration run = Simulate(c, seed, folder);
        ++a.runs;
        if (run.refined && !c.basic) {
            runErrors.push_back(run.error);
            std::vector<double> sigma;
            const int q = run.estimate.parameter_count;
            for (int i = 0; i < q; ++i) {
                // Entry i·q + i is the diagonal of the row-major q×q covariance; with q = 6,
                // parameter 2 is entry 14.
                sigma.push_back(std::sqrt(run.estimate.covariance[static_cast<std::size_t>(i * q + i)]));
                ++runAxes;
                // Coverage is counted for each parameter by itself, not for a whole calibration,
                // so one calibration with six parameters adds six trials and up to six hits.
                runCovered += std::fabs(run.error[static_cast<std::size_t>(i)]) <= run.estimate.coverage_factor * sigma.back();
            }
            runStated.push_back(sigma);
        }
        // This comes after the run's tally, so a seed where only the run's refinement succeeded
        // still counts there. It also counts in runs but not in refined.
        if (!run.refinedAll) continue;
        ++a.refined;
        errors.push_back(run.errorAll);
        std::vector<double> sigma;
        const int q = run.estimateAll.parameter_count;
        for (int i = 0; i < q; ++i) sigma.push_back(std::sqrt(run.estimateAll.covariance[static_cast<std::size_t>(i * q + i)]));
        stated.push_back(sigma);
    }
    a.runAxesCovered = runAxes > 0 ? static_cast<double>(runCovered) / runAxes : 0.0;
    const int p = a.prediction.parameter_count;
    // A standard deviation needs two errors, and a prediction without parameters has nothing to
    // compare. The sigma lists then stay empty, and the table row shows no parameters.
    if (errors.size() < 2 || p == 0) return a;
    for (int i = 0; i < p; ++i) {
        // The last three parameters are translations in millimetres; those before them are
        // rotations in radians, shown in degrees. With p = 4 only index 0 is converted, with p = 6
        // indices 0 to 2.
        const double scale = i < p - 3 ? kDegreesPerRadian : 1.0;
        std::vector<double> values;
        for (const auto& e : errors) values.push_back(e[static_cast<std::size_t>(i)]);
        a.simulatedSigma.push_back(Sigma(values) * scale);
        std::vector<double> runValues;
        for (const auto& e : runErrors) runValues.push_back(e[static_cast<std::size_t>(i)]);
        // The condition has the same outcome for every i, so runSigma and runStatedSigma are
        // either empty or hold p values each, which the table relies on.
        if (!c.basic && runValues.size() > 1) {
            a.runSigma.push_back(Sigma(runValues) * scale);
            std::vector<double> runOwn;
            for (const auto& s : runStated) runOwn.push_back(s[static_cast<std::size_t>(i)]);
            std::nth_element(runOwn.begin(), runOwn.begin() + static_cast<long>(runOwn.size() / 2), runOwn.end());
            a.runStatedSigma.push_back(runOwn[runOwn.size() / 2] * scale);
        }
        a.predictedSigma.push_back(std::sqrt(a.prediction.covariance[static_cast<std::size_t>(i * p + i)]) * scale);
        std::vector<double> own;
        for (const auto& s : stated) own.push_back(s[static_cast<std::size_t>(i)]);
        // Partial sorting is enough to put the median in its place. For an even count this is the
        // upper of the two middle values: with 10 values, index 5, the sixth smallest.
        std::nth_element(own.begin(), own.begin() + static_cast<long>(own.size() / 2), own.end());
        a.statedSigma.push_back(own[own.size() / 2] * scale);
    }
    std::vector<double> mean(static_cast<std::size_t>(p), 0.0);
    for (const auto& e : errors) {
        for (int i = 0; i < p; ++i) mean[static_cast<std::size_t>(i)] += e[static_cast<std::size_t>(i)] / static_cast<double>(errors.size());
    }
    // Built from the unscaled errors, in the same units and row-major layout as the prediction's
    // covariance, so it can be passed to WorstUnder. Its diagonal holds the squares of the
    // simulated sigmas before their conversion to degrees.
    a.simulatedCovariance.assign(static_cast<std::size_t>(p * p), 0.0);
    for (const auto& e : errors) {
        for (int r = 0; r < p; ++r) {
            for (int k = 0; k < p; ++k)
                a.simulatedCovariance[static_cast<std::size_t>(r * p + k)] +=
                    (e[static_cast<std::size_t>(r)] - mean[static_cast<std::size_t>(r)]) *
                    (e[static_cast<std::size_t>(k)] - mean[static_cast<std::size_t>(k)]) / static_cast<double>(errors.size() - 1);
        }
    }
    return a;
}

std::string AgreementTable(const std::vector<Agreement>& rows) {
    std::string table = "| Plan | Runs refined | Condition | Parameter: predicted σ / simulated σ (ratio) | Worst |ratio − 1| | "
                        "The run's refinement: per axis within k·σ |\n"
                        "|---|---|---|---|---|---|\n";
    for (const Agreement& a : rows) {
        std::string cells;
        for (std::size_t i = 0; i < a.predictedSigma.size(); ++i) {
            cells += Format("%s%s %.3g / %.3g (%.2f; stated %.3g)", i ? "; " : "", a.prediction.parameters[i].c_str(),
                            a.predictedSigma[i], a.simulatedSigma[i], a.simulatedSigma[i] / a.predictedSigma[i],
                            a.statedSigma[i]);
            // Basic cases have no runSigma, so this part is left out for them, and the last column
            // gets a dash.
            if (i < a.runSigma.size()) cells += Format("; the run's %.3g (stated %.3g)", a.runSigma[i], a.runStatedSigma[i]);
        }
        const std::string covered = a.runSigma.empty() ? std::string("—") : Format("%.1f %%", 100.0 * a.runAxesCovered);
        table += Format("| %s | %d of %d | %.3g | %s | %.1f %% | %s |\n", a.name.c_str(), a.refined, a.runs,
                        a.prediction.condition_number, cells.c_str(), 100.0 * a.WorstRatioError(), covered.c_str());
    }
    return table;
}

namespace {

// B moved by `sigmas` × the stated standard uncertainty of the difference A − B in one component.
CalibrationEstimate MovedBy(const CalibrationEstimate& a, const CalibrationEstimate& b, int component, double sigmas) {
    const int p = a.parameter_count;
    const auto d = static_cast<std::size_t>(component * p + component);
    // The two calibrations are independent, so their variances add: sigmas of 0.003 and 0.004 give
    // 0.005, and an offset of 3 sigmas is 0.015. Both estimates must have the same parameter count
    // for d to mean the same entry.
    const double offset = sigmas * std::sqrt(a.covariance[d] + b.covariance[d]);
    CalibrationEstimate moved = b;
    if (component >= p - 3) {
        // Translations sit in the fourth column: with p = 6, component 4 is the second translation
        // and goes to element 4·1 + 3 = 7.
        moved.matrix[static_cast<std::size_t>(4 * (component - (p - 3)) + 3)] += offset;
        return moved;
    }
    // With four parameters the only rotation is about Z, although its component index is 0.
    const int axis = p == 4 ? 2 : component;
    const double rv[3] = {axis == 0 ? offset : 0.0, axis == 1 ? offset : 0.0, axis == 2 ? offset : 0.0};
    const Mat3 turn = FromRotationVector(rv);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            double sum = 0.0;
            // The small turn multiplies from the left, the side on which Errors measures rotation
            // differences. Reading from b while writing to moved keeps changed elements out of
            // later sums. The translation and the covariance stay as they were.
            for (int j = 0; j < 3; ++j) sum += turn.m[static_cast<std::size_t>(3 * r + j)] * b.matrix[static_cast<std::size_t>(4 * j + k)];
            moved.matrix[static_cast<std::size_t>(4 * r + k)] = sum;
        }
    }
    return moved;
}

}  // namespace

CompareFigures StudyCompare(const PlanCase& c, int firstSeed, int pairs, double offsetSigmas, const std::string& folder) {
    CompareFigures figures;
    figures.name = c.name;
    figures.offsetSigmas = offsetSigmas;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < pairs; ++i) {
        // Pair i takes seeds firstSeed + 2i and the one after it, so starting at 1 gives (1, 2),
        // (3, 4) and so on. No seed is used twice within a study.
        const Calibration first = Simulate(c, firstSeed + 2 * i, folder);
        const Calibration second = Simulate(c, firstSeed + 2 * i + 1, folder);
        // The run's refinements, and (multi-file) those of every grid sample.
        for (int all = 0; all < (c.basic ? 1 : 2); ++all) {
            // A pair counts only if both of its refinements succeeded, so the rates are shares of
            // usable pairs, which can be fewer than pairs.
            if (!(all ? first.refinedAll && second.refinedAll : first.refined && second.refined)) continue;
            const CalibrationEstimate& a = all ? first.estimateAll : first.estimate;
            const CalibrationEstimate& b = all ? second.estimateAll : second.estimate;
            // The offset moves through the parameters in turn; with six of them, pair 7 tests
            // component 1.
            const int component = i % a.parameter_count;
            // Both calibrations come from the same case and truth, so an inconsistent verdict here
            // is a false alarm.
            const bool alarm = !CompareCalibrations(a, b).consistent;
            // The offset is added to the pair's own random difference, which can enlarge or partly
            // cancel it, so even a large offset is not flagged in every pair.
            const bool caught = !CompareCalibrations(a, MovedBy(a, b, component, offsetSigmas)).consistent;
            const bool caughtLarge = !CompareCalibrations(a, MovedBy(a, b, component, figures.largeOffsetSigmas)).consistent;
            (all ? figures.pairsAll : figures.pairs) += 1;
            (all ? figures.falseAlarmsAll : figures.falseAlarms) += alarm ? 1 : 0;
            (all ? figures.detectedAll : figures.detected) += caught ? 1 : 0;
            (all ? figures.detectedLargeAll : figures.detectedLarge) += caughtLarge ? 1 : 0;
        }
    }
    return figures;
}

// The 3 σ and 4.2 σ in the heading are fixed text, so the rows should come from StudyCompare calls
// with those offsets.
std::string CompareTable(const std::vector<CompareFigures>& rows) {
    std::string table = "| Plan | Refinement | Pairs | False alarms at 5 % | 3 σ offset flagged | 4.2 σ offset flagged |\n"
                        "|---|---|---|---|---|---|\n";
    for (const CompareFigures& f : rows) {
        // At least 1, so a case with no usable pairs prints 0 % instead of dividing by zero; the
        // Pairs column shows that nothing was tested.
        const double n = std::max(1, f.pairs);
        table += Format("| %s | %s | %d | %.1f %% | %.1f %% | %.1f %% |\n", f.name.c_str(),
                        "the run's", f.pairs, 100.0 * f.falseAlarms / n,
                        100.0 * f.detected / n, 100.0 * f.detectedLarge / n);
        // Basic cases never fill the second set of counts, so they get one row; the check also
        // keeps the divisor above zero.
        if (f.pairsAll > 0) {
            const double m = f.pairsAll;
            table += Format("| %s | all grid samples (second intake) | %d | %.1f %% | %.1f %% | %.1f %% |\n", f.name.c_str(), f.pairsAll,
                            100.0 * f.falseAlarmsAll / m, 100.0 * f.detectedAll / m, 100.0 * f.detectedLargeAll / m);
        }
    }
    return table;
}

// The covariance must have the prediction's parameter order, size and units, as
// simulatedCovariance does. The work is done on a copy, so the caller's prediction is unchanged.
double WorstUnder(const Prediction& prediction, const std::vector<double>& covariance) {
    Prediction copy = prediction;
    copy.covariance = covariance;
    // The flag belongs to the covariance that was just replaced, so it is cleared along with it.
    copy.degenerate = false;
    return uncertainty::WorstDisplacement(copy);
}

}  // namespace gyracal::study
