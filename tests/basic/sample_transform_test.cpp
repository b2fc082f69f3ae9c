/*
 * Checks how a 4x4 row-major matrix is applied to points and directions, how it is applied to a
 * calibration's samples, and how the RMS distance from the sample points to their planes is
 * measured. The calibrations are built from small hand-written samples whose results can be worked
 * out on paper. The RMS tests also fix which samples are counted, since that depends on the flags
 * and on the valid count together.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "basic/calibration_builder.h"
#include "basic/sample_transform.h"
#include "support/test_support.h"

namespace {

using gyracal::ApplyTransform;
using gyracal::ApplyTransformToSamples;
using gyracal::ComputeDistanceRms;
using gyracal::testing::HandSample;
using gyracal::testing::MakeCalibration;
using gyracal::testing::ScratchDirectory;

// Compares without tolerance, so callers need inputs whose expected results come out exactly in
// floating point.
void ExpectVector(const JVector& v, double x, double y, double z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// A matrix whose last row holds values the transform must never read.
const double kMatrix[16] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 2, 30, 99, 99, 99, 99};

TEST(ApplyTransform, MovesPointsAndTurnsDirections) {
    JVector points[2] = {JVector(1, 2, 3), JVector(-1, 0, 0.5)};
    JVector directions[2] = {JVector(1, 2, 3), JVector(0, 0, 1)};
    // Directions are the first array and points the second. The point (1, 2, 3) becomes (-2 + 10,
    // 1 + 20, 2 * 3 + 30) = (8, 21, 36); the same triple as a direction skips the translation
    // column and becomes (-2, 1, 6).
    EXPECT_TRUE(ApplyTransform(2, directions, points, kMatrix));
    ExpectVector(points[0], 8, 21, 36);
    ExpectVector(points[1], 10, 19, 31);
    ExpectVector(directions[0], -2, 1, 6);  // not renormalised
    ExpectVector(directions[1], 0, 0, 2);

    // Either array may be missing; the identity changes nothing.
    JVector only(4, 5, 6);
    ApplyTransform(1, nullptr, &only, kMatrix);
    ExpectVector(only, 5, 24, 42);
    // Starts from the point result (5, 24, 42), now treated as a direction: (-24, 5, 2 * 42).
    ApplyTransform(1, &only, nullptr, kMatrix);
    ExpectVector(only, -24, 5, 84);
    double identity[16];
    SetIdentityTransform(identity);
    JVector odd(1e300, -3.5e-300, 0.1);
    // The same vector is passed as direction and as point, so it goes through the identity twice;
    // the extreme magnitudes would show any rounding or overflow on the way.
    ApplyTransform(1, &odd, &odd, identity);
    ExpectVector(odd, 1e300, -3.5e-300, 0.1);
}

TEST(ApplyTransform, SamplesMoveOnlyTheirLineData) {
    ScratchDirectory scratch;
    const std::vector<HandSample> samples = {
        {JVector(1, 2, 3), JVector(1, 0, 0), JVector(7, 8, 9), JVector(0, 0, 1), JVector(4, 5, 6)}};
    const double translation[16] = {1, 0, 0, 0.5, 0, 1, 0, -1, 0, 0, 1, 2, 0, 0, 0, 1};
    // The end point (4, 5, 6) is stored in both rounds, but it moves to (4.5, 4, 8) only when the
    // calibration is built with end points.
    for (bool endPoints : {false, true}) {
        SCOPED_TRACE(endPoints);
        auto c = MakeCalibration(samples, endPoints);
        ApplyTransformToSamples(*c, translation);
        ExpectVector(c->startPoint[0], 1.5, 1, 5);
        ExpectVector(c->lineDirection[0], 1, 0, 0);
        ExpectVector(c->planePoint[0], 7, 8, 9);
        ExpectVector(c->planeNormal[0], 0, 0, 1);
        if (endPoints) {
            ExpectVector(c->endPoint[0], 4.5, 4, 8);
        } else {
            ExpectVector(c->endPoint[0], 4, 5, 6);
        }
        ExpectVector(c->startPoint[1], 0, 0, 0);  // beyond sampleCount: untouched
    }
}

// Samples on the plane z = 0: start points at the given heights, end points 10 higher.
std::vector<HandSample> AtHeights(const std::vector<double>& heights, const JVector& normal = JVector(0, 0, 1)) {
    std::vector<HandSample> samples;
    for (double h : heights) {
        // With a normal along Z the x and y differences drop out of the distance, so the height
        // alone decides it.
        samples.push_back({JVector(3, -4, h), JVector(1, 0, 0), JVector(5, 5, 0), normal, JVector(8, 1, h + 10)});
    }
    return samples;
}

TEST(ComputeDistanceRms, RmsOfThePlainDistances) {
    ScratchDirectory scratch;
    struct Case {
        const char* name;
        std::vector<double> heights;
        JVector normal;
        bool endPoints;
        double start, end;
    };
    // Distances are divided by the normal's length, so length 2 gives 2 * 19.05 / 2 = 19.05. The
    // last case squares before averaging: (9 + 9 + 16 + 16) / 4 = 12.5.
    const Case cases[] = {
        {"one radius above", {19.05, 19.05, 19.05}, JVector(0, 0, 1), true, 19.05, 29.05},
        {"without end points the end RMS is 0", {19.05, 19.05}, JVector(0, 0, 1), false, 19.05, 0.0},
        {"a normal of length 2 measures the same", {19.05, 19.05}, JVector(0, 0, 2), true, 19.05, 29.05},
        {"signs do not cancel", {-3.0, 3.0, 4.0, -4.0}, JVector(0, 0, 1), false, std::sqrt(12.5), 0.0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = MakeCalibration(AtHeights(test.heights, test.normal), test.endPoints);
        // The -1 shows up if an output is left unwritten, which matters for the end RMS that must
        // be set to 0.
        double start = -1;
        double end = -1;
        EXPECT_TRUE(ComputeDistanceRms(*c, start, end));
        EXPECT_NEAR(start, test.start, 1e-12);
        EXPECT_NEAR(end, test.end, 1e-12);
    }
}

TEST(ComputeDistanceRms, CountsAtMostValidCountValidSamplesInIndexOrder) {
    ScratchDirectory scratch;
    auto c = MakeCalibration(AtHeights({1.0, 2.0, 3.0, 5.0}), false);
    double start = 0;
    double end = 0;
    struct Case {
        const char* name;
        bool flags[4];
        int validCount;
        double start;
    };
    // The scan runs over all samples, so a cleared flag at index 1 still lets index 3 count. The
    // valid count is tested after a sample has been added: with 0 the scan takes sample 1, height
    // 2, and then stops, giving sqrt(4 / 1) = 2.
    const Case cases[] = {
        {"all", {true, true, true, true}, 4, std::sqrt((1.0 + 4.0 + 9.0 + 25.0) / 4)},
        {"skips cleared flags", {true, false, true, true}, 3, std::sqrt((1.0 + 9.0 + 25.0) / 3)},
        {"stops at validCount", {true, true, true, true}, 2, std::sqrt((1.0 + 4.0) / 2)},
        {"validCount 0 counts the first valid sample", {false, true, true, true}, 0, 2.0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (int i = 0; i < 4; ++i) c->sampleValid[i] = test.flags[i];
        c->validCount = test.validCount;
        ComputeDistanceRms(*c, start, end);
        EXPECT_NEAR(start, test.start, 1e-14);
        EXPECT_EQ(end, 0.0);
    }
    // The divisor is the number of samples actually counted, not the valid count: 0 / 0 gives NaN,
    // where 0 / 4 would give 0. This also holds for the end RMS, which is otherwise 0 without end
    // points.
    for (int i = 0; i < 4; ++i) c->sampleValid[i] = false;
    c->validCount = 4;
    ComputeDistanceRms(*c, start, end);
    EXPECT_TRUE(std::isnan(start));
    EXPECT_TRUE(std::isnan(end));
}

}  // namespace
