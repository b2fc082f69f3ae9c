/*
 * Checks two ways of fitting a plane to points, one through NEWMAT matrices and one from running
 * sums, against known planes and against each other. Newmat and Sums wrap the two calls into the
 * same Fit result, so one set of expectations can run over both. The running sums may differ from
 * the matrix form by 1e-12 in the normal, while the matrix form itself must match StepByStepNormal
 * to the last bit. That reference relies on NormalizePoints, which therefore has its own test at
 * the end. The noisy planes come from fixed seeds, so a failure repeats.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/plane_fit.h"
#include "support/message_log.h"

namespace {

using gyracal::FitPlane;
using gyracal::FitPlaneFromSums;
using gyracal::NormalizePoints;

// Tests compare the whole log with this text, so a fit that fails for all three axes must still
// write it just once.
constexpr char kSingularMessage[] = "Planar fit to the data caused a singular matrix.\n";

// The starting values matter: they are what the caller passes in, and a fit that finds no plane
// must leave the normal at 0, 0, 0, 1.
struct Fit {
    double centroid[4] = {0.0, 0.0, 0.0, 1.0};
    double normal[4] = {0.0, 0.0, 0.0, 1.0};
    std::string output;
};

Fit Newmat(const std::vector<Point4>& points) {
    Fit fit;
    gyracal::testing::MessageLog log;
    FitPlane(points, fit.centroid, fit.normal, log.observer());
    fit.output = log.lines();
    return fit;
}

Fit Sums(const std::vector<Point4>& points) {
    Fit fit;
    gyracal::testing::MessageLog log;
    FitPlaneFromSums(points.data(), points.size(), fit.centroid, fit.normal, log.observer());
    fit.output = log.lines();
    return fit;
}

// Points u·e1 + v·e2 + origin with Gaussian noise along every axis.
std::vector<Point4> NoisyPlane(std::mt19937& random, const double normal[3], const double origin[3], int count,
                               double halfWidth, double noise) {
    // (ny, -nx, 0) is perpendicular to the normal but shrinks to nothing when the normal nears the
    // z axis.
    double e1[3] = {normal[1], -normal[0], 0.0};
    // Near the z axis (1, 0, -nx/nz) is used instead; its product with the normal is nx - nx = 0.
    // For the normal (0, 0, 1) it gives (1, 0, 0), where the first choice would have length 0 and
    // the division below would give NaN.
    if (std::fabs(normal[2]) > 0.9) e1[0] = 1.0, e1[1] = 0.0, e1[2] = -normal[0] / normal[2];
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& c : e1) c /= l1;
    // The cross product of two perpendicular unit vectors is already of unit length, so e2 needs
    // no scaling.
    const double e2[3] = {normal[1] * e1[2] - normal[2] * e1[1], normal[2] * e1[0] - normal[0] * e1[2],
                          normal[0] * e1[1] - normal[1] * e1[0]};
    std::uniform_real_distribution<double> spread(-halfWidth, halfWidth);
    std::normal_distribution<double> jitter(0.0, noise);
    std::vector<Point4> points;
    for (int i = 0; i < count; ++i) {
        const double u = spread(random), v = spread(random);
        // Braces evaluate from left to right, so the three jitter draws go to x, y and z in a
        // fixed order and a seed gives the same points on each run of a build.
        points.push_back({origin[0] + u * e1[0] + v * e2[0] + jitter(random),
                          origin[1] + u * e1[1] + v * e2[1] + jitter(random),
                          origin[2] + u * e1[2] + v * e2[2] + jitter(random), 1.0});
    }
    return points;
}

TEST(FitPlane, TiltedPlaneGivesItsUnitNormalAndTheMeanOfThePoints) {
    std::vector<Point4> points;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) {
            const double x = 3.0 * i - 2.0, y = 1.5 * k + 0.25 * i;
            points.push_back({x, y, 0.5 * x + 1.0, 1.0});
            sum[0] += x, sum[1] += y, sum[2] += 0.5 * x + 1.0;
        }
    // The plane z = 0.5x + 1 has the normal (-0.5, 0, 1), whose length is the root of 1.25.
    const double expected[3] = {-0.5 / std::sqrt(1.25), 0.0, 1.0 / std::sqrt(1.25)};
    for (const Fit& fit : {Newmat(points), Sums(points)}) {
        EXPECT_EQ(fit.output, "");
        // Exact data: every fit that is not singular finds the plane, so the sign is not fixed.
        const double sign = fit.normal[2] < 0.0 ? -1.0 : 1.0;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sign * fit.normal[i], expected[i], 1e-12) << i;
        EXPECT_EQ(fit.normal[3], 1.0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(fit.centroid[i], sum[i] / 20.0, 1e-12);
        EXPECT_EQ(fit.centroid[3], 1.0);
    }
}

TEST(FitPlane, PlanePerpendicularToAnAxisLeavesOneFitWithoutAMessage) {
    std::vector<Point4> points;
    // x is constant, so solving for y or z meets a singular matrix and only the solution for x
    // remains. y grows with the square of i while z cycles through four values, which keeps the
    // points off a single line.
    for (int i = 0; i < 12; ++i) points.push_back({5.0, 0.7 * i * i - 3.0, 2.0 * (i % 4), 1.0});
    for (const Fit& fit : {Newmat(points), Sums(points)}) {
        EXPECT_EQ(fit.output, "");
        // Exact values are expected, since centring makes the x column zero and leaves the other
        // two coefficients nothing to fit.
        EXPECT_EQ(fit.normal[0], 1.0);
        EXPECT_EQ(fit.normal[1], 0.0);
        EXPECT_EQ(fit.normal[2], 0.0);
        EXPECT_EQ(fit.centroid[0], 5.0);
    }
}

TEST(FitPlane, NoUsableFitWritesTheMessageAndKeepsTheCallersNormal) {
    const std::vector<Point4> empty;
    const std::vector<Point4> single = {{1.0, 2.0, 3.0, 1.0}};
    const std::vector<Point4> repeated(6, Point4{1.0, 2.0, 3.0, 1.0});
    struct Case {
        const char* name;
        const std::vector<Point4>& points;
        // The mean of no points is 0/0, hence NaN. One point, or one point repeated, still has a
        // proper centroid, which must be written even though no normal can be found.
        bool centroidIsNan;
    } cases[] = {{"empty", empty, true}, {"single point", single, false}, {"one point repeated", repeated, false}};
    for (const Case& c : cases) {
        for (const Fit& fit : {Newmat(c.points), Sums(c.points)}) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(fit.output, kSingularMessage);
            EXPECT_EQ(fit.normal[0], 0.0);
            EXPECT_EQ(fit.normal[1], 0.0);
            EXPECT_EQ(fit.normal[2], 0.0);
            EXPECT_EQ(fit.normal[3], 1.0);
            EXPECT_EQ(std::isnan(fit.centroid[0]), c.centroidIsNan);
            if (!c.centroidIsNan) {
                EXPECT_EQ(fit.centroid[2], 3.0);
            }
        }
    }
}

// The running sums must give the normal of the matrix form to 1e-12, on planes of every
// orientation, far from the origin as the tracker's points are.
TEST(FitPlane, RunningSumsAgreeWithTheMatrixForm) {
    std::mt19937 random(7);
    // The list covers the three axes, tilted planes and a normal with no z part, so both ways of
    // choosing e1 in NoisyPlane are used.
    const double normals[][3] = {{0.0, 0.0, 1.0},      {1.0, 0.0, 0.0},     {0.0, 1.0, 0.0},
                                 {0.6, 0.0, 0.8},      {0.48, 0.6, 0.64},   {-0.2, 0.1, 0.9746794344808963},
                                 {0.7071067811865476, -0.7071067811865476, 0.0}};
    const double origins[][3] = {{0.0, 0.0, 0.0}, {1500.0, -300.0, -480.0}, {-2500.0, 4000.0, 120.0}};
    for (const auto& normal : normals)
        for (const auto& origin : origins)
            for (int count : {30, 200}) {
                const std::vector<Point4> points = NoisyPlane(random, normal, origin, count, 150.0, 0.05);
                const Fit a = Newmat(points), b = Sums(points);
                double difference = 0.0;
                // The signs are not evened out here: both forms must also pick the same one of the
                // two opposite normals.
                for (int i = 0; i < 3; ++i) difference = std::max(difference, std::fabs(a.normal[i] - b.normal[i]));
                EXPECT_LE(difference, 1e-12) << normal[0] << ' ' << normal[1] << ' ' << normal[2] << " at "
                                             << origin[0] << " n=" << count;
                // Centroids must be equal to the last bit, so a changed order of summation in just
                // one of the forms can show up here.
                for (int i = 0; i < 3; ++i) EXPECT_EQ(a.centroid[i], b.centroid[i]);
                // The fit recovers the plane it was made from.
                const double dot = a.normal[0] * normal[0] + a.normal[1] * normal[1] + a.normal[2] * normal[2];
                // The bound allows a tilt of about 0.0014 radians, room for noise of 0.05 on
                // points spread over 150 to either side.
                EXPECT_GT(std::fabs(dot), 1.0 - 1e-6);
            }
}

// The matrix form step by step as a reader of the method would write it, every product in its
// written order: the plane file's normal feeds every distance residual, so FitPlane must agree with
// it to the last bit, not merely closely.
void StepByStepNormal(const std::vector<Point4>& points, double normal[3]) {
    const int n = static_cast<int>(points.size());
    NEWMAT::Matrix A(n, 3);
    for (int g = 1; g <= n; ++g) {
        A(g, 1) = points[g - 1].x;
        A(g, 2) = points[g - 1].y;
        A(g, 3) = points[g - 1].z;
    }
    NEWMAT::Matrix P, N;
    // P holds one point per column with a fourth row of ones; dropping that row and transposing
    // gives Q one centred, scaled point per row.
    NormalizePoints(A, P, N);
    const NEWMAT::Matrix Q = P.Rows(1, 3).t();
    double best = 0.0;
    bool found = false;
    for (int j = 1; j <= 3; ++j) {
        NEWMAT::Matrix C = Q;
        // Each pass solves for coordinate j from the other two. Its own column is not needed as an
        // input, so it is given to the constant term.
        C.Column(j) = 1.0;
        const NEWMAT::Matrix B = C.t() * C;
        // Only an exact zero counts as singular. The pass is skipped silently, and if all three
        // are, normal keeps the caller's values.
        if (B.Determinant() == 0.0) continue;
        // This groups as (B.i() * C.t()) * Q.Column(j); multiplying the last two first is equal on
        // paper but may round differently.
        const NEWMAT::ColumnVector x = B.i() * C.t() * Q.Column(j);
        double v[3] = {-x(1), -x(2), -x(3)};
        // Slot j held the negated constant term and becomes the coefficient of coordinate j. For j
        // = 3, z = x1·a + x2·b + x3 turns into the normal (-x1, -x2, 1).
        v[j - 1] = 1.0;
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        NEWMAT::ColumnVector candidate(3);
        for (int i = 0; i < 3; ++i) candidate(i + 1) = v[i] / length;
        const double sum = (Q * candidate).SumSquare();
        // The candidate with the smallest sum of squared distances wins, and on a tie the earlier
        // axis stays. found lets the first usable candidate in, whatever its sum.
        if (!found || sum < best) {
            best = sum;
            found = true;
            for (int i = 0; i < 3; ++i) normal[i] = candidate(i + 1);
        }
    }
}

TEST(FitPlane, MatrixFormKeepsTheWrittenOrderOfEveryProduct) {
    std::mt19937 random(11);
    const double normals[][3] = {{0.0, 0.0, 1.0}, {0.48, 0.6, 0.64}, {0.6, 0.0, 0.8}};
    const double origin[3] = {1500.0, -300.0, -480.0};
    for (const auto& planeNormal : normals)
        for (int count : {12, 40}) {
            const std::vector<Point4> points = NoisyPlane(random, planeNormal, origin, count, 150.0, 0.05);
            double expected[3] = {0.0, 0.0, 0.0};
            StepByStepNormal(points, expected);
            const Fit fit = Newmat(points);
            // No tolerance here, unlike the comparison with the running sums: a reordered product
            // that changes one bit must fail.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(fit.normal[i], expected[i]) << i << " n=" << count;
        }
}

TEST(NormalizePoints, CentresAndScalesToMeanDistanceRootThree) {
    NEWMAT::Matrix A(4, 3);
    // Filled row by row, these are four points with the centroid (3, 2.75, 2), so all three axes
    // have an offset to remove.
    const double values[] = {1.0, 2.0, 3.0, 4.0, 0.0, -1.0, 10.0, 2.0, 5.0, -3.0, 7.0, 1.0};
    A << values;
    NEWMAT::Matrix P, N;
    NormalizePoints(A, P, N);
    ASSERT_EQ(P.Nrows(), 4);
    ASSERT_EQ(P.Ncols(), 4);
    ASSERT_EQ(N.Nrows(), 4);
    double meanDistance = 0.0;
    for (int g = 1; g <= 4; ++g) {
        meanDistance += std::sqrt(P(1, g) * P(1, g) + P(2, g) * P(2, g) + P(3, g) * P(3, g)) / 4.0;
        EXPECT_EQ(P(4, g), 1.0);
    }
    EXPECT_NEAR(meanDistance, std::sqrt(3.0), 1e-14);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(P.Row(i).Sum(), 0.0, 1e-13);
    NEWMAT::Matrix homogeneous(4, 4);
    // Setting all elements to 1 first leaves the fourth row as ones once the points overwrite the
    // upper three.
    homogeneous = 1.0;
    homogeneous.Rows(1, 3) = A.t();
    // N must be the very transform that turns the original points into P, not merely a matrix of
    // the right size.
    const NEWMAT::Matrix difference = N * homogeneous - P;
    EXPECT_LT(difference.MaximumAbsoluteValue(), 1e-14);
}

}  // namespace
