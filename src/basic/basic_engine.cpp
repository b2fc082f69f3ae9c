/*
 * Carries one basic calibration from intake to a self-contained value that outlives the large
 * calibration object. Constructing the object performs the intake, the driver then estimates and
 * grades, and what it leaves in the object and the observer is copied into the run value. Samples
 * and plane normals are analysed from the same object. Warnings are composed last, because they
 * read the fields filled before them. A stop request ends the work early, and the optional
 * callback runs at the very end, while the object still exists.
 */
#include "basic/basic_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include <newmat/newmatap.h>

#include "core/text_format.h"
#include "basic/GyraCalibration.h"
#include "basic/basic_driver.h"
#include "basic/basic_grading.h"
#include "basic/plane_data_file.h"
#include "basic/sample_files.h"
#include "gyracal/readers.h"

namespace gyracal {

namespace {

// Warn when the distance filter removes more than this share of the samples.
constexpr double kRemovedShareWarning = 0.5;
// Warn when the kept planes' normal matrix is worse conditioned than this.
constexpr double kConditionNumberWarning = 100.0;
// A direction within about 8° of an axis is named by the axis.
constexpr double kAxisAlignedCosine = 0.99;
constexpr const char* kStoppedWarning =
    "the run was stopped at the caller's request; no file was written after the stop";

// Why the run stopped: asked to by the host, or a callback of the host raised.
std::string StoppedWarning(const RunObserver& observer) {
    // An empty host error means a plain stop request; otherwise the text the host's callback left
    // is quoted.
    if (observer.hostError().empty()) return kStoppedWarning;
    return "the run was stopped by the host: " + observer.hostError() + "; no file was written after the stop";
}

std::array<double, 3> Array(const JVector& v) { return {v.x, v.y, v.z}; }

Matrix4 MatrixOf(const double* m) {
    Matrix4 out{};
    std::copy(m, m + 16, out.begin());
    return out;
}

BasicStatistics Statistics(double angle, double start, double end) { return BasicStatistics{angle, start, end}; }

void FillSamples(const GyraCalibration& c, BasicRun& run) {
    // Both vectors get the same length, so index i names the same sample as read and as
    // transformed. The clamp keeps the loop inside the fixed arrays whatever the count holds.
    const int n = std::clamp(c.sampleCount, 0, kMaxSamples);
    run.samples.resize(static_cast<std::size_t>(n));
    run.samples_as_read.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        BasicSample& read = run.samples_as_read[static_cast<std::size_t>(i)];
        read.start = Array(c.savedStartPoint[i]);
        read.direction = Array(c.savedLineDirection[i]);
        read.end = Array(c.savedEndPoint[i]);
        read.plane_point = Array(c.savedPlanePoint[i]);
        read.plane_normal = Array(c.savedPlaneNormal[i]);

        // The working arrays carry the last transform applied: the final one after a graded run.
        BasicSampleOutcome& out = run.samples[static_cast<std::size_t>(i)];
        // The normal need not have unit length. The offset keeps that length as a factor and its
        // sign tells the side of the plane; the distance divides the length out. With normal (0,
        // 0, 2) and a plane point 3 above the start point, the offset is 6 and the distance 3. A
        // zero normal gives 0/0, so the distance is NaN.
        const JVector& normal = c.planeNormal[i];
        const double length = normal.GetLength();
        out.valid = c.sampleValid[i];
        out.start_offset = (c.planePoint[i] - c.startPoint[i]).DotProduct(normal);
        out.start_distance = std::fabs(out.start_offset) / length;
        if (c.hasEndPoints) {
            out.end_offset = (c.planePoint[i] - c.endPoint[i]).DotProduct(normal);
            out.end_distance = std::fabs(out.end_offset) / length;
        }
    }
}

// Sums the outer products of the valid samples' normals and takes the eigenvalues. A small
// eigenvalue means that few planes face along its eigenvector, so a translation that way is hardly
// constrained. Ten normals along x, ten along y and none along z give 0, 10, 10: an infinite
// condition number with z as the weakest direction.
void AnalyseNormals(const GyraCalibration& c, BasicRun& run) {
    NEWMAT::SymmetricMatrix normalMatrix(3);
    normalMatrix = 0.0;
    int kept = 0;
    for (int i = 0, n = std::clamp(c.sampleCount, 0, kMaxSamples); i < n; ++i) {
        if (!c.sampleValid[i]) continue;
        const double v[3] = {c.planeNormal[i].x, c.planeNormal[i].y, c.planeNormal[i].z};
        // The matrix is symmetric, so the lower triangle is enough. The library counts rows and
        // columns from 1, hence the + 1.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k <= r; ++k) normalMatrix(r + 1, k + 1) += v[r] * v[k];
        ++kept;
    }
    // Without a valid sample, or with a non-finite sum below, the run keeps the initial
    // eigenvalues and condition number, and the eigenvalue iteration is not given input it cannot
    // work on.
    if (kept == 0) return;
    for (int r = 1; r <= 3; ++r)
        for (int k = 1; k <= r; ++k)
            if (!std::isfinite(normalMatrix(r, k))) return;
    NEWMAT::DiagonalMatrix eigenvalues(3);
    NEWMAT::Matrix eigenvectors(3, 3);
    NEWMAT::Jacobi(normalMatrix, eigenvalues, eigenvectors);
    // Sorts the 1-based column numbers rather than the values, so each eigenvalue stays tied to
    // its eigenvector column; order[0] is then the weakest direction.
    int order[3] = {1, 2, 3};
    std::sort(order, order + 3, [&](int a, int b) { return eigenvalues(a) < eigenvalues(b); });
    for (int i = 0; i < 3; ++i) run.normal_eigenvalues[static_cast<std::size_t>(i)] = eigenvalues(order[i]);
    for (int i = 0; i < 3; ++i) run.weakest_direction[static_cast<std::size_t>(i)] = eigenvectors(i + 1, order[0]);
    // Rounding can push an eigenvalue that should be zero slightly below it. Clamping turns that
    // into infinity rather than a negative ratio, which would pass the warning threshold
    // unnoticed.
    const double smallest = std::max(run.normal_eigenvalues[0], 0.0);
    run.normal_condition_number =
        smallest > 0.0 ? run.normal_eigenvalues[2] / smallest : std::numeric_limits<double>::infinity();
}

// Expects a unit vector, of which at most one component can reach the threshold. The sign is
// ignored because an eigenvector and its opposite describe the same direction: (0.02, -0.995, 0.1)
// gives "y".
std::string DescribeDirection(const std::array<double, 3>& d) {
    static const char* kAxes[3] = {"x", "y", "z"};
    for (std::size_t i = 0; i < 3; ++i)
        if (std::fabs(d[i]) >= kAxisAlignedCosine) return kAxes[i];
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", d[0], d[1], d[2]);
    return text;
}

// What the run's reading of its input files came upon that changed what the run took.
void AddReadingWarnings(BasicRun& run) {
    if (run.input_reading && run.input_reading->stopped_early) {
        const MeasurementFile& input = *run.input_reading;
        // Below the minimum the samples were read but did not lead to a calibration, so the
        // wording does not claim that they were used.
        const bool enough = run.samples_read >= kBasicMinSamples;
        run.warnings.push_back(FormatText("reading stopped at line %lld, column %lld: %s; %s %d sample(s) before it %s",
                                          input.stop_line, input.stop_column, input.stop_reason.c_str(),
                                          enough ? "only the" : "the", run.samples_read,
                                          enough ? "were used" : "were read"));
    }
    if (run.current_matrix_reading) {
        const MatrixFile& matrix = *run.current_matrix_reading;
        if (matrix.count < 16)
            run.warnings.push_back(FormatText("%s holds %d number(s), not 16: the rest of the current matrix is taken "
                                              "from the identity",
                                              matrix.path.c_str(), matrix.count));
        for (const ReadFinding& finding : matrix.findings)
            if (finding.kind == "non-finite")
                run.warnings.push_back(FormatText("%s: %s", matrix.path.c_str(), finding.text.c_str()));
    }
}

// Why a run that got past its intake gave no solution.
void AddStopWarnings(const GyraCalibration& c, BasicRun& run) {
    // The order of the tests follows the order of the run. The counts are -1 until the filter has
    // run, so that case must come first or the later messages would print -1 as a number of
    // samples.
    if (run.result != ResultCode::NoSolution) return;
    if (!run.distance_filter.ran) {
        run.warnings.push_back("the rotation search did not complete: no translation was estimated");
    } else if (c.validAfterFilter == 0) {
        run.warnings.push_back(FormatText("the distance filter would have removed all %d samples: no translation was "
                                      "estimated",
                                      c.validBeforeFilter));
    } else if (std::any_of(run.files_written.begin(), run.files_written.end(), [](const WrittenFile& file) {
                   // The driver writes this file after the estimation has succeeded, so an
                   // incomplete entry shows that the translation was solved. Without such an entry
                   // the two causes cannot be told apart, and the last branch names both.
                   return file.kind == kCalibratedDataFile && !file.complete;
               })) {
        run.warnings.push_back(FormatText("the translation was solved from the %d samples the distance filter kept, but "
                                      "\"%s\" could not be written in full, and the run is graded on it",
                                      c.validAfterFilter, kCalibratedDataFileName));
    } else {
        run.warnings.push_back(FormatText("the distance filter kept %d of %d samples, then the translation could not be "
                                      "solved or \"%s\" could not be written",
                                      c.validAfterFilter, c.validBeforeFilter, kCalibratedDataFileName));
    }
}

}  // namespace

// Works from the run value alone, so the counts, the grade, the condition number and the readings
// must be filled in before the call.
void AddBasicWarnings(BasicRun& run) {
    AddReadingWarnings(run);
    if (!run.current_matrix_read)
        run.warnings.push_back(FormatText("%s could not be opened: the current matrix is the identity",
                                          run.current_matrix_source.c_str()));
    // Only a filter that left samples to solve with: one that removed all is a stop, not a warning.
    const int before = run.samples_valid + run.samples_removed_by_filter;
    // Exactly half does not warn: of 100 samples, 50 removed passes and 51 warns.
    if (run.samples_valid > 0 && run.samples_removed_by_filter > kRemovedShareWarning * before)
        run.warnings.push_back(FormatText("the distance filter removed %d of %d samples (more than half): the distance "
                                      "deviations probably have mixed signs, so the filter band is narrow; the "
                                      "translation rests on the few samples left",
                                      run.samples_removed_by_filter, before));
    // Written as a negated comparison so that a NaN condition number warns as well; exactly 100
    // does not.
    if (run.graded && !(run.normal_condition_number <= kConditionNumberWarning))
        run.warnings.push_back(FormatText("the retained planes' normals do not pin the translation down in all three "
                                      "directions: condition number of the normal matrix %.4g (above %g); weakest "
                                      "direction %s",
                                      run.normal_condition_number, kConditionNumberWarning,
                                      DescribeDirection(run.weakest_direction).c_str()));
    if (run.translation_limited)
        run.warnings.push_back("a translation component exceeds 1 mm: the caller's matrix got the translation "
                               "(0, 0, 0), the reports show the solved one");
}

BasicRun RunBasicCalibrationValue(const BasicIntake& intake, RunObserver& observer,
                                  const std::function<void(GyraCalibration&, BasicRun&)>& afterRun) {
    BasicRun run;
    // Tested before the object is built, because its constructor already reads the input and
    // writes the plane-data file.
    if (observer.StopRequested()) {
        run.stopped = true;
        run.warnings.push_back(StoppedWarning(observer));
        return run;
    }
    // About 900 kB: on the heap, once per run.
    const auto calibration = std::make_unique<GyraCalibration>(intake, observer);
    GyraCalibration& c = *calibration;

    Matrix4 caller;
    // The driver fills this matrix when it grades. NaN marks it as unset until then, and it is
    // copied to the run only for a graded result.
    caller.fill(std::numeric_limits<double>::quiet_NaN());
    run.rotation_success = RunBasicCalibration(c, caller.data());
    run.stopped = observer.stopped();
    // A run stopped after its grading has a result in the observer, but not one the caller may use.
    run.result = run.stopped ? ResultCode::None : static_cast<ResultCode>(observer.result());
    // These are the three codes grading can set. A stopped run was given None above, so graded
    // also implies not stopped.
    run.graded = run.result == ResultCode::NewMatrixOk || run.result == ResultCode::CurrentMatrixOk ||
                 run.result == ResultCode::Failed;
    // Grading may have set the object's flag before the stop was noticed, so it is masked here.
    run.translation_success = c.translationSuccess && !run.stopped;

    run.matrix = MatrixOf(c.resultTransform);
    if (run.graded) {
        run.caller_matrix = caller;
        // The driver drops the answer of its own limiting, so it is repeated on a copy to learn
        // whether it applied. A translation of (0.2, -1.3, 0) sets the flag, while run.matrix
        // keeps -1.3.
        Matrix4 limited = run.matrix;
        run.translation_limited = LimitCallerTranslation(limited.data());
        // Unsigned subtraction stays right when the 32-bit counter wraps once: from 4294967290 to
        // 10 is 16 ms.
        run.elapsed_ms = c.endTicks - c.startTicks;
        run.grade = ExplainBasicGrade(c);
    }
    run.current_matrix = MatrixOf(c.currentTransform);
    run.current_matrix_read = c.currentMatrixRead;
    if (!intake.currentMatrixFile.empty()) {
        run.current_matrix_source = intake.currentMatrixFile;
    } else if (intake.currentMatrix != nullptr) {
        run.current_matrix_source = "the given matrix";
    } else {
        run.current_matrix_source = c.outputs.InFolder(CurrentMatrixFileName(intake.currentMatrixNumber));
    }

    run.rotation_angle = c.rotationAngle;
    run.search_iterations = c.searchEvaluations;
    run.search_cost = c.searchCost;
    run.raw = Statistics(c.angleRmsRaw, c.startDistanceRmsRaw, c.endDistanceRmsRaw);
    run.current = Statistics(c.currentAngleRms, c.currentStartDistanceRms, c.currentEndDistanceRms);
    run.rotated = Statistics(c.angleRmsRotated, c.startDistanceRmsRotated, c.endDistanceRmsRotated);
    // The angle is the rotated one again, since a translation does not change the angle between a
    // line and a plane.
    run.final_ = Statistics(c.angleRmsRotated, c.startDistanceRmsFinal, c.endDistanceRmsFinal);

    run.samples_read = c.sampleCount;
    run.has_end_points = c.hasEndPoints;
    const bool filtered = c.validBeforeFilter >= 0 && c.validAfterFilter >= 0;
    // A filter that would have removed every sample leaves the flags as they were: none is used.
    run.samples_valid = filtered ? c.validAfterFilter : c.validCount;
    // With 120 valid before and 90 after, 30 were removed. If the filter would have removed all
    // 120, this is 120 and samples_valid is 0, which the warnings treat as a stop.
    run.samples_removed_by_filter = filtered ? c.validBeforeFilter - c.validAfterFilter : 0;
    run.distance_filter.ran = filtered;
    if (filtered) {
        run.distance_filter.centre_mm = c.smrRadius * c.radiusScale;
        run.distance_filter.start_half_width_mm = c.filterStartHalfWidth;
        run.distance_filter.end_half_width_mm = c.filterEndHalfWidth;
    }
    // Must come before afterRun, which may move the working samples.
    FillSamples(c, run);
    if (run.graded) AnalyseNormals(c, run);

    if (intake.inputReading && intake.inputReading->readable) run.input_reading = intake.inputReading;
    if (intake.currentMatrixReading && intake.currentMatrixReading->readable)
        run.current_matrix_reading = intake.currentMatrixReading;
    run.plane_data_number = c.outputs.planeDataNumber;
    // Copied before the stop warnings, which search this list for the calibrated-data file.
    run.files_written = c.outputs.written;
    AddBasicWarnings(run);
    AddStopWarnings(c, run);
    if (run.stopped) {
        run.warnings.push_back(StoppedWarning(observer));
        return run;
    }
    // Also called for a run that ended without a grade, so the callback has to look at the result
    // itself; a stopped run has returned above.
    if (afterRun) afterRun(c, run);
    return run;
}

}  // namespace gyracal
