// Whole basic runs on generated data, checked against the method recomputed here independently.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "basic/basic_driver.h"
#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "basic/GyraCalibration.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace {

using gyracal::simulation::BasicSimulation;
using gyracal::simulation::BasicSimulationOptions;
using gyracal::simulation::CurrentMatrixChoice;
using gyracal::testing::FileExists;
using gyracal::testing::ScratchDirectory;

// π/2 cut to seven decimals, about 2.7e-8 below the true value. The angle statistics are compared
// to 1e-13, so a more exact constant here would break the agreement with the run.
constexpr double kHalfPi7 = 1.5707963;
constexpr double kRadius = 19.05;
// Selects the current-matrix file by name; for 3 that is 3-Trova.txt, the name the pipe test below
// puts a link at.
constexpr int kCurrentNumber = 3;
// Named with its folder, so that the reports stay in the scratch directory on every system (those of
// a name without a folder go to the root of the current drive on Windows).
constexpr const char* kInput = "./basic_input.txt";

struct V {
    double x, y, z;
};
V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged, which avoids 0/0 and keeps NaN out of the sums.
V Unit(V a) {
    const double l = std::sqrt(Dot(a, a));
    return l == 0 ? a : V{a.x / l, a.y / l, a.z / l};
}
// The matrix is row-major and its last row is taken to be 0 0 0 1, so no division by a fourth
// coordinate follows.
V Point(const double* m, V p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}
// Leaves out the translation in elements 3, 7 and 11: moving a line shifts its points but not its
// direction.
V Direction(const double* m, V d) {
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
            m[8] * d.x + m[9] * d.y + m[10] * d.z};
}

// One sample. The start, direction and end move with a matrix under test; the plane point and
// normal stay fixed as the target they are compared with.
struct Line {
    V start, direction, end, planePoint, normal;
};

// What a basic run should give, worked out from the samples without the library.
struct Reference {
    // The samples as read, with unit directions and normals and no matrix applied. Each later
    // stage starts from these.
    std::vector<Line> read;
    bool endPoints = false;
    double angleRaw = 0, startRaw = 0, endRaw = 0;
    double angleCurrent = 0, startCurrent = 0, endCurrent = 0;
    // The second value comes from the final cost of the angle search, not from measuring the
    // rotated lines again.
    double angle = 0, angleRotated = 0;
    double startRotated = 0, endRotated = 0, startFinal = 0, endFinal = 0;
    int kept = 0;
    double matrix[16] = {};
};

// For unit vectors the dot product is the cosine between line and normal, so π/2 minus its arc
// cosine is the line's angle to the plane. A perfect fit gives about −2.7e-8, not 0, because of
// the shortened constant. The sum begins at the second sample while the divisor is the full count;
// the 1e-13 comparison depends on both.
double AngleRms(const std::vector<Line>& lines) {
    double sum = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) sum += std::pow(Dot(lines[i].normal, lines[i].direction), 2);
    return kHalfPi7 - std::acos(std::sqrt(sum / lines.size()));
}

// RMS distance to the plane over the kept samples, measured along the normal; squaring drops the
// side. Without end points the second result is exactly 0. At least one sample has to be kept, or
// both results are 0/0.
void DistanceRms(const std::vector<Line>& lines, const std::vector<bool>& keep, bool endPoints, double& start,
                 double& end) {
    double s = 0, e = 0;
    int n = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!keep[i]) continue;
        s += std::pow(Dot(Sub(lines[i].planePoint, lines[i].start), lines[i].normal), 2);
        if (endPoints) e += std::pow(Dot(Sub(lines[i].planePoint, lines[i].end), lines[i].normal), 2);
        ++n;
    }
    start = std::sqrt(s / n);
    end = std::sqrt(e / n);
}

// Works on its own copy, so the lines passed in keep their values and can be moved again by
// another matrix.
std::vector<Line> Moved(std::vector<Line> lines, const double* m) {
    for (Line& l : lines) {
        l.start = Point(m, l.start);
        l.end = Point(m, l.end);
        l.direction = Direction(m, l.direction);
    }
    return lines;
}

// Newton iteration on the angle with the squared second derivative as curvature; stops below a
// cost of 0.001, a step of 1e-8 or after 101 evaluations.
void IterateAngle(const std::vector<Line>& lines, double& angle, double& cost) {
    // The search starts at no rotation, so the direction of the samples as read is its first
    // evaluation.
    double a = 0;
    for (int k = 1;; ++k) {
        double g2sum = 0, slope = 0, curvature = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const V d = lines[i].direction;
            const V n = lines[i].normal;
            // The direction turned about Z by the trial angle. Its Z part does not change, and the
            // derivatives of this pair are simply (−w, u).
            const double u = d.x * std::cos(a) - d.y * std::sin(a);
            const double w = d.x * std::sin(a) + d.y * std::cos(a);
            // The cosine between the turned line and the normal, zero when the line lies in the
            // plane; the two values after it are its first and second derivatives by the angle.
            const double g = u * n.x + w * n.y + d.z * n.z;
            const double g1 = u * n.y - w * n.x;
            const double g2 = -u * n.x - w * n.y;
            g2sum += g * g;
            slope += 2 * g * g1;
            // A sum of squares, so it is never negative and the step goes against the slope.
            curvature += 2 * g2 * g2 + 2 * g1 * g1;
        }
        // The substitute avoids 0/0. If each direction lies along Z, u and w are 0, the slope is 0
        // too, and the zero step ends the search at once.
        const double step = -slope / (curvature == 0 ? 1e-6 : curvature);
        // Tested before the step is applied, so the angle returned is the one its cost was
        // computed for and the last step is dropped. Adding it first would pair the angle with a
        // stale cost.
        if (std::fabs(step) < 1e-8 || g2sum < 0.001 || k > 100) {
            angle = a;
            cost = g2sum;
            return;
        }
        a += step;
    }
}

// Least squares of n·t = (q − p)·n + r over the kept samples (start rows, then end rows), by
// Cramer's rule on the normal equations.
void Translation(const std::vector<Line>& lines, const std::vector<bool>& keep, bool endPoints, double* t) {
    double N[3][3] = {}, b[3] = {};
    // The end points add a second set of rows to the same three unknowns, so both ends of a line
    // weigh equally in the solution.
    for (int pass = 0; pass < (endPoints ? 2 : 1); ++pass) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!keep[i]) continue;
            const V n = lines[i].normal;
            // Asks for the point to end up one radius from the plane on the side the normal points
            // to. If (q − p)·n is −18.9, the right side is 0.15; moving 0.15 along the normal
            // makes it −19.05.
            const double rhs = Dot(Sub(lines[i].planePoint, pass == 0 ? lines[i].start : lines[i].end), n) + kRadius;
            const double row[3] = {n.x, n.y, n.z};
            for (int r = 0; r < 3; ++r) {
                b[r] += row[r] * rhs;
                // Builds the sum of n·nᵀ. It can be inverted only if the kept normals span three
                // directions; with parallel planes its determinant is 0.
                for (int c = 0; c < 3; ++c) N[r][c] += row[r] * row[c];
            }
        }
    }
    const auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    for (int col = 0; col < 3; ++col) {
        double M[3][3];
        for (int r = 0; r < 3; ++r) {
            // Cramer's rule: the unknown numbered col is the determinant with that column replaced
            // by the right side, divided by the determinant of the unchanged matrix.
            for (int c = 0; c < 3; ++c) M[r][c] = c == col ? b[r] : N[r][c];
        }
        t[col] = det(M) / det(N);
    }
}

Reference Recompute(const BasicSimulation& sim) {
    Reference ref;
    ref.endPoints = sim.endPoints;
    // A run uses at most the first 3000 samples, so the scenario with 3100 has to ignore the last
    // hundred here as well.
    const std::size_t count = std::min<std::size_t>(sim.samples.size(), 3000);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& s = sim.samples[i];
        Line l;
        l.start = {s.startPoint.x, s.startPoint.y, s.startPoint.z};
        l.direction = Unit({s.direction.x, s.direction.y, s.direction.z});
        l.end = sim.endPoints ? V{s.endPoint.x, s.endPoint.y, s.endPoint.z} : V{0, 0, 0};
        l.planePoint = {s.planePoint.x, s.planePoint.y, s.planePoint.z};
        l.normal = Unit({s.planeNormal.x, s.planeNormal.y, s.planeNormal.z});
        ref.read.push_back(l);
    }
    const std::vector<bool> all(count, true);

    ref.angleRaw = AngleRms(ref.read);
    DistanceRms(ref.read, all, ref.endPoints, ref.startRaw, ref.endRaw);

    double current[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (sim.hasCurrentMatrix) {
        // Rounding to single precision is part of the expected result: its relative error of up to
        // about 6e-8 would show in the current matrix's statistics, which are compared to 1e-13
        // and 1e-10.
        for (int k = 0; k < 16; ++k) current[k] = static_cast<float>(sim.currentMatrix[k]);
    }
    // The current matrix is measured over all samples that were read, before the filter below
    // drops some.
    const std::vector<Line> underCurrent = Moved(ref.read, current);
    ref.angleCurrent = AngleRms(underCurrent);
    DistanceRms(underCurrent, all, ref.endPoints, ref.startCurrent, ref.endCurrent);

    double cost = 0;
    IterateAngle(ref.read, ref.angle, cost);
    // Takes the absolute value, unlike AngleRms, so a near-perfect fit does not come out slightly
    // negative here.
    ref.angleRotated = std::fabs(kHalfPi7 - std::acos(std::sqrt(cost / count)));
    double m[16] = {std::cos(ref.angle), -std::sin(ref.angle), 0, 0, std::sin(ref.angle), std::cos(ref.angle), 0, 0,
                    0, 0, 1, 0, 0, 0, 0, 1};
    // The translation in m is still zero at this point. The distances after rotation, the filter
    // and the least squares all need the lines in this state, so it must come before elements 3, 7
    // and 11 are set.
    const std::vector<Line> rotated = Moved(ref.read, m);
    DistanceRms(rotated, all, ref.endPoints, ref.startRotated, ref.endRotated);

    std::vector<bool> keep(count, true);
    for (std::size_t i = 0; i < count; ++i) {
        const double ds = std::fabs(Dot(Sub(rotated[i].planePoint, rotated[i].start), rotated[i].normal));
        const double de = std::fabs(Dot(Sub(rotated[i].planePoint, rotated[i].end), rotated[i].normal));
        // Drops a sample whose deviation from the radius is more than twice that of the RMS. With
        // an RMS of 18.9 the bound is 0.30: a distance of 18.7 is 0.35 off and goes, 18.8 stays.
        // The end distance counts only with end points, and either end can drop the sample.
        keep[i] = !(2.0 * std::fabs(ref.startRotated - kRadius) < std::fabs(ds - kRadius)) &&
                  !(ref.endPoints && 2.0 * std::fabs(ref.endRotated - kRadius) < std::fabs(de - kRadius));
    }
    ref.kept = static_cast<int>(std::count(keep.begin(), keep.end(), true));
    double t[3];
    Translation(rotated, keep, ref.endPoints, t);
    m[3] = t[0];
    m[7] = t[1];
    m[11] = t[2];
    std::copy(m, m + 16, ref.matrix);
    // Moves the samples as read by the complete matrix. Using the rotated lines would apply the
    // rotation twice. Only the kept samples enter the final distances.
    DistanceRms(Moved(ref.read, m), keep, ref.endPoints, ref.startFinal, ref.endFinal);
    return ref;
}

// Writes into the working directory, so callers create their ScratchDirectory first. The check is
// an EXPECT because the fatal ASSERT form cannot be used in a function that returns a value.
BasicSimulation Generate(const BasicSimulationOptions& options) {
    const BasicSimulation sim = gyracal::simulation::SimulateBasicCalibration(options);
    EXPECT_TRUE(gyracal::simulation::WriteBasicSimulationFiles(
        sim, kInput, gyracal::simulation::CurrentMatrixFileNameFor(kCurrentNumber)));
    return sim;
}

bool RunCalibration(double* result) {
    // A writable array, since the entry point takes a non-const char pointer.
    char path[] = "./basic_input.txt";
    // The run's console output is captured and thrown away. The capture must be closed again
    // before returning, as a second one cannot be opened while it is active.
    testing::internal::CaptureStdout();
    const bool ok = fnGyraCalibration(path, kCurrentNumber, result);
    testing::internal::GetCapturedStdout();
    return ok;
}

struct Scenario {
    const char* name;
    BasicSimulationOptions options;
    TROVA_CALIB_RESULT code;
    // Marks the cases where the caller gets a zero translation although the computed one is kept
    // in the object.
    bool translationLimited;
};

BasicSimulationOptions Options(int samples, bool endPoints, double pointNoise = 0, double directionNoise = 0,
                               double outliers = 0) {
    BasicSimulationOptions o;
    o.sampleCount = samples;
    o.endPoints = endPoints;
    o.pointNoiseMm = pointNoise;
    o.directionNoise = directionNoise;
    o.outlierFraction = outliers;
    return o;
}

TEST(BasicRun, GivesWhatTheMethodGivesForGeneratedData) {
    std::vector<Scenario> scenarios = {
        {"noise-free with end points", Options(1000, true), TROVA_CALIB_NEW_MATRIX_OK, false},
        {"noise-free without end points", Options(1000, false), TROVA_CALIB_NEW_MATRIX_OK, false},
        {"noisy with outliers and end points", Options(3000, true, 0.02, 2e-4, 0.05), TROVA_CALIB_NEW_MATRIX_OK,
         false},
        {"noisy without end points", Options(1500, false, 0.01, 1e-4, 0.03), TROVA_CALIB_NEW_MATRIX_OK, false},
        {"more samples than a run reads", Options(3100, true, 0.01, 1e-4), TROVA_CALIB_NEW_MATRIX_OK, false},
    };
    Scenario good{"a good current matrix is kept", Options(1000, true), TROVA_CALIB_CURRENT_MATRIX_OK, false};
    // With the true matrix as the current one, the new matrix, whose search stops short of the
    // truth, does not beat it.
    good.options.currentMatrix = CurrentMatrixChoice::Truth;
    scenarios.push_back(good);
    Scenario identity{"an identity current matrix", Options(800, true), TROVA_CALIB_NEW_MATRIX_OK, false};
    identity.options.currentMatrix = CurrentMatrixChoice::Identity;
    identity.options.seed = 9;
    scenarios.push_back(identity);
    Scenario far{"a translation beyond 1 mm", Options(1000, true), TROVA_CALIB_NEW_MATRIX_OK, true};
    far.options.translation[0] = 0.2;
    far.options.translation[1] = -0.1;
    // Only this component is over 1 mm, yet the 0.2 and −0.1 are expected to be cleared with it.
    far.options.translation[2] = 1.3;
    scenarios.push_back(far);

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A new directory for each scenario, so no current-matrix file or report from the previous
        // one is found.
        ScratchDirectory scratch;
        const BasicSimulation sim = Generate(scenario.options);
        const Reference ref = Recompute(sim);

        double result[16];
        // A recognisable value set beforehand; finding it unchanged afterwards shows the run did
        // not write to it.
        gyracal::SetRunProgress(0.5f);
        const bool rotationOk = RunCalibration(result);
        EXPECT_TRUE(rotationOk);
        EXPECT_EQ(gyracal::GetRunProgress(), 0.5f);  // a basic run reports no progress
        EXPECT_EQ(fnGyraCalibResult(), scenario.code);
        for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(result[k], ref.matrix[k], 1e-15) << k;
        // The bottom row involves no arithmetic, so it must match exactly.
        for (int k : {12, 13, 14, 15}) EXPECT_EQ(result[k], ref.matrix[k]) << k;
        for (int k : {3, 7, 11}) EXPECT_NEAR(result[k], scenario.translationLimited ? 0.0 : ref.matrix[k], 1e-9) << k;
        if (scenario.translationLimited) {
            // The tolerance above would accept a tiny remainder; a cleared translation has to be
            // exactly zero.
            for (int k : {3, 7, 11}) EXPECT_EQ(result[k], 0.0) << k;
        }
        EXPECT_TRUE(FileExists("TrovaInfiledCalibration_Report_Basic.txt"));
        EXPECT_TRUE(FileExists("GyraCalibration_Summery.txt"));

        // The same run on an object of our own, to see every statistic.
        testing::internal::CaptureStdout();
        // Constructed with the radius the reference uses and the same number and input, so that it
        // repeats the run through the public entry point.
        auto c = std::make_unique<GyraCalibration>(kCurrentNumber, kRadius, 1.0, kInput);
        double again[16];
        const bool ok = gyracal::RunBasicCalibration(*c, again);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, rotationOk);
        // Bit for bit the same: the second run must not be influenced by the state or the files
        // the first one left.
        EXPECT_TRUE(std::equal(again, again + 16, result));
        EXPECT_EQ(c->sampleCount, static_cast<int>(ref.read.size()));
        EXPECT_EQ(c->validCount, ref.kept);
        EXPECT_NEAR(c->rotationAngle, ref.angle, 1e-12);
        EXPECT_NEAR(c->angleRmsRaw, ref.angleRaw, 1e-13);
        EXPECT_NEAR(c->angleRmsRotated, ref.angleRotated, 1e-13);
        EXPECT_NEAR(c->currentAngleRms, ref.angleCurrent, 1e-13);
        EXPECT_NEAR(c->startDistanceRmsRaw, ref.startRaw, 1e-10);
        EXPECT_NEAR(c->endDistanceRmsRaw, ref.endRaw, 1e-10);
        EXPECT_NEAR(c->currentStartDistanceRms, ref.startCurrent, 1e-10);
        EXPECT_NEAR(c->currentEndDistanceRms, ref.endCurrent, 1e-10);
        EXPECT_NEAR(c->startDistanceRmsRotated, ref.startRotated, 1e-10);
        EXPECT_NEAR(c->endDistanceRmsRotated, ref.endRotated, 1e-10);
        EXPECT_NEAR(c->startDistanceRmsFinal, ref.startFinal, 1e-10);
        EXPECT_NEAR(c->endDistanceRmsFinal, ref.endFinal, 1e-10);
        // Holds for the limited scenario too, because the 1 mm limit changes only the copy given
        // to the caller, not the object.
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(c->resultTransform[k], ref.matrix[k], 1e-9) << k;
        EXPECT_TRUE(c->rotationSuccess);
        EXPECT_TRUE(c->translationSuccess);
        if (!scenario.options.endPoints) {
            EXPECT_EQ(c->endDistanceRmsFinal, 0.0);
        }
        // The method's own limit: near the truth, not at it. Its search stops once the summed cost
        // is below a fixed value, which on these data leaves the angle up to about 2 mrad short
        // (2.1 mrad for the noise-free thousand samples of seed 1).
        EXPECT_NEAR(c->rotationAngle, scenario.options.angleZ, 2.5e-3);
        EXPECT_EQ(gyracal::GetBasicRunStage(), 100);
    }
}

// The files the stopped runs below are checked against: none of them may exist when a run ends
// before its results.
std::vector<std::string> RunOutputs() {
    return {"Gyra_Calibrated_Data.txt", "GyraCalibration_Error_Output.txt", "TrovaInfiledCalibration_Report_Basic.txt",
            "GyraCalibration_Summery.txt"};
}

TEST(BasicRun, TooFewSamplesStopWithNoDataAndTouchNothing) {
    // No samples at all and one fewer than the ten a run needs. The second half of the test shows
    // that ten are accepted.
    for (int samples : {0, 9}) {
        SCOPED_TRACE(samples);
        ScratchDirectory scratch;
        Generate(Options(samples, true));
        double result[16];
        // A value no calibration matrix would hold, so that any write to the caller's array is
        // noticed.
        std::fill(result, result + 16, 42.0);
        EXPECT_FALSE(RunCalibration(result));
        EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NO_DATA);
        EXPECT_EQ(gyracal::GetBasicRunStage(), 100);
        for (double v : result) EXPECT_EQ(v, 42.0);
        for (const std::string& file : RunOutputs()) EXPECT_FALSE(FileExists(file)) << file;
    }
    ScratchDirectory scratch;
    Generate(Options(10, true));
    double result[16] = {};
    RunCalibration(result);
    // Leaves the grade itself open; with so few samples only the fact that the run went ahead is
    // being tested.
    EXPECT_NE(fnGyraCalibResult(), TROVA_CALIB_NO_DATA);
}

TEST(BasicRun, MissingInputFileStopsWithNoData) {
    ScratchDirectory scratch;
    double result[16] = {};
    char path[] = "nothing-here.txt";
    EXPECT_FALSE(fnGyraCalibration(path, kCurrentNumber, result));
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NO_DATA);
}

// A null path is replaced by the fixed name GyraCalibrationInput.txt in the working directory, so
// the generated file has to carry that name.
TEST(BasicRun, NullPathReadsTheDefaultInputFile) {
    ScratchDirectory scratch;
    const BasicSimulation sim = gyracal::simulation::SimulateBasicCalibration(Options(500, true));
    ASSERT_TRUE(gyracal::simulation::WriteMeasurementInputFile("GyraCalibrationInput.txt", sim));
    double result[16] = {};
    testing::internal::CaptureStdout();
    fnGyraCalibration(nullptr, kCurrentNumber, result);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(fnGyraCalibResult(), TROVA_CALIB_NO_DATA);
    // The array starts as zeros, so a non-zero first element shows that a matrix was handed out.
    EXPECT_NE(result[0], 0.0);
}

// Needs the real calibrated-data writer: the file name taken by a directory cannot be opened.
TEST(BasicRun, UnwritableCalibratedDataFileGivesNoSolution) {
    ScratchDirectory scratch;
    Generate(Options(500, true));
    // The run gets through its calculation before it meets this, so the test also fixes the order:
    // the calibrated data comes before the result, the report and the error output.
    ASSERT_TRUE(std::filesystem::create_directory("Gyra_Calibrated_Data.txt"));
    double result[16];
    std::fill(result, result + 16, 42.0);
    EXPECT_FALSE(RunCalibration(result));
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NO_SOLUTION);
    for (double v : result) EXPECT_EQ(v, 42.0);
    EXPECT_FALSE(FileExists("TrovaInfiledCalibration_Report_Basic.txt"));
    EXPECT_FALSE(FileExists("GyraCalibration_Error_Output.txt"));
}

TEST(BasicRun, FilterThatEmptiesTheSetGivesNoSolution) {
    ScratchDirectory scratch;
    // Every normal nearly along Z and a translation mostly sideways: the deviations take both
    // signs evenly, the RMS sits at the radius, and the filter keeps nothing.
    BasicSimulationOptions o = Options(11, false);
    // Two planes without tilt, and no noise, rotation or translation, so that the only deviations
    // are the ones added to the start points below.
    o.planeCount = 2;
    o.minTiltDegrees = 0.0;
    o.maxTiltDegrees = 0.0;
    o.angleZ = 0.0;
    o.translation[0] = 0.0;
    o.translation[1] = 0.0;
    o.translation[2] = 0.0;
    const BasicSimulation base = gyracal::simulation::SimulateBasicCalibration(o);
    BasicSimulation sim = base;
    // Six samples go up by 1 mm and five down. Six distances of 20.05 and five of 18.05 give an
    // RMS of about 19.17, 0.12 off the radius; twice that is below 1, so the filter drops each
    // sample.
    for (std::size_t i = 0; i < sim.samples.size(); ++i) sim.samples[i].startPoint.z += (i % 2 == 0) ? 1.0 : -1.0;
    ASSERT_TRUE(gyracal::simulation::WriteMeasurementInputFile(kInput, sim));
    double result[16];
    std::fill(result, result + 16, 42.0);
    EXPECT_FALSE(RunCalibration(result));
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NO_SOLUTION);
    for (double v : result) EXPECT_EQ(v, 42.0);
    // Unlike the unwritable file above, this stop comes before the first output is opened.
    for (const std::string& file : RunOutputs()) EXPECT_FALSE(FileExists(file)) << file;
}

}  // namespace

#ifndef _WIN32  // POSIX paths, pipes and devices
namespace {

// An input path longer than the 2047 characters the object stores: the report and summary go
// beside the input file, never into the folder its first 2047 characters happen to end in.
TEST(BasicRun, APathLongerThanItsFieldKeepsTheReportBesideTheInput) {
    ScratchDirectory scratch;
    std::filesystem::path folder = scratch.path();
    std::vector<std::filesystem::path> folders;
    while (folder.string().size() < 2200) {
        // Each name stays below the usual limit of 255 characters for one path component, and the
        // number makes it differ from its parent's, so the length comes from nesting.
        folder /= std::string(180, 'd') + std::to_string(folders.size());
        folders.push_back(folder);
    }
    std::filesystem::create_directories(folder);
    const std::string input = (folder / kInput).string();
    // Guards the test's own premise: a shorter path would fit the field and prove nothing.
    ASSERT_GT(input.size(), 2047u);
    BasicSimulationOptions options;
    options.sampleCount = 200;
    ASSERT_TRUE(gyracal::simulation::WriteBasicSimulationFiles(gyracal::simulation::SimulateBasicCalibration(options),
                                                               input, ""));
    double result[16];
    testing::internal::CaptureStdout();
    fnGyraCalibration(const_cast<char*>(input.c_str()), kCurrentNumber, result);
    testing::internal::GetCapturedStdout();
    // Fatal on purpose: a run that did not finish has no report to look for.
    ASSERT_EQ(fnGyraCalibResult(), TROVA_CALIB_NEW_MATRIX_OK);
    EXPECT_TRUE(FileExists((folder / "TrovaInfiledCalibration_Report_Basic.txt").string()));
    EXPECT_TRUE(FileExists((folder / "GyraCalibration_Summery.txt").string()));
    // Wherever a cut after 2047 characters fell, the report would land in one of these parent
    // folders, so each of them is checked.
    for (const auto& above : folders) {
        if (above == folder) continue;
        EXPECT_FALSE(FileExists((above / "TrovaInfiledCalibration_Report_Basic.txt").string())) << above.string().size();
    }
}

}  // namespace
#endif

#ifndef _WIN32  // POSIX paths, pipes and devices
namespace {

// A pipe nobody writes to blocks its reader forever and /dev/zero never ends: as an input file or
// a current-matrix file each reads as a missing file, so the run ends at once as it would without.
TEST(BasicRun, DevicesAndPipesReadAsMissingFiles) {
    ScratchDirectory scratch;
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    // The link carries the current-matrix name for number 3, so in the second part the pipe is met
    // as that file while the input is good.
    ASSERT_EQ(::symlink("pipe.txt", "3-Trova.txt"), 0);
    for (const char* input : {"pipe.txt", "/dev/zero"}) {
        double result[16] = {};
        testing::internal::CaptureStdout();
        // There is no time limit here; a run that opened either of them for reading would show
        // itself by not returning.
        EXPECT_FALSE(fnGyraCalibration(const_cast<char*>(input), kCurrentNumber, result)) << input;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NO_DATA) << input;
    }
    // A good input with the pipe as its current matrix: graded against the identity.
    BasicSimulationOptions options;
    options.sampleCount = 200;
    ASSERT_TRUE(gyracal::simulation::WriteBasicSimulationFiles(gyracal::simulation::SimulateBasicCalibration(options),
                                                               kInput, ""));
    double result[16];
    testing::internal::CaptureStdout();
    fnGyraCalibration(const_cast<char*>(kInput), kCurrentNumber, result);
    testing::internal::GetCapturedStdout();
    // The new matrix wins over the identity, the same code as in the run with an identity current
    // matrix above.
    EXPECT_EQ(fnGyraCalibResult(), TROVA_CALIB_NEW_MATRIX_OK);
}

}  // namespace
#endif
