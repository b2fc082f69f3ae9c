/*
 * Holds the basic grading to its limits from two sides: through the calibration object, which is
 * filled, graded and read back together with the run result and stage kept outside it, and through
 * plain figures handed to the decision and its explanation. Tables of cases start from statistics
 * that pass and change what the case is about. Distances are judged by how far they lie from the
 * radius, to either side, so 19.06 and 19.04 count the same at 19.05. The last part steps single
 * figures across their limits by one ulp.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "basic/basic_driver.h"
#include "basic/basic_grading.h"
#include "core/run_status.h"
#include "basic/GyraCalibration.h"
#include "basic/calibration_builder.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::ScratchDirectory;

// Comparisons with NaN are false except for "not equal", so a limit written as "figure ≤ limit"
// fails on it while one written as "figure > limit" does not trigger. The cases below rely on both
// directions.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The statistics the grading compares; radius 19.05.
struct Statistics {
    // The new angle is under the 0.0015 limit and no worse than the raw one, while the current
    // matrix's 0.01 is over it. By default the new matrix therefore wins by a lead of 0.009, far
    // above the margin.
    double angleRaw = 0.01, angleRotated = 0.001, angleCurrent = 0.01;
    // Off the radius by 0.15 raw, 0.25 after the rotation, 0.01 at the end and 0.15 under the
    // current matrix: the final figure is inside the 0.05 limit and closer than the others.
    double startRaw = 18.9, startRotated = 18.8, startFinal = 19.06, startCurrent = 18.9;
    // The same deviations as at the start, but the final one lies below the radius instead of
    // above, so a comparison that forgot the absolute value would show up.
    double endRaw = 18.9, endRotated = 18.8, endFinal = 19.04, endCurrent = 18.9;
    bool endPoints = true;
};

// Writes each statistic the cases vary, so an object reused from case to case carries none of them
// over from the one before. The radius is not touched: the object must already have the 19.05 the
// distances are meant for.
void Fill(GyraCalibration& c, const Statistics& s) {
    c.angleRmsRaw = s.angleRaw;
    c.angleRmsRotated = s.angleRotated;
    c.currentAngleRms = s.angleCurrent;
    c.startDistanceRmsRaw = s.startRaw;
    c.startDistanceRmsRotated = s.startRotated;
    c.startDistanceRmsFinal = s.startFinal;
    c.currentStartDistanceRms = s.startCurrent;
    c.endDistanceRmsRaw = s.endRaw;
    c.endDistanceRmsRotated = s.endRotated;
    c.endDistanceRmsFinal = s.endFinal;
    c.currentEndDistanceRms = s.endCurrent;
    c.hasEndPoints = s.endPoints;
}

// Takes anything callable on a Statistics reference, a lambda or a plain function such as
// GoodCurrent, and applies it to a fresh default set. A case thus names only its departures from
// the defaults.
template <typename Change>
Statistics With(Change change) {
    Statistics s;
    change(s);
    return s;
}

// A current matrix that meets every limit: angle 0.0011, distances 0.005 off the radius (closer
// than the new matrix's 0.01).
void GoodCurrent(Statistics& s) {
    // The lead of the default new angle is 0.0011 − 0.001 = 0.0001, less than the margin of
    // 0.00015. The angle alone then cannot make the new matrix win, and the distances come into
    // play.
    s.angleCurrent = 0.0011;
    s.startCurrent = 19.045;
    s.endCurrent = 19.055;
}

// Several expectations depend on more than one rule, so a change to one limit can move rows named
// after another. Where a good current matrix is wanted, GoodCurrent must run first, because the
// lines after it override its values.
TEST(GradeCalibration, DecidesTheFlagsAndTheResultCode) {
    struct Case {
        const char* name;
        Statistics statistics;
        bool rotation, translation;
        TROVA_CALIB_RESULT code;
    };
    // A failed rotation takes the translation flag down with it even when the distances are fine,
    // which is why no row pairs a false rotation with a true translation.
    const Case cases[] = {
        {"a new matrix beats a bad current one", Statistics{}, true, true, TROVA_CALIB_NEW_MATRIX_OK},
        {"angle exactly at the limit passes", With([](Statistics& s) { s.angleRotated = s.angleRaw = 0.0015; }),
         true, true, TROVA_CALIB_NEW_MATRIX_OK},
        {"angle just above the limit fails", With([](Statistics& s) { s.angleRotated = 0.0015000001; }), false,
         false, TROVA_CALIB_FAILED},
        {"an angle worse than the raw one fails", With([](Statistics& s) { s.angleRaw = 0.0009; }), false, false,
         TROVA_CALIB_FAILED},
        {"a NaN angle fails", With([](Statistics& s) { s.angleRotated = kNan; }), false, false, TROVA_CALIB_FAILED},
        {"a NaN raw angle fails", With([](Statistics& s) { s.angleRaw = kNan; }), false, false, TROVA_CALIB_FAILED},
        {"start distance beyond 0.05 fails the translation", With([](Statistics& s) { s.startFinal = 18.99; }),
         true, false, TROVA_CALIB_FAILED},
        {"start distance worse than after rotation", With([](Statistics& s) { s.startRotated = 19.055; }), true,
         false, TROVA_CALIB_FAILED},
        {"start distance worse than raw", With([](Statistics& s) { s.startRaw = 19.045; }), true, false,
         TROVA_CALIB_FAILED},
        {"a NaN final distance fails the translation", With([](Statistics& s) { s.startFinal = kNan; }), true, false,
         TROVA_CALIB_FAILED},
        {"end distance worse than raw fails with end points", With([](Statistics& s) { s.endRaw = 19.045; }), true,
         false, TROVA_CALIB_FAILED},
        {"end distances are ignored without end points", With([](Statistics& s) {
             // Each of these would fail the translation if it counted: raw is 0.005 off against
             // the final matrix's 0.01, and a NaN final distance passes no limit.
             s.endRaw = 19.045;
             s.endFinal = kNan;
             s.endCurrent = kNan;
             s.endPoints = false;
         }),
         true, true, TROVA_CALIB_NEW_MATRIX_OK},
        {"a good current matrix not beaten stays", With([](Statistics& s) {
             GoodCurrent(s);
             s.angleRotated = 0.0010;  // better, but not by the margin, and the distance is worse
         }),
         true, true, TROVA_CALIB_CURRENT_MATRIX_OK},
        {"beating by more than the margin wins whatever the distances", With([](Statistics& s) {
             GoodCurrent(s);
             // A lead of 0.00116 − 0.0010 = 0.00016 is just above the margin of 0.00015, so the
             // new matrix wins although its distances are 0.01 off and the current one's 0.005.
             s.angleCurrent = 0.00116;
             s.angleRotated = 0.0010;
         }),
         true, true, TROVA_CALIB_NEW_MATRIX_OK},
        {"a better angle with distances no worse wins", With([](Statistics& s) {
             GoodCurrent(s);
             s.angleRotated = 0.0010;
             // On the radius exactly, so no farther off than the current matrix's 0.005. With
             // that, a lead of 0.0001 suffices although it is below the margin.
             s.startFinal = 19.05;
             s.endFinal = 19.05;
         }),
         true, true, TROVA_CALIB_NEW_MATRIX_OK},
        {"an equal angle is no better", With([](Statistics& s) {
             GoodCurrent(s);
             // The distances favour the new matrix here, so only the demand for a strictly smaller
             // angle keeps the current one.
             s.angleRotated = 0.0011;
             s.startFinal = 19.05;
             s.endFinal = 19.05;
         }),
         true, true, TROVA_CALIB_CURRENT_MATRIX_OK},
        {"a failed rotation keeps a good current matrix", With([](Statistics& s) {
             GoodCurrent(s);
             // Above 0.0015, so the new matrix is out. The code still reports a usable current
             // matrix, although the grading itself returns false.
             s.angleRotated = 0.002;
         }),
         false, false, TROVA_CALIB_CURRENT_MATRIX_OK},
        {"a current end distance off the limit is not good", With([](Statistics& s) {
             GoodCurrent(s);
             // 0.06 off the radius, so the current matrix is not good. The new angle of 0.0012
             // does not beat 0.0011 either, and the code is a failure even though both flags of
             // the new matrix are true.
             s.endCurrent = 19.11;
             s.angleRotated = 0.0012;
         }),
         true, true, TROVA_CALIB_FAILED},
        {"the current end distance does not count without end points", With([](Statistics& s) {
             GoodCurrent(s);
             s.endCurrent = 19.11;
             s.angleRotated = 0.0012;
             // The same figures as the case before, but without end points the 19.11 is ignored.
             // The current matrix is good again and is kept.
             s.endPoints = false;
         }),
         true, true, TROVA_CALIB_CURRENT_MATRIX_OK},
        {"a NaN current angle is not good", With([](Statistics& s) {
             GoodCurrent(s);
             s.angleCurrent = kNan;
             // Over the limit as well, so that neither matrix is usable and the code has to come
             // from the NaN being rejected.
             s.angleRotated = 0.002;
         }),
         false, false, TROVA_CALIB_FAILED},
    };
    ScratchDirectory scratch;
    // One object serves the whole table. That is sound only because Fill rewrites the statistics
    // and the grading is expected to set both flags anew each time.
    auto c = gyracal::testing::MakeEmptyCalibration();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Fill(*c, test.statistics);
        // No row expects this code, so a grading that left the run result as it found it would
        // fail each of them.
        gyracal::SetRunResult(TROVA_CALIB_NO_DATA);  // as a missing current-matrix file leaves it
        double result[16] = {};
        // The return value follows the rotation flag, not the verdict: a start distance beyond
        // 0.05 returns true with a failed code, and a failed rotation with a good current matrix
        // returns false.
        EXPECT_EQ(gyracal::GradeCalibration(*c, result), test.rotation);
        EXPECT_EQ(c->rotationSuccess, test.rotation);
        EXPECT_EQ(c->translationSuccess, test.translation);
        EXPECT_EQ(gyracal::GetRunResult(), test.code);
        EXPECT_EQ(gyracal::GetBasicRunStage(), 100);
    }
}

TEST(GradeCalibration, TheMarginIsStrict) {
    ScratchDirectory scratch;
    auto c = gyracal::testing::MakeEmptyCalibration();
    // The final distances are 0.01 off against 0.005 for the current matrix, so only the margin
    // can let the new matrix win.
    Statistics s = With(GoodCurrent);
    s.angleRotated = 0.0010;
    // Formed by the addition rather than written as 0.00115, because the double nearest to that
    // literal need not be the rounded sum, and the test is about the exact boundary.
    s.angleCurrent = s.angleRotated + 0.00015;
    Fill(*c, s);
    double result[16];
    gyracal::GradeCalibration(*c, result);
    EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_CURRENT_MATRIX_OK);
    // The next double upwards is enough to tip the verdict. The other statistics stay as Fill left
    // them, so grading the object a second time differs in this one value.
    c->currentAngleRms = std::nextafter(s.angleCurrent, 1.0);
    gyracal::GradeCalibration(*c, result);
    EXPECT_EQ(gyracal::GetRunResult(), TROVA_CALIB_NEW_MATRIX_OK);
}

// The figures the grading compares, from the statistics above, graded by `limits`.
gyracal::BasicGradeFigures FiguresOf(const Statistics& s, const gyracal::BasicLimits& limits) {
    // Mirrors Fill for the plain figures, so the same Statistics can be graded without a
    // calibration object. A statistic added to one of the two needs adding to the other.
    gyracal::BasicGradeFigures f;
    f.angleRmsRaw = s.angleRaw;
    f.angleRmsRotated = s.angleRotated;
    f.currentAngleRms = s.angleCurrent;
    f.startDistanceRmsRaw = s.startRaw;
    f.startDistanceRmsRotated = s.startRotated;
    f.startDistanceRmsFinal = s.startFinal;
    f.currentStartDistanceRms = s.startCurrent;
    f.endDistanceRmsRaw = s.endRaw;
    f.endDistanceRmsRotated = s.endRotated;
    f.endDistanceRmsFinal = s.endFinal;
    f.currentEndDistanceRms = s.endCurrent;
    f.hasEndPoints = s.endPoints;
    // Has to agree with the radius the default distances are written around; at another value each
    // deviation would shift by the difference.
    f.smrRadius = 19.05;
    f.limits = limits;
    return f;
}

// Each limit set away from its default moves its own boundary, inclusive as the default's is, and
// the checks carry the limit they were held against.
TEST(GradeCalibration, NonDefaultLimitsMoveEachBoundary) {
    // Each of the three limit sets changes a single field and leaves the others at their defaults,
    // so a moved verdict can be traced to that field.
    gyracal::BasicLimits wideAngle;
    wideAngle.angle_rms_rad = 0.003;
    gyracal::BasicLimits tightDistance;
    // The default final distances are 0.01 off the radius, inside 0.05 but outside this. A
    // distance of 19.052 is 0.002 off and passes.
    tightDistance.distance_deviation_mm = 0.005;
    gyracal::BasicLimits wideMargin;
    wideMargin.angle_margin_rad = 0.0005;
    struct Case {
        const char* name;
        Statistics statistics;
        gyracal::BasicLimits limits;
        // A new matrix that fails its own limits does not count as beating the current one: with
        // the tight distance limit it leads by 0.009 in angle, and the flag is still false.
        bool rotation, translation, beats;
    };
    const Case cases[] = {
        {"an angle above the default passes a wider limit", With([](Statistics& s) { s.angleRotated = 0.002; }),
         wideAngle, true, true, true},
        {"an angle at the wider limit passes", With([](Statistics& s) { s.angleRotated = 0.003; }), wideAngle, true,
         true, true},
        {"one ulp above the wider limit fails", With([](Statistics& s) { s.angleRotated = std::nextafter(0.003, 1.0); }),
         wideAngle, false, false, false},
        {"distances within the default fail a tighter limit", Statistics{}, tightDistance, true, false, false},
        {"distances within the tighter limit pass", With([](Statistics& s) { s.startFinal = s.endFinal = 19.052; }),
         tightDistance, true, true, true},
        {"a lead the default margin lets win is not enough for a wider one", With([](Statistics& s) {
             GoodCurrent(s);
             // The lead of 0.00016 clears the default margin but not 0.0005, and the distances are
             // worse than the current matrix's, so neither way of winning is open.
             s.angleCurrent = 0.00116;
             s.angleRotated = 0.0010;
         }),
         wideMargin, true, true, false},
        {"a lead beyond the wider margin wins", With([](Statistics& s) {
             GoodCurrent(s);
             // A lead of 0.00051, just beyond the wider margin of 0.0005, which makes the worse
             // distances irrelevant.
             s.angleCurrent = 0.00151;
             s.angleRotated = 0.0010;
         }),
         wideMargin, true, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const gyracal::BasicGradeFigures figures = FiguresOf(test.statistics, test.limits);
        const gyracal::BasicGradeDecision decision = gyracal::DecideBasicGrade(figures);
        EXPECT_EQ(decision.rotationSuccess, test.rotation);
        EXPECT_EQ(decision.translationSuccess, test.translation);
        EXPECT_EQ(decision.newMatrixBeatsCurrent, test.beats);
        const std::vector<gyracal::GradeCheck> checks = gyracal::ExplainBasicGrade(figures);
        // Stops the test before the indexing below, which would read past the end of a shorter
        // list.
        ASSERT_EQ(checks.size(), 4u);
        // Exact equality is right here: the check is to carry the configured number itself, not
        // one computed from it.
        EXPECT_EQ(checks[0].limit, test.limits.angle_rms_rad);
        EXPECT_EQ(checks[1].limit, test.limits.distance_deviation_mm);
        EXPECT_EQ(checks[0].passed, test.rotation) << checks[0].reason;
        EXPECT_TRUE(gyracal::BasicLimits{}.IsDefault());
        EXPECT_FALSE(test.limits.IsDefault());
    }
}

// The 1 mm limit applies to the matrix handed to the caller. One component over it clears all
// three, so a caller gets either the full translation or none of it.
TEST(GradeCalibration, LimitsOnlyTheCallersTranslation) {
    struct Case {
        const char* name;
        double translation[3];
        double handedOver[3];
    };
    const Case cases[] = {
        {"one component beyond 1 mm clears all three", {0.4, -1.3, 0.2}, {0, 0, 0}},
        {"exactly 1 mm passes", {0.4, -1.0, 0.2}, {0.4, -1.0, 0.2}},
        {"z alone beyond", {0.0, 0.0, 1.0000001}, {0, 0, 0}},
        {"a NaN component does not trigger the limit", {kNan, 0.5, 0.2}, {kNan, 0.5, 0.2}},
    };
    ScratchDirectory scratch;
    auto c = gyracal::testing::MakeEmptyCalibration();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Fill(*c, Statistics{});
        // Row-major, with the translation in elements 3, 7 and 11. The rotation part uses 0.6 and
        // 0.8, which differ from identity entries, so a swapped or reset element is noticed.
        const double matrix[16] = {0.6, -0.8, 0, test.translation[0], 0.8, 0.6, 0, test.translation[1],
                                   0,   0,    1, test.translation[2], 0,   0,   0, 1};
        std::copy(matrix, matrix + 16, c->resultTransform);
        double result[16] = {};
        gyracal::GradeCalibration(*c, result);
        const int translationIndex[3] = {3, 7, 11};
        for (int k = 0; k < 16; ++k) {
            const int* at = std::find(translationIndex, translationIndex + 3, k);
            // For an element outside the translation the search returns the end pointer and the
            // matrix value itself is expected. For k = 7 it stops at offset 1, so the second
            // handed-over component is.
            const double expected = at == translationIndex + 3 ? matrix[k] : test.handedOver[at - translationIndex];
            // NaN is unequal to itself, so an equality check would fail on the very value that is
            // wanted.
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(result[k])) << k;
            } else {
                EXPECT_EQ(result[k], expected) << k;
            }
            // The object, and so the reports, keep the full translation.
            if (!std::isnan(matrix[k])) {
                EXPECT_EQ(c->resultTransform[k], matrix[k]) << k;
            }
        }
    }
}

// Every limit of the grading at its boundary: exactly at it, one ulp on the passing side and one
// ulp on the failing side. The distance limits are stated at a radius of 0.05 mm: at 19.05 no
// double lies exactly 0.05 from the radius, so there "≤" and "<" could not be told apart, but
// the grading takes any radius (the engine's runs set their own).
namespace boundary {

using gyracal::BasicGradeDecision;
using gyracal::BasicGradeFigures;

// Passes every test: angle 0.001 rad (raw 0.01, current 0.0011), every distance on the radius
// (the rotated and raw ones 0.25 and 0.35 off it, the current one on it too).
BasicGradeFigures Passing() {
    BasicGradeFigures f;
    // With this radius a figure of 0.1 is exactly 0.05 away: the double 0.1 is twice the double
    // 0.05, so the subtraction leaves no rounding error.
    f.smrRadius = 0.05;
    f.hasEndPoints = true;
    f.angleRmsRaw = 0.01;
    f.angleRmsRotated = 0.001;
    f.currentAngleRms = 0.0011;
    f.startDistanceRmsFinal = f.endDistanceRmsFinal = 0.05;
    f.startDistanceRmsRotated = f.endDistanceRmsRotated = 0.3;
    f.startDistanceRmsRaw = f.endDistanceRmsRaw = 0.4;
    f.currentStartDistanceRms = f.currentEndDistanceRms = 0.05;
    return f;
}

// The order matters beyond naming: the value is also used as an index into the list of checks from
// the explanation, so it must follow the order of that list.
enum Flag { kRotation, kTranslation, kCurrentGood, kBeats };

bool FlagOf(const BasicGradeDecision& d, Flag flag) {
    switch (flag) {
        case kRotation: return d.rotationSuccess;
        case kTranslation: return d.translationSuccess;
        case kCurrentGood: return d.currentMatrixGood;
        case kBeats: return d.newMatrixBeatsCurrent;
    }
    return false;
}

// Describes one boundary. The function pointers accept the table's lambdas because those capture
// nothing, so a row cannot depend on a local variable.
struct Limit {
    const char* name;
    void (*prepare)(BasicGradeFigures&);  // the other figures, so that only this limit decides
    void (*set)(BasicGradeFigures&, double);
    double at;           // the boundary value of the figure set
    double passingSide;  // +1 or −1: the direction the figure passes in
    bool atPasses;
    Flag flag;
};

void Nothing(BasicGradeFigures&) {}
// Distances worse than the current matrix's: only the margin can make the new matrix win.
void WorseDistances(BasicGradeFigures& f) { f.startDistanceRmsFinal = 0.06; }
// An angle better than the current one by less than the margin: only the distances decide.
void FinalOffTheRadius(BasicGradeFigures& f) { f.startDistanceRmsFinal = 0.07; }
// Puts the figure 0.02 off the radius, tighter than the 0.05 limit, so this comparison is the
// first to fail as the final distance moves past 0.07. The three functions after it do the same
// for the other distances.
void RotatedAt007(BasicGradeFigures& f) { f.startDistanceRmsRotated = 0.07; }
void RawAt007(BasicGradeFigures& f) { f.startDistanceRmsRaw = 0.07; }
void EndRotatedAt007(BasicGradeFigures& f) { f.endDistanceRmsRotated = 0.07; }
void EndRawAt007(BasicGradeFigures& f) { f.endDistanceRmsRaw = 0.07; }
// Below 0.0015, so the raw angle, not the fixed limit, becomes the boundary.
void RawAt0001(BasicGradeFigures& f) { f.angleRmsRaw = 0.001; }

TEST(GradeBoundaries, EveryLimitAtOneUlpEitherSide) {
    // For the strictly better angle both matrices' distances lie on the radius, so a tie in
    // distance is allowed and the angle alone decides. In the last row the current distance passes
    // by moving away from the radius, hence its +1.
    const Limit limits[] = {
        {"rotated angle RMS at most 0.0015 rad", Nothing, [](BasicGradeFigures& f, double x) { f.angleRmsRotated = x; },
         0.0015, -1, true, kRotation},
        {"rotated angle RMS not above the raw one", RawAt0001,
         [](BasicGradeFigures& f, double x) { f.angleRmsRotated = x; }, 0.001, -1, true, kRotation},
        {"final start distance at most 0.05 mm off the radius", Nothing,
         [](BasicGradeFigures& f, double x) { f.startDistanceRmsFinal = x; }, 0.1, -1, true, kTranslation},
        {"final end distance at most 0.05 mm off the radius", Nothing,
         [](BasicGradeFigures& f, double x) { f.endDistanceRmsFinal = x; }, 0.1, -1, true, kTranslation},
        {"final start distance no farther than after the rotation", RotatedAt007,
         [](BasicGradeFigures& f, double x) { f.startDistanceRmsFinal = x; }, 0.07, -1, true, kTranslation},
        {"final start distance no farther than as read", RawAt007,
         [](BasicGradeFigures& f, double x) { f.startDistanceRmsFinal = x; }, 0.07, -1, true, kTranslation},
        {"final end distance no farther than after the rotation", EndRotatedAt007,
         [](BasicGradeFigures& f, double x) { f.endDistanceRmsFinal = x; }, 0.07, -1, true, kTranslation},
        {"final end distance no farther than as read", EndRawAt007,
         [](BasicGradeFigures& f, double x) { f.endDistanceRmsFinal = x; }, 0.07, -1, true, kTranslation},
        {"current angle RMS at most 0.0015 rad", Nothing, [](BasicGradeFigures& f, double x) { f.currentAngleRms = x; },
         0.0015, -1, true, kCurrentGood},
        {"current start distance at most 0.05 mm off the radius", Nothing,
         [](BasicGradeFigures& f, double x) { f.currentStartDistanceRms = x; }, 0.1, -1, true, kCurrentGood},
        {"current end distance at most 0.05 mm off the radius", Nothing,
         [](BasicGradeFigures& f, double x) { f.currentEndDistanceRms = x; }, 0.1, -1, true, kCurrentGood},
        {"a better angle is strictly better", Nothing, [](BasicGradeFigures& f, double x) { f.currentAngleRms = x; },
         0.001, +1, false, kBeats},
        {"the margin is strictly exceeded", WorseDistances,
         [](BasicGradeFigures& f, double x) { f.currentAngleRms = x; }, 0.001 + 0.00015, +1, false, kBeats},
        {"distances no worse than the current matrix's", FinalOffTheRadius,
         [](BasicGradeFigures& f, double x) { f.currentStartDistanceRms = x; }, 0.07, +1, true, kBeats},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        BasicGradeFigures base = Passing();
        limit.prepare(base);
        const struct {
            const char* where;
            double value;
            bool passes;
        } points[] = {
            {"at the limit", limit.at, limit.atPasses},
            {"one ulp inside", std::nextafter(limit.at, limit.at + limit.passingSide), true},
            {"one ulp outside", std::nextafter(limit.at, limit.at - limit.passingSide), false},
        };
        for (const auto& point : points) {
            SCOPED_TRACE(point.where);
            // A fresh copy for each point, so the prepared figures are kept and only the one under
            // test differs.
            BasicGradeFigures f = base;
            limit.set(f, point.value);
            const BasicGradeDecision decision = gyracal::DecideBasicGrade(f);
            EXPECT_EQ(FlagOf(decision, limit.flag), point.passes);
            // The explanation (which the refinement's grade is) says the same, test by test.
            const std::vector<gyracal::GradeCheck> checks = gyracal::ExplainBasicGrade(f);
            ASSERT_EQ(checks.size(), 4u);
            EXPECT_EQ(checks[static_cast<std::size_t>(limit.flag)].passed, point.passes)
                << checks[static_cast<std::size_t>(limit.flag)].reason;
        }
    }
}

}  // namespace boundary

}  // namespace
