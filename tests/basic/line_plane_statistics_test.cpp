/*
 * Tests the angle and distance statistics that a calibration computes while it is constructed,
 * first on the samples as read and then after moving them by the current matrix. The helpers turn
 * hand-made lines into an input file, add a matrix file if one is given, and construct the object
 * from both. The angle is a shortened half pi minus the arc cosine of the root mean square of
 * direction times normal, so the expected values carry that constant's small offset.
 */
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic/GyraCalibration.h"
#include "support/test_support.h"

namespace {

using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

// Half pi cut to seven decimals. It is about 2.68e-8 below the true value, so a line lying exactly
// in its plane gives a slightly negative angle, not 0.
constexpr double kHalfPi7 = 1.5707963;
constexpr int kCurrentMatrixNumber = 12;

struct Line {
    double start[3];
    double direction[3];
    double plane[3];
    double normal[3];
    double end[3];
};

std::string InputText(const std::vector<Line>& lines, bool endPoints) {
    std::ostringstream out;
    // Seventeen significant digits let each double survive the trip through text unchanged, which
    // the exact comparisons below rely on.
    out << std::setprecision(17);
    int i = 0;
    for (const Line& l : lines) {
        out << "Lines " << i << ' ' << l.start[0] << ' ' << l.start[1] << ' ' << l.start[2] << ' '
            << l.direction[0] << ' ' << l.direction[1] << ' ' << l.direction[2] << '\n';
        // The end point has to come before the plane, since the plane completes the sample;
        // written after it, the end point would count as a further sample.
        if (endPoints) out << "Endpt " << i << ' ' << l.end[0] << ' ' << l.end[1] << ' ' << l.end[2] << '\n';
        out << "Plane " << i << ' ' << l.plane[0] << ' ' << l.plane[1] << ' ' << l.plane[2] << ' ' << l.normal[0]
            << ' ' << l.normal[1] << ' ' << l.normal[2] << '\n';
        ++i;
    }
    return out.str();
}

std::unique_ptr<GyraCalibration> Calibrate(const std::vector<Line>& lines, bool endPoints,
                                           const char* currentMatrix = nullptr) {
    WriteFile("input.txt", InputText(lines, endPoints));
    // Without a matrix no file is written, but one left by an earlier call in the same scratch
    // directory would still be read.
    if (currentMatrix != nullptr) {
        WriteFile(std::to_string(kCurrentMatrixNumber) + "-Trova.txt", currentMatrix);
    }
    return std::make_unique<GyraCalibration>(kCurrentMatrixNumber, 19.05, 1.0, "input.txt");
}

// n lines along X lying 19.05 above the plane z = 0 (end points 25 above).
std::vector<Line> LinesInPlane(int n) {
    std::vector<Line> lines;
    for (int i = 0; i < n; ++i) lines.push_back({{i * 3.0, -i * 1.0, 19.05}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {i * 3.0 + 40, -i * 1.0, 25.0}});
    return lines;
}

TEST(LinePlaneStatistics, LinesInTheirPlanesGiveTheTruncatedHalfPiOffset) {
    ScratchDirectory scratch;
    auto c = Calibrate(LinesInPlane(12), false);
    const double expected = kHalfPi7 - std::acos(0.0);
    EXPECT_EQ(c->angleRmsRaw, expected);
    EXPECT_NEAR(c->angleRmsRaw, -2.6794896e-8, 1e-15);
    EXPECT_NEAR(c->startDistanceRmsRaw, 19.05, 1e-12);
    // The end points lie 25 above the plane but are not written to the input, so their distance
    // stays 0.
    EXPECT_EQ(c->endDistanceRmsRaw, 0.0);
    // No current-matrix file: the current statistics are the raw ones.
    EXPECT_EQ(c->currentAngleRms, c->angleRmsRaw);
    EXPECT_EQ(c->currentStartDistanceRms, c->startDistanceRmsRaw);
    EXPECT_EQ(c->currentEndDistanceRms, 0.0);
}

TEST(LinePlaneStatistics, AngleSumLeavesOutSampleZeroButDividesByAllSamples) {
    ScratchDirectory scratch;
    for (int n : {1, 2, 8, 40}) {
        SCOPED_TRACE(n);
        std::vector<Line> lines = LinesInPlane(n);
        for (Line& l : lines) {
            l.direction[0] = 1.0;
            l.direction[2] = 1.0;  // 45° to the plane
        }
        auto c = Calibrate(lines, false);
        // At 45 degrees the product of unit direction and normal is 1/√2, so each counted sample
        // adds 0.5. For n = 8 the sum is 7 * 0.5 = 3.5, but the mean is 3.5 / 8 = 0.4375. For n =
        // 1 nothing is summed and the offset alone remains.
        const double term = std::pow(1.0 / std::sqrt(2.0), 2);
        EXPECT_NEAR(c->ComputeAngleSum(), (n - 1) * term, 1e-14);
        EXPECT_NEAR(c->angleRmsRaw, kHalfPi7 - std::acos(std::sqrt(0.5 * (n - 1) / n)), 1e-12);

        // Whatever sample 0 holds, the angle does not change.
        lines[0].direction[0] = 0.3;
        lines[0].direction[2] = -7.0;
        lines[0].normal[1] = 5.0;
        auto changed = Calibrate(lines, false);
        EXPECT_EQ(changed->angleRmsRaw, c->angleRmsRaw);
    }
}

TEST(LinePlaneStatistics, CurrentStatisticsMoveTheLinesByTheCurrentMatrix) {
    ScratchDirectory scratch;
    // Lines along X lying 19.05 off the plane y = 0; the current matrix turns them by 90° about Z
    // and lifts them by 1, so each ends up perpendicular to its plane, 20 off it.
    std::vector<Line> lines;
    for (int i = 0; i < 10; ++i) lines.push_back({{20.0, 19.05, i * 1.0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {20.0, 19.05, i + 50.0}});
    auto c = Calibrate(lines, true, "0 -1 0 0\n1 0 0 0\n0 0 1 1\n0 0 0 1\n");

    EXPECT_EQ(c->angleRmsRaw, kHalfPi7 - std::acos(0.0));
    EXPECT_NEAR(c->startDistanceRmsRaw, 19.05, 1e-12);
    EXPECT_NEAR(c->endDistanceRmsRaw, 19.05, 1e-12);
    // Each turned direction matches its normal and adds 1. Sample 0 is left out of the sum, so ten
    // lines give 9/10.
    EXPECT_EQ(c->currentAngleRms, kHalfPi7 - std::acos(std::sqrt(9.0 / 10.0)));
    // The turn maps a start (20, 19.05, i) to (-19.05, 20, i) and the lift makes z i + 1. The
    // planes do not move, so the distance to y = 0 is 20.
    EXPECT_EQ(c->currentStartDistanceRms, 20.0);
    EXPECT_EQ(c->currentEndDistanceRms, 20.0);

    // The working arrays stay moved; the saved copies keep the samples as read.
    EXPECT_EQ(c->lineDirection[3].y, 1.0);
    EXPECT_EQ(c->startPoint[3].x, -19.05);
    EXPECT_EQ(c->startPoint[3].z, 4.0);
    EXPECT_EQ(c->endPoint[3].z, 54.0);
    EXPECT_EQ(c->planeNormal[3].y, 1.0);
    EXPECT_EQ(c->savedStartPoint[3].x, 20.0);
}

TEST(LinePlaneStatistics, EmptyInputComputesNothing) {
    ScratchDirectory scratch;
    // The matrix is not the identity, so any use of it would show. With no samples the results
    // must stay 0 instead of becoming a division by zero.
    auto c = Calibrate({}, false, "2 0 0 5 0 2 0 5 0 0 2 5");
    EXPECT_EQ(c->sampleCount, 0);
    for (double value : {c->angleRmsRaw, c->startDistanceRmsRaw, c->endDistanceRmsRaw, c->currentAngleRms,
                         c->currentStartDistanceRms, c->currentEndDistanceRms}) {
        EXPECT_EQ(value, 0.0);
    }
    EXPECT_FALSE(c->ComputeRawStatistics());
    EXPECT_FALSE(c->ComputeCurrentStatistics());
}

}  // namespace
