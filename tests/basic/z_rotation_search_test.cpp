/*
 * Checks the search for the angle about Z that turns the sample lines into their planes, from the
 * objective and its derivatives through the Newton iteration to the step that records and applies
 * the result. The objective sums the squared dot products of turned line directions and plane
 * normals, which are zero for a line lying in its plane. A separate version of the sums and of the
 * iteration is kept here, and the search has to match its angle, cost and number of evaluations.
 * Iteration tests lend the calibration a rotation model and take it back; the full step manages
 * that itself.
 */
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/run_status.h"
#include "gyracal/JRotation.h"
#include "basic/calibration_builder.h"
#include "basic/GyraRotationZ.h"
#include "basic/sample_transform.h"
#include "basic/z_rotation_search.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::HandSample;
using gyracal::testing::MakeCalibration;
using gyracal::testing::ScratchDirectory;

// Half pi cut to seven decimals, about 2.7e-8 below the full value. The angle checks need this
// same constant, because at zero cost the difference is the entire result.
constexpr double kHalfPi7 = 1.5707963;

// The objective at one angle with the two derivative terms that a Newton step is made of.
struct Sums {
    double cost = 0, slope = 0, curvature = 0;
};

// The cost and its derivatives from the closed forms, over samples 1.. with their flag set.
Sums CostAt(const GyraCalibration& c, double a) {
    // Here u and v are the direction turned by a, so du/da = -v and dv/da = u, and g1 is the
    // derivative of g. The curvature is a sum of squares and cannot be negative, so a step always
    // points against the slope.
    Sums s;
    for (int i = 1; i < c.sampleCount; ++i) {
        if (!c.sampleValid[i]) continue;
        const JVector& d = c.lineDirection[i];
        const JVector& n = c.planeNormal[i];
        const double u = d.x * std::cos(a) - d.y * std::sin(a);
        const double v = d.x * std::sin(a) + d.y * std::cos(a);
        const double g = u * n.x + v * n.y + d.z * n.z;
        const double g1 = u * n.y - v * n.x;
        const double g2 = -u * n.x - v * n.y;
        s.cost += g * g;
        s.slope += 2 * g * g1;
        s.curvature += 2 * g2 * g2 + 2 * g1 * g1;
    }
    return s;
}

// The iteration as the search defines it, written out independently.
struct Expected {
    // The angle and cost belong to the last evaluation; the count includes that evaluation, so it
    // is one more than the last iteration number printed.
    double angle;
    double cost;
    int evaluations;
};
Expected Iterate(const GyraCalibration& c) {
    double a = 0.0;
    for (int k = 0;; ++k) {
        const Sums s = CostAt(c, a);
        const double step = -s.slope / (s.curvature == 0.0 ? 1e-6 : s.curvature);
        // Stops on a tiny step, a small cost or the limit. The limit is reached at k = 100, which
        // makes 101 evaluations. The final step is not added to the angle. With NaN sums the first
        // two tests are never true, so the limit alone ends the loop.
        if (std::fabs(step) < 1e-8 || std::fabs(s.cost) < 0.001 || k + 1 > 100) return {a, s.cost, k + 1};
        a += step;
    }
}

int CountLines(const std::string& text, const std::string& prefix) {
    int count = 0;
    // Finds the text anywhere, not just at line starts. The search's heading ends in "Iteration"
    // followed by a line end, so counting "Iteration " with its blank leaves the heading out.
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) ++count;
    return count;
}

// Lines lying in planes of varied normals, turned by -angle about Z, so the search should turn them
// back by about +angle. Sample 0 is arbitrary.
std::vector<HandSample> TurnedLines(double angle, int n) {
    std::vector<HandSample> samples;
    samples.push_back({JVector(1, 2, 3), JVector(0.6, 0, 0.8), JVector(0, 0, 0), JVector(0, 1, 0), JVector()});
    for (int i = 1; i < n; ++i) {
        const double tilt = 0.3 + 0.9 * ((i * 37) % 11) / 11.0;
        const double azimuth = 0.7 * i;
        const JVector normal(std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt));
        // A cross product with the normal is perpendicular to it, so before the turn the line lies
        // in its plane and its term in the cost is zero up to rounding. Turning it by -angle moves
        // that zero to +angle.
        JVector inPlane = normal.CrossProduct(JVector(std::cos(1.3 * i), std::sin(1.3 * i), 0.2));
        inPlane.Normalize();
        const double c = std::cos(-angle);
        const double s = std::sin(-angle);
        const JVector direction(c * inPlane.x - s * inPlane.y, s * inPlane.x + c * inPlane.y, inPlane.z);
        samples.push_back({JVector(i, -i, 19.05), direction, JVector(), normal, JVector()});
    }
    return samples;
}

TEST(RotationObjective, SumsOverValidSamplesFromIndexOne) {
    ScratchDirectory scratch;
    auto c = MakeCalibration(TurnedLines(0.2, 9), false);
    // With index 0 skipped and this flag cleared, seven of the nine samples enter the sums.
    c->sampleValid[4] = false;
    for (double a : {0.0, 0.15, -1.0}) {
        SCOPED_TRACE(a);
        // Without a model the three functions return exactly 0 and do not fail.
        c->rotationModel = nullptr;
        EXPECT_EQ(c->Objective(a), 0.0);
        EXPECT_EQ(c->ObjectiveSlope(a), 0.0);
        EXPECT_EQ(c->ObjectiveCurvature(a), 0.0);

        GyraRotationZ model;
        c->rotationModel = &model;
        const Sums s = CostAt(*c, a);
        EXPECT_NEAR(c->Objective(a), s.cost, 1e-14);
        EXPECT_NEAR(c->ObjectiveSlope(a), s.slope, 1e-14);
        EXPECT_NEAR(c->ObjectiveCurvature(a), s.curvature, 1e-14);
        EXPECT_NEAR(c->NewtonStep(a), -s.slope / s.curvature, 1e-14);
        // The model is local to this round while the calibration lives on, so the pointer must not
        // outlast it.
        c->rotationModel = nullptr;
    }
}

TEST(RotationObjective, ZeroCurvatureGivesAZeroStep) {
    ScratchDirectory scratch;
    // A direction along Z is not changed by a turn about Z, so g stays 0.8 and both derivatives
    // vanish at any angle.
    std::vector<HandSample> alongZ(5, HandSample{JVector(), JVector(0, 0, 1), JVector(), JVector(0.6, 0, 0.8), JVector()});
    auto c = MakeCalibration(alongZ, false);
    GyraRotationZ model;
    c->rotationModel = &model;
    EXPECT_EQ(c->ObjectiveCurvature(0.3), 0.0);
    EXPECT_EQ(c->NewtonStep(0.3), 0.0);
    testing::internal::CaptureStdout();
    const gyracal::RotationSearchResult result = gyracal::IterateRotationAngle(*c, 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The cost of 4 * 0.64 = 2.56 is far above the cost limit, so it is the zero step that ends
    // the loop after one evaluation. Sample 0 is not in the sum, hence 4 and not 5.
    EXPECT_EQ(CountLines(out, "Iteration "), 1);
    EXPECT_EQ(result.angle, 0.0);
    EXPECT_NEAR(result.cost, 4 * 0.64, 1e-15);
    c->rotationModel = nullptr;
}

TEST(IterateRotationAngle, FollowsTheNewtonIterationWrittenOut) {
    ScratchDirectory scratch;
    struct Case {
        const char* name;
        std::vector<HandSample> samples;
        int evaluations;  // 0: whatever the independent iteration gives
    };
    // Four lines whose cost has a large minimum and a flat curvature term: the iteration creeps and
    // stops at its limit.
    std::vector<HandSample> slow = {{JVector(), JVector(1, 1, 1), JVector(), JVector(1, 0, 0), JVector()}};
    const double creep[4][6] = {{-0.25, 0.85, 0.69, -0.57, 0.74, 0.27},
                                {-0.92, 0.91, -0.49, -0.39, -0.15, 0.18},
                                {-0.75, 0.37, 0.66, 0.02, 0.59, 0.25},
                                {0.65, -0.64, -0.28, -0.06, -0.79, 0.95}};
    for (const auto& r : creep) {
        slow.push_back({JVector(), JVector(r[0], r[1], r[2]), JVector(), JVector(r[3], r[4], r[5]), JVector()});
    }
    const Case cases[] = {
        {"turned lines", TurnedLines(0.05, 40), 0},
        {"a larger turn", TurnedLines(-0.4, 25), 0},
        {"lines already in their planes", TurnedLines(0.0, 12), 1},
        {"the iteration limit", slow, 101},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = MakeCalibration(test.samples, false);
        const Expected expected = Iterate(*c);
        // Pins the data as well as the search: the in-plane lines must stop at the first
        // evaluation because their cost is already below 0.001, and the slow set must really reach
        // 101.
        if (test.evaluations != 0) {
            EXPECT_EQ(expected.evaluations, test.evaluations);
        }
        GyraRotationZ model;
        c->rotationModel = &model;
        // Twice, as two runs in one process would: each starts counting at 0.
        for (int run = 0; run < 2; ++run) {
            testing::internal::CaptureStdout();
            const gyracal::RotationSearchResult result = gyracal::IterateRotationAngle(*c, 0.0);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NEAR(result.angle, expected.angle, 1e-12);
            EXPECT_NEAR(result.cost, expected.cost, 1e-12);
            EXPECT_EQ(CountLines(out, "Iteration "), expected.evaluations);
            EXPECT_EQ(out.rfind("Iteration 0, A= 0.000000, detla = ", 0), 0u) << out;
            const std::string last = "Iteration " + std::to_string(expected.evaluations - 1) + ", A= ";
            EXPECT_NE(out.find(last), std::string::npos);
        }
        c->rotationModel = nullptr;
    }
}

TEST(IterateRotationAngle, PrintsEachEvaluationInTheFixedFormat) {
    ScratchDirectory scratch;
    auto c = MakeCalibration(TurnedLines(0.05, 40), false);
    GyraRotationZ model;
    c->rotationModel = &model;
    const double step0 = c->NewtonStep(0.0);
    const double cost0 = c->Objective(0.0);
    // The second line is evaluated at the angle reached by the first step, so each printed A is
    // the angle before the step shown beside it.
    const double step1 = c->NewtonStep(step0);
    const double cost1 = c->Objective(step0);
    char expected[256];
    std::snprintf(expected, sizeof expected, "Iteration 0, A= %f, detla = %f, sum = %f\nIteration 1, A= %f, detla = %f, sum = %f\n",
                  0.0, step0, cost0, step0, step1, cost1);
    testing::internal::CaptureStdout();
    gyracal::IterateRotationAngle(*c, 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the first two lines are compared, letter for letter, "detla" included. The data must
    // need at least two evaluations for this to hold.
    EXPECT_EQ(out.substr(0, std::string(expected).size()), expected);
    c->rotationModel = nullptr;
}

// Runs the complete search step for the tests below, each in a scratch directory of its own.
class RotationSearchStep : public ::testing::Test {
protected:
    ScratchDirectory scratch;

    // Requires the step to succeed and ends the capture either way, since only one capture of
    // standard output can be active at a time. The text is handed over only if the caller asks for
    // it.
    static void Search(GyraCalibration& c, std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(gyracal::RunRotationSearch(c));
        const std::string text = testing::internal::GetCapturedStdout();
        if (out != nullptr) *out = text;
    }
};

TEST_F(RotationSearchStep, RecordsAndAppliesTheRotationFound) {
    auto c = MakeCalibration(TurnedLines(0.05, 40), true);
    c->ComputeRawStatistics();
    // Has to run before the search, which turns the line directions the iteration reads.
    const Expected expected = Iterate(*c);
    std::string out;
    Search(*c, &out);

    EXPECT_EQ(out.rfind("\nGet Z Axis Rotation By Iteration\nIteration 0, A= 0.000000", 0), 0u) << out;
    EXPECT_EQ(gyracal::GetBasicRunStage(), 95);
    EXPECT_EQ(c->rotationModel, nullptr);
    EXPECT_NEAR(c->searchAngle, expected.angle, 1e-12);
    EXPECT_NEAR(c->searchAngle, 0.05, 1e-2);
    // The mean squared cosine between line and normal is turned into an angle by acos and
    // subtracted from half pi, giving the angle between line and plane. The divisor is 40, the
    // valid count, although the cost covers only samples 1 to 39.
    EXPECT_NEAR(c->searchAngleRms, std::fabs(kHalfPi7 - std::acos(std::sqrt(expected.cost / 40))), 1e-12);
    EXPECT_EQ(c->searchAxis.x, 0.0);
    EXPECT_EQ(c->searchAxis.y, 0.0);
    EXPECT_EQ(c->searchAxis.z, 1.0);

    JRotation rotation;
    // Uses the angle found, not the 0.05 the data were made with, because the matrices are
    // compared without tolerance.
    rotation.SetAngleAxis(c->searchAngle, JVector(0, 0, 1));
    double m[9];
    rotation.GetMatrix(m);
    // The 3x3 rotation goes into the upper left of the 4x4 matrix, with no translation.
    const double expectedZ[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(c->zRotationTransform[k], expectedZ[k]) << k;
        EXPECT_EQ(c->resultTransform[k], expectedZ[k]) << k;
        // Cells 0, 5, 10 and 15 form the diagonal of a 4x4 matrix, so k % 5 == 0 describes the
        // identity.
        EXPECT_EQ(c->identityTransform[k], k % 5 == 0 ? 1.0 : 0.0) << k;
    }
    EXPECT_EQ(c->bestAngle, c->searchAngle);
    EXPECT_EQ(c->rotationAngle, c->searchAngle);
    EXPECT_EQ(c->bestAngleRms, c->searchAngleRms);
    EXPECT_EQ(c->angleRmsRotated, c->searchAngleRms);
    EXPECT_EQ(c->bestAxis.z, 1.0);
    EXPECT_EQ(c->rotationAxis.z, 1.0);

    // The line data moved by the rotation, the planes did not.
    JVector direction = c->savedLineDirection[7];
    JVector start = c->savedStartPoint[7];
    JVector end = c->savedEndPoint[7];
    gyracal::ApplyTransform(1, &direction, &start, expectedZ);
    gyracal::ApplyTransform(1, nullptr, &end, expectedZ);
    EXPECT_EQ(c->lineDirection[7].x, direction.x);
    EXPECT_EQ(c->lineDirection[7].y, direction.y);
    EXPECT_EQ(c->startPoint[7].x, start.x);
    EXPECT_EQ(c->endPoint[7].y, end.y);
    EXPECT_EQ(c->planeNormal[7].x, c->savedPlaneNormal[7].x);
    // The step sets the flags of the whole array, also beyond the 40 samples, and leaves the valid
    // count alone.
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(c->sampleValid[i]) << i;
    EXPECT_EQ(c->validCount, 40);
}

TEST_F(RotationSearchStep, RotationThatLeavesTheRmsUnchangedIsNotApplied) {
    auto probe = MakeCalibration(TurnedLines(0.05, 40), false);
    Search(*probe);
    // With a zero angle the rotation would be the identity and the checks below could not tell
    // applied from not applied.
    ASSERT_NE(probe->searchAngle, 0.0);

    auto c = MakeCalibration(TurnedLines(0.05, 40), false);
    // Makes the RMS before the search equal to the RMS it will reach. The angle and its matrix are
    // still recorded, but the result stays the identity and the samples keep their saved
    // positions.
    c->angleRmsRaw = probe->angleRmsRotated;
    Search(*c);
    EXPECT_EQ(c->searchAngle, probe->searchAngle);
    EXPECT_NE(c->zRotationTransform[1], 0.0);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(c->resultTransform[k], k % 5 == 0 ? 1.0 : 0.0) << k;
    EXPECT_EQ(c->lineDirection[7].x, c->savedLineDirection[7].x);
    EXPECT_EQ(c->startPoint[7].y, c->savedStartPoint[7].y);
}

TEST_F(RotationSearchStep, SampleZeroNeverMovesTheAngleButCountsInTheRms) {
    auto c = MakeCalibration(TurnedLines(0.05, 40), false);
    Search(*c);
    std::vector<HandSample> changed = TurnedLines(0.05, 40);
    // This direction and normal have the dot product 0.8, so sample 0 would add 0.64 to the cost
    // if it were summed.
    changed[0].direction = JVector(0.0, 0.6, 0.8);
    changed[0].normal = JVector(0.0, 0.0, 1.0);
    auto d = MakeCalibration(changed, false);
    Search(*d);
    EXPECT_EQ(d->searchAngle, c->searchAngle);
    EXPECT_EQ(d->searchAngleRms, c->searchAngleRms);

    auto e = MakeCalibration(TurnedLines(0.05, 40), false);
    // Doubling the valid count leaves the cost as it is but halves the mean, so the angle stays
    // and the RMS drops. The count is a divisor here, not a bound on the samples read.
    e->validCount = 80;
    Search(*e);
    EXPECT_EQ(e->searchAngle, c->searchAngle);
    EXPECT_LT(e->searchAngleRms, c->searchAngleRms);
}

TEST_F(RotationSearchStep, ZeroCostGivesTheOffsetWithItsSignRemoved) {
    auto c = MakeCalibration(TurnedLines(0.0, 12), false);
    c->ComputeRawStatistics();
    // The dot products are zero up to rounding, too small to change acos, so the raw value is
    // about -2.7e-8 and keeps its sign. The search records the same amount as a positive number.
    EXPECT_EQ(c->angleRmsRaw, kHalfPi7 - std::acos(0.0));
    Search(*c);
    EXPECT_EQ(c->searchAngle, 0.0);
    EXPECT_EQ(c->searchAngleRms, -(kHalfPi7 - std::acos(0.0)));
}

TEST_F(RotationSearchStep, NanDataRunToTheLimitAndLeaveTheIdentity) {
    std::vector<HandSample> samples = TurnedLines(0.05, 20);
    // One NaN component makes the sums NaN, and from the second evaluation on the angle as well.
    // The step still reports success, but a NaN RMS does not lead to a rotation being applied.
    samples[5].direction.x = std::numeric_limits<double>::quiet_NaN();
    auto c = MakeCalibration(samples, false);
    c->ComputeRawStatistics();
    std::string out;
    Search(*c, &out);
    EXPECT_EQ(CountLines(out, "Iteration "), 101);
    EXPECT_TRUE(std::isnan(c->angleRmsRotated));
    for (int k = 0; k < 16; ++k) EXPECT_EQ(c->resultTransform[k], k % 5 == 0 ? 1.0 : 0.0) << k;
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(c->sampleValid[i]) << i;
}

}  // namespace
