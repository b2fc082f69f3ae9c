/*
 * Checks the steps that complete a transform once its rotation is known: dropping samples whose
 * distance strays too far from the expected radius, solving for the translation by least squares,
 * and the full run that joins the two. The filter is fed RMS values directly, so its limit can be
 * chosen per case. The solver is compared with a separate least-squares solution written here. The
 * run is started from the state a rotation search leaves behind, and its recorded statistics are
 * recomputed from the samples.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic/calibration_builder.h"
#include "basic/sample_transform.h"
#include "basic/transform_estimation.h"
#include "support/test_support.h"

namespace {

using gyracal::FilterByDistance;
using gyracal::SolveTranslation;
using gyracal::testing::HandSample;
using gyracal::testing::MakeCalibration;
using gyracal::testing::ScratchDirectory;

// Must equal the expected distance, radius times scale, of the calibrations built below, because
// the limits and the right-hand sides are computed from it.
constexpr double kRadius = 19.05;

// Samples resting on the plane z = 0 with their start points at the given heights (end points 1 mm
// higher still).
std::vector<HandSample> AtHeights(const std::vector<double>& heights) {
    std::vector<HandSample> samples;
    for (double h : heights) {
        // The normal has length 1 and the plane passes through the origin, so a start point's
        // signed distance is simply h.
        samples.push_back({JVector(1, 2, h), JVector(1, 0, 0), JVector(0, 0, 0), JVector(0, 0, 1), JVector(5, 2, h + 1)});
    }
    return samples;
}

// Gives the filter tests a scratch directory and a way to call the filter while catching what it
// prints. The test framework creates a new fixture object for each test, so no directory is shared
// between them.
class DistanceFilter : public ::testing::Test {
protected:
    ScratchDirectory scratch;

    static bool Filter(GyraCalibration& c, double startRms, double endRms, std::string& out) {
        testing::internal::CaptureStdout();
        // The factor 2.0 sets the limit: a sample may deviate from the expected distance by up to
        // twice the amount by which the RMS deviates from it.
        const bool kept = FilterByDistance(startRms, endRms, 2.0, c);
        out = testing::internal::GetCapturedStdout();
        return kept;
    }
};

TEST_F(DistanceFilter, KeepsSamplesWithinTwiceTheDeviationOfTheRms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> heights;
        bool endPoints;
        double startRms, endRms;
        std::vector<bool> kept;
    };
    // An RMS of radius + 0.1 gives a limit of 0.2, so deviations of 0.15 and 0.19 stay and 0.25
    // goes. An RMS at the radius gives the limit 0, which still keeps a deviation of exactly 0.
    // With a NaN RMS no comparison holds, so even a height of 0 stays. In the end-point case the
    // start limit is 1.0 and lets sample 1 pass, while the end limit of 0.02 rejects its deviation
    // of 0.5.
    const Case cases[] = {
        {"all at the radius: nothing removed", {kRadius, kRadius, kRadius}, false, kRadius, 0, {true, true, true}},
        {"rms at the radius removes any deviation", {kRadius, kRadius + 0.001, kRadius}, false, kRadius, 0,
         {true, false, true}},
        {"deviation up to twice the rms deviation stays", {kRadius + 0.15, kRadius - 0.19, kRadius + 0.25}, false,
         kRadius + 0.1, 0, {true, true, false}},
        {"distances are taken without sign", {-kRadius, -kRadius - 0.5}, false, kRadius + 0.1, 0, {true, false}},
        {"a NaN rms removes nothing", {kRadius, 0.0}, false, nan, 0, {true, true}},
        {"end points decide too", {kRadius, kRadius + 0.5}, true, kRadius + 0.5, kRadius + 0.01, {true, false}},
        {"end points are ignored without them", {kRadius, kRadius + 0.5}, false, kRadius + 0.5, kRadius + 0.01,
         {true, true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = MakeCalibration(AtHeights(test.heights), test.endPoints);
        if (test.endPoints) {
            // The helper puts ends 1 above the starts, which would exceed the end limit of 0.02
            // for both samples; moving the ends leaves sample 1 as the one that fails.
            for (int i = 0; i < c->sampleCount; ++i) c->endPoint[i].z = kRadius;  // all ends at the radius
            c->endPoint[1].z = kRadius + 0.5;
        }
        std::string out;
        ASSERT_TRUE(Filter(*c, test.startRms, test.endRms, out));
        int kept = 0;
        for (std::size_t i = 0; i < test.kept.size(); ++i) {
            EXPECT_EQ(c->sampleValid[i], test.kept[i]) << i;
            kept += test.kept[i] ? 1 : 0;
        }
        // After a successful filter the count must agree with the flags, and the second printed
        // line must report that same number.
        EXPECT_EQ(c->validCount, kept);
        EXPECT_EQ(out, "Total Valid before filter by distance," + std::to_string(test.heights.size()) +
                           "\nTotal Valid after  filter by distance," + std::to_string(kept) + "\n");
    }
}

TEST_F(DistanceFilter, RemovingEverySampleFailsSilently) {
    auto c = MakeCalibration(AtHeights({kRadius + 1, kRadius - 1}), false);
    std::string out;
    // The RMS equals the radius, so the limit is 0 and both deviations of 1 are over it. On this
    // path the flags are already cleared while the count keeps its old value of 2 and no totals
    // are printed, so the count says nothing about the flags after a false result.
    EXPECT_FALSE(Filter(*c, kRadius, 0, out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(c->validCount, 2);
    EXPECT_FALSE(c->sampleValid[0]);
    EXPECT_FALSE(c->sampleValid[1]);
}

TEST_F(DistanceFilter, ExpectedDistanceIsScaledButNormalsAreNotDivided) {
    auto c = MakeCalibration(AtHeights({20.0, 20.0, 21.0}), false);
    c->smrRadius = 10.0;
    c->radiusScale = 2.0;  // expected 20
    for (int i = 0; i < 3; ++i) c->planeNormal[i] = JVector(0, 0, 1);
    c->planeNormal[2] = JVector(0, 0, 0.95238095238095238);  // 21 × 0.952… = 20
    std::string out;
    // The limit is 2 * 0.05 = 0.1. Sample 2 measures 21 * 0.952 = 20 and stays; dividing by the
    // normal's length would give 21 and remove it. This differs from the RMS measurement, which
    // does divide.
    EXPECT_TRUE(Filter(*c, 20.05, 0, out));
    EXPECT_TRUE(c->sampleValid[2]);
    c->planeNormal[1] = JVector(0, 0, 2);  // 40: far off
    // The limit is now 0.2. Sample 1 measures 20 * 2 = 40, which is 20 off; divided by the length
    // it would be 20 and stay.
    EXPECT_TRUE(Filter(*c, 20.1, 0, out));
    EXPECT_FALSE(c->sampleValid[1]);
}

// Independent least squares for n·t = (q − p)·n + r, by Cramer's rule on the normal equations.
void LeastSquares(const std::vector<JVector>& normals, const std::vector<double>& rhs, double* t) {
    double N[3][3] = {};
    double v[3] = {};
    // Each equation adds n·nᵀ to the matrix and n times its right-hand side to the vector. The
    // normals must span all three directions, or the determinant used as divisor below is zero.
    for (std::size_t k = 0; k < normals.size(); ++k) {
        const double n[3] = {normals[k].x, normals[k].y, normals[k].z};
        for (int r = 0; r < 3; ++r) {
            v[r] += n[r] * rhs[k];
            for (int c = 0; c < 3; ++c) N[r][c] += n[r] * n[c];
        }
    }
    const auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(N);
    for (int col = 0; col < 3; ++col) {
        double M[3][3];
        for (int r = 0; r < 3; ++r) {
            // Cramer's rule: the unknown number col is the determinant with that column replaced
            // by the right-hand side, over the plain determinant.
            for (int c = 0; c < 3; ++c) M[r][c] = (c == col) ? v[r] : N[r][c];
        }
        t[col] = det(M) / d;
    }
}

// Samples on planes of varied normals, their points off the radius by varying amounts.
std::vector<HandSample> VariedPlanes(int n) {
    std::vector<HandSample> samples;
    for (int i = 0; i < n; ++i) {
        // Has length 1, since 0.36 + 0.64 = 1, so the lengths added along it below are true
        // distances. The azimuth turns by 0.9 per sample, which keeps the normals independent.
        JVector normal(std::cos(0.9 * i) * 0.6, std::sin(0.9 * i) * 0.6, 0.8);
        const JVector q(10.0 * i, -3.0 * i, 2.0);
        // The start is 0 to 0.04 beyond the radius and the end 0 to 0.06 short of it, and both
        // carry the shift (0.3, 0.1, 0.5). A good translation therefore comes out near the
        // negative of that shift, but not exactly on it.
        const JVector start = q + normal * (kRadius + 0.01 * ((i * 7) % 5)) + JVector(0.3, 0.1, 0.5);
        const JVector end = q + normal * (kRadius - 0.02 * ((i * 3) % 4)) + JVector(0.3, 0.1, 0.5);
        samples.push_back({start, JVector(1, 0, 0), q, normal, end});
    }
    return samples;
}

TEST(SolveTranslation, IsTheLeastSquaresTranslationOfTheValidSamples) {
    ScratchDirectory scratch;
    for (bool endPoints : {false, true}) {
        SCOPED_TRACE(endPoints);
        auto c = MakeCalibration(VariedPlanes(15), endPoints);
        // Two flags are cleared and the count lowered to match, so a solver that ignored the flags
        // would miss the expected values.
        c->sampleValid[3] = false;
        c->sampleValid[8] = false;
        c->validCount = 13;
        std::vector<JVector> normals;
        std::vector<double> rhs;
        // End points add a second set of equations with the same normals: 26 rows in place of 13
        // for the same three unknowns.
        for (int pass = 0; pass < (endPoints ? 2 : 1); ++pass) {
            for (int i = 0; i < 15; ++i) {
                if (!c->sampleValid[i]) continue;
                const JVector& p = pass == 0 ? c->startPoint[i] : c->endPoint[i];
                normals.push_back(c->planeNormal[i]);
                // Follows from asking that the moved point lie one radius from its plane, (p + t -
                // q)·n = r, solved for n·t.
                rhs.push_back((c->planePoint[i] - p).DotProduct(c->planeNormal[i]) + kRadius);
            }
        }
        double expected[3];
        LeastSquares(normals, rhs, expected);
        double t[3];
        ASSERT_TRUE(SolveTranslation(*c, t));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k], expected[k], 1e-12) << k;
        // About the offset the samples were built with.
        EXPECT_NEAR(t[0], -0.3, 0.05);
        EXPECT_NEAR(t[1], -0.1, 0.05);
        EXPECT_NEAR(t[2], -0.5, 0.05);
    }
}

TEST(SolveTranslation, FailsOnSingularNormalEquations) {
    ScratchDirectory scratch;
    // The sevens are markers: a failed solve must leave the output as it was.
    double t[3] = {7, 7, 7};
    {
        std::vector<HandSample> zero = VariedPlanes(5);
        // Zero normals make the whole 3x3 matrix zero. Parallel normals, in the next block, fill
        // only its Z cell, so nothing fixes a shift in x or y.
        for (HandSample& s : zero) s.normal = JVector(0, 0, 0);
        auto c = MakeCalibration(zero, true);
        EXPECT_FALSE(SolveTranslation(*c, t));
    }
    {
        auto parallel = MakeCalibration(AtHeights({1, 2, 3, 4}), false);  // every normal along Z
        EXPECT_FALSE(SolveTranslation(*parallel, t));
    }
    EXPECT_EQ(t[0], 7.0);
}

TEST(RunEstimation, CompletesTheTransformFromTheRotationLeftBySearch) {
    ScratchDirectory scratch;
    auto c = MakeCalibration(VariedPlanes(15), true);
    // As the search leaves it: a rotation in the result, samples rotated, every flag set.
    const double rotation[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The rotation is a quarter turn taking (x, y) to (-y, x). The loop below stores (y, -x)
    // instead, which the turn takes back to (x, y), so the rotated samples are the ones
    // VariedPlanes made.
    std::copy(rotation, rotation + 16, c->resultTransform);
    for (int i = 0; i < 15; ++i) {
        // Rotate the saved samples back so that the rotation brings them home.
        for (JVector* p : {&c->savedStartPoint[i], &c->savedEndPoint[i], &c->savedLineDirection[i]}) {
            *p = JVector(p->y, -p->x, p->z);
        }
    }
    // The order counts: the saved samples are changed first, then copied to the working ones, and
    // only then rotated. Rotating before the restore would be undone by it.
    c->restoreSamples();
    gyracal::ApplyTransformToSamples(*c, c->resultTransform);
    std::fill(c->sampleValid, c->sampleValid + 3000, true);

    double rotatedStart = 0;
    double rotatedEnd = 0;
    // Taken before the run, because the run moves the samples; the same holds for the translation
    // solved below.
    gyracal::ComputeDistanceRms(*c, rotatedStart, rotatedEnd);
    // Every deviation has the same sign here, so the filter keeps all samples and the translation
    // is that of the rotated samples.
    double t[3];
    ASSERT_TRUE(SolveTranslation(*c, t));
    testing::internal::CaptureStdout();
    const bool done = gyracal::RunEstimation(*c);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done) << out;
    EXPECT_EQ(c->startDistanceRmsRotated, rotatedStart);
    EXPECT_EQ(c->endDistanceRmsRotated, rotatedEnd);
    EXPECT_EQ(out.rfind("Total Valid before filter by distance,15\n", 0), 0u) << out;

    EXPECT_EQ(c->validCount, 15);
    // The rotation cells and the last row stay as they were; the translation goes into cells 3, 7
    // and 11, the fourth column of the row-major matrix.
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15}) EXPECT_EQ(c->resultTransform[k], rotation[k]) << k;
    EXPECT_EQ(c->resultTransform[3], t[0]);
    EXPECT_EQ(c->resultTransform[7], t[1]);
    EXPECT_EQ(c->resultTransform[11], t[2]);

    // The samples carry the whole transform; the final statistics are measured on them.
    JVector start = c->savedStartPoint[4];
    JVector direction = c->savedLineDirection[4];
    // Starts from the saved sample, so the check fails if the rotation or the translation were
    // missing from the working samples or applied twice.
    gyracal::ApplyTransform(1, &direction, &start, c->resultTransform);
    EXPECT_EQ(c->startPoint[4].x, start.x);
    EXPECT_EQ(c->lineDirection[4].y, direction.y);
    double finalStart = 0;
    double finalEnd = 0;
    gyracal::ComputeDistanceRms(*c, finalStart, finalEnd);
    EXPECT_EQ(c->startDistanceRmsFinal, finalStart);
    EXPECT_EQ(c->endDistanceRmsFinal, finalEnd);
    EXPECT_NEAR(finalStart, kRadius, 0.05);
}

TEST(RunEstimation, StopsWithoutSamplesOrWhenTheFilterEmptiesTheSet) {
    ScratchDirectory scratch;
    {
        auto c = MakeCalibration({}, false);
        // The run must stop before it measures anything: with no samples to count the RMS would be
        // NaN, not the 0 expected here.
        EXPECT_FALSE(gyracal::RunEstimation(*c));
        EXPECT_EQ(c->startDistanceRmsRotated, 0.0);
    }
    {
        // Two samples deviating by the same amount either way: the RMS sits almost at the radius,
        // so both go.
        auto c = MakeCalibration(AtHeights({kRadius + 1, kRadius - 1}), false);
        // The RMS is sqrt(19.05² + 1), about 19.076, so it deviates by only 0.026 while each
        // sample deviates by 1. The preset 5.0 shows that the translation cells are zeroed even
        // when the run then stops.
        c->resultTransform[3] = 5.0;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(gyracal::RunEstimation(*c));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(c->resultTransform[3], 0.0);
        EXPECT_EQ(c->validCount, 2);
    }
}

}  // namespace
