// The comparison of two calibrations: the χ² tail it rests on, the difference in the covariance's
// own parameters, and what it refuses to compare.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math_constants.h"
#include "gyracal/consistency.h"

namespace gyracal {
namespace {

TEST(ChiSquareSurvival, MatchesTabulatedQuantiles) {
    // (x, dof, P(χ² ≥ x)) from the usual tables: the 5 % and 1 % points, and the medians.
    const struct {
        double x;
        int dof;
        double p;
    } table[] = {{3.841459, 1, 0.05}, {5.991465, 2, 0.05}, {9.487729, 4, 0.05}, {12.591587, 6, 0.05},
                 {16.811894, 6, 0.01}, {0.454936, 1, 0.5}, {4.351460, 5, 0.5},  {2.366, 3, 0.5},
                 {11.070498, 5, 0.05}};
    // The tolerance of 2e-4 leaves room for the rounding of the tabulated x values.
    for (const auto& row : table) EXPECT_NEAR(ChiSquareSurvival(row.x, row.dof), row.p, 2e-4) << row.x << " " << row.dof;
    // The ends of the range are exact: all the probability lies at or above 0 and none at
    // infinity. Zero degrees of freedom has no answer here, which is reported as NaN.
    EXPECT_EQ(ChiSquareSurvival(0.0, 4), 1.0);
    EXPECT_EQ(ChiSquareSurvival(std::numeric_limits<double>::infinity(), 4), 0.0);
    EXPECT_TRUE(std::isnan(ChiSquareSurvival(1.0, 0)));
}

// An estimate with the identity as its matrix and independent parameters that share one standard
// deviation. Comparing two of them gives each difference the variance 2σ², so σ_diff = √2·σ, the
// unit used in the tests below.
CalibrationEstimate Estimate(int parameters, double sigma) {
    CalibrationEstimate e;
    e.parameter_count = parameters;
    e.matrix = IdentityMatrix();
    e.covariance.assign(static_cast<std::size_t>(parameters * parameters), 0.0);
    // Diagonal entry i of the row-major square lies at i · parameters + i: for six parameters 0,
    // 7, 14, 21, 28 and 35.
    for (int i = 0; i < parameters; ++i) e.covariance[static_cast<std::size_t>(i * parameters + i)] = sigma * sigma;
    return e;
}

TEST(CompareCalibrations, DifferenceInTheCovariancesParameters) {
    // Multi-file: B is A turned by 2σ_diff about y (on the left) and moved by 1σ_diff along z.
    const double sigma = 1e-4;
    const CalibrationEstimate a = Estimate(6, sigma);
    CalibrationEstimate b = a;
    // 2σ_diff = 2 · √2 · 1e-4, about 2.83e-4 radians.
    const double angle = 2.0 * std::sqrt(2.0) * sigma;
    // The matrix is 4×4 by rows, so elements 0, 2, 8 and 10 carry a rotation about y and element
    // 11 is the translation along z.
    b.matrix[0] = std::cos(angle);
    b.matrix[2] = std::sin(angle);
    b.matrix[8] = -std::sin(angle);
    b.matrix[10] = std::cos(angle);
    b.matrix[11] = std::sqrt(2.0) * sigma;
    const Consistency c = CompareCalibrations(a, b);
    ASSERT_TRUE(c.comparable) << c.problem;
    EXPECT_EQ(c.degrees_of_freedom, 6);
    // Components 0 to 2 are the rotations, reported in degrees, and 3 to 5 the translations; index
    // 1 is therefore y and index 5 is z.
    EXPECT_NEAR(c.components[1].difference, angle * kDegreesPerRadian, 1e-12);
    EXPECT_NEAR(c.components[5].difference, std::sqrt(2.0) * sigma, 1e-15);
    // The two shifts add in squares: 2² + 1² = 5. With 6 degrees of freedom that leaves a tail of
    // about 0.54, far from a rejection.
    EXPECT_NEAR(c.chi_square, 5.0, 1e-8);
    EXPECT_NEAR(c.p_value, ChiSquareSurvival(5.0, 6), 1e-12);
    EXPECT_TRUE(c.consistent);
    // E_n with k = 2 on both: 2σ_diff / (2σ_diff) for the rotation about y.
    EXPECT_NEAR(c.components[1].normalised_error, 1.0, 1e-9);

    // Now z differs by 5σ_diff, so χ² = 2² + 5² = 29 and the tail falls to about 6e-5. The verdict
    // must name z, the larger of the two deviations.
    b.matrix[11] = 5.0 * std::sqrt(2.0) * sigma;
    const Consistency apart = CompareCalibrations(a, b);
    EXPECT_FALSE(apart.consistent);
    EXPECT_NE(apart.verdict.find("NOT consistent"), std::string::npos) << apart.verdict;
    EXPECT_NE(apart.verdict.find("translation z"), std::string::npos) << apart.verdict;
}

// With four parameters component 0 is the rotation about z. The angle is negative so that a lost
// sign shows in the difference.
TEST(CompareCalibrations, BasicComparesTheAngleAboutZ) {
    const CalibrationEstimate a = Estimate(4, 1e-3);
    CalibrationEstimate b = a;
    const double angle = -3e-3;
    // Elements 0, 1, 4 and 5 are the upper left 2×2 block, where a rotation about z lives.
    b.matrix[0] = b.matrix[5] = std::cos(angle);
    b.matrix[1] = -std::sin(angle);
    b.matrix[4] = std::sin(angle);
    const Consistency c = CompareCalibrations(a, b);
    ASSERT_TRUE(c.comparable);
    EXPECT_NEAR(c.components[0].difference, angle * kDegreesPerRadian, 1e-12);
    // (3e-3)² / (2 · 1e-6) = 4.5, the other three differences being zero.
    EXPECT_NEAR(c.chi_square, 4.5, 1e-9);
}

// Worked by hand. For an even number 2m of numerator degrees of freedom the F tail is a finite
// sum: P(F(2m, d) ≥ f) = x^{d/2} Σ_{j<m} C(d/2 + j − 1, j) (1 − x)^j with x = d / (d + 2m f); and the
// χ² tail of 4 degrees of freedom is e^{−x/2} (1 + x/2).
double FTail4(double f, double d2) {
    const double x = d2 / (d2 + 4.0 * f), a = 0.5 * d2;
    return std::pow(x, a) * (1.0 + a * (1.0 - x));
}
double FTail6(double f, double d2) {
    const double x = d2 / (d2 + 6.0 * f), a = 0.5 * d2;
    return std::pow(x, a) * (1.0 + a * (1.0 - x) + a * (a + 1.0) / 2.0 * (1.0 - x) * (1.0 - x));
}

CalibrationEstimate TurnedAboutZ(const CalibrationEstimate& a, double angle) {
    CalibrationEstimate b = a;
    b.matrix[0] = b.matrix[5] = std::cos(angle);
    b.matrix[1] = -std::sin(angle);
    b.matrix[4] = std::sin(angle);
    return b;
}

TEST(CompareCalibrations, WorkedChiSquareAndHotellingCases) {
    const double sigma = 1e-3;
    // Basic, Δ = 3σ about z over Σ_A + Σ_B = 2σ²: T² = 4.5.
    CalibrationEstimate a = Estimate(4, sigma);
    CalibrationEstimate b = TurnedAboutZ(a, 3.0 * sigma);
    Consistency known = CompareCalibrations(a, b);
    ASSERT_TRUE(known.comparable);
    EXPECT_EQ(known.test, "chi-square");
    EXPECT_NEAR(known.chi_square, 4.5, 1e-9);
    EXPECT_NEAR(known.p_value, std::exp(-2.25) * (1.0 + 2.25), 1e-9);

    // Both covariances on 10 degrees of freedom, equal: each carries half of the metric, so
    // Welch–Satterthwaite gives ν = (2 + 2)² / (2²/10 + 2²/10) = 20, and
    // F = T² (ν − 4 + 1) / (4 ν) = 4.5 · 17 / 80 on (4, 17) degrees of freedom.
    a.degrees_of_freedom = 10.0;
    b.degrees_of_freedom = 10.0;
    const Consistency hotelling = CompareCalibrations(a, b);
    ASSERT_TRUE(hotelling.comparable);
    EXPECT_EQ(hotelling.test, "F");
    EXPECT_NEAR(hotelling.chi_square, 4.5, 1e-9);
    EXPECT_NEAR(hotelling.covariance_dof, 20.0, 1e-9);
    EXPECT_NEAR(hotelling.p_value, FTail4(4.5 * 17.0 / 80.0, 17.0), 1e-9);

    // One of them known exactly: ν = 4² / (2²/10) = 40, F = T² · 37 / 160 on (4, 37).
    b.degrees_of_freedom = std::numeric_limits<double>::infinity();
    const Consistency oneKnown = CompareCalibrations(a, b);
    EXPECT_NEAR(oneKnown.covariance_dof, 40.0, 1e-9);
    EXPECT_NEAR(oneKnown.p_value, FTail4(4.5 * 37.0 / 160.0, 37.0), 1e-9);

    // Multi-file, T² = 5 (the case above), both on 12: ν = 6² / (2 · 3²/12) = 24, F = 5 · 19 / 144.
    CalibrationEstimate a6 = Estimate(6, sigma);
    CalibrationEstimate b6 = a6;
    b6.matrix[11] = std::sqrt(2.0) * sigma * std::sqrt(5.0);
    a6.degrees_of_freedom = b6.degrees_of_freedom = 12.0;
    const Consistency multi = CompareCalibrations(a6, b6);
    ASSERT_TRUE(multi.comparable);
    EXPECT_NEAR(multi.chi_square, 5.0, 1e-8);
    EXPECT_NEAR(multi.covariance_dof, 24.0, 1e-9);
    EXPECT_NEAR(multi.p_value, FTail6(5.0 * 19.0 / 144.0, 19.0), 1e-9);
}

// What the F test is for: T² = 10 on 4 parameters is beyond the χ² test's 5 % point
// (p = 6 e^{−5} = 0.040), but covariances estimated on 10 degrees of freedom each explain it
// (p = 0.12): the χ² test would call such pairs inconsistent far more often than 5 %.
TEST(CompareCalibrations, EstimatedCovariancesWidenTheTail) {
    CalibrationEstimate a = Estimate(4, 1e-3);
    CalibrationEstimate b = TurnedAboutZ(a, std::sqrt(20.0) * 1e-3);
    const Consistency known = CompareCalibrations(a, b);
    EXPECT_NEAR(known.p_value, 6.0 * std::exp(-5.0), 1e-9);
    EXPECT_FALSE(known.consistent);
    a.degrees_of_freedom = b.degrees_of_freedom = 10.0;
    const Consistency estimated = CompareCalibrations(a, b);
    EXPECT_NEAR(estimated.p_value, FTail4(10.0 * 17.0 / 80.0, 17.0), 1e-9);
    EXPECT_GT(estimated.p_value, 0.1);
    EXPECT_TRUE(estimated.consistent);
}

TEST(CompareCalibrations, DirectionsNeitherFixesLeaveTheTest) {
    // Neither calibration fixes z: the test has 5 degrees of freedom, whatever z differs by.
    CalibrationEstimate a = Estimate(6, 1e-3);
    // Entry 35 is the last on the 6×6 diagonal, the variance of z; b is copied afterwards and so
    // has the same zero.
    a.covariance[35] = 0.0;
    CalibrationEstimate b = a;
    // Against the σ_diff of the other parameters, about 1.4e-3, this would be some 7000
    // deviations; χ² must stay at 0 all the same.
    b.matrix[11] = 10.0;
    const Consistency c = CompareCalibrations(a, b);
    ASSERT_TRUE(c.comparable);
    EXPECT_EQ(c.degrees_of_freedom, 5);
    EXPECT_NEAR(c.chi_square, 0.0, 1e-12);
}

TEST(CompareCalibrations, AnInflatedTranslationVarianceLeavesTheRotationsInTheTest) {
    // A: σ 1e-4 rad and 0.01 mm. B: the same rotations, translations known only to 10 km, and turned
    // 0.86° about z. In radians and millimetres the rank floor (1e-12 of 1e8 mm²) dropped every
    // rotation and called the two consistent; in scaled parameters the turn is 75 σ.
    CalibrationEstimate a = Estimate(6, 1e-4);
    for (int i = 3; i < 6; ++i) a.covariance[static_cast<std::size_t>(i * 6 + i)] = 1e-4;
    CalibrationEstimate b = a;
    for (int i = 3; i < 6; ++i) b.covariance[static_cast<std::size_t>(i * 6 + i)] = 1e8;
    const double angle = 0.86 / kDegreesPerRadian;
    b.matrix[0] = b.matrix[5] = std::cos(angle);
    b.matrix[1] = -std::sin(angle);
    b.matrix[4] = std::sin(angle);
    const Consistency c = CompareCalibrations(a, b);
    ASSERT_TRUE(c.comparable) << c.problem;
    EXPECT_EQ(c.degrees_of_freedom, 6);
    EXPECT_NEAR(c.chi_square, angle * angle / 2e-8, 1e-6 * angle * angle / 2e-8);
    EXPECT_FALSE(c.consistent) << c.verdict;
}

TEST(CompareCalibrations, RefusesWhatCannotBeCompared) {
    const CalibrationEstimate basic = Estimate(4, 1e-3);
    const CalibrationEstimate multi = Estimate(6, 1e-3);
    CalibrationEstimate notANumber = multi;
    notANumber.covariance[7] = std::nan("");
    CalibrationEstimate shortCovariance = multi;
    shortCovariance.covariance.resize(16);
    CalibrationEstimate negative = multi;
    negative.covariance[0] = -1.0;
    const CalibrationEstimate zero = Estimate(6, 0.0);
    CalibrationEstimate far = multi;
    far.matrix[3] = 1e308;
    CalibrationEstimate lopsided = multi;
    lopsided.covariance[1] = 1e-7;
    CalibrationEstimate negativeDof = multi;
    negativeDof.degrees_of_freedom = -5.0;
    CalibrationEstimate nanDof = multi;
    nanDof.degrees_of_freedom = std::nan("");
    CalibrationEstimate doubled = multi;
    for (int i : {0, 5, 10}) doubled.matrix[static_cast<std::size_t>(i)] = 2.0;
    CalibrationEstimate mirrored = multi;
    mirrored.matrix[10] = -1.0;
    CalibrationEstimate lastRow = multi;
    lastRow.matrix[12] = 0.5;
    CalibrationEstimate noCoverage = multi;
    noCoverage.coverage_factor = 0.0;
    const struct {
        CalibrationEstimate a, b;
        double significance;
        const char* says;
    } cases[] = {
        {basic, multi, 0.05, "different transforms"},
        {multi, notANumber, 0.05, "not a finite number"},
        {multi, shortCovariance, 0.05, "36 numbers"},
        {negative, negative, 0.05, "positive semi-definite"},
        {zero, zero, 0.05, "both covariances are zero"},
        {multi, multi, 1.5, "between 0 and 1"},
        {Estimate(5, 1.0), Estimate(5, 1.0), 0.05, "neither 4"},
        {multi, far, 0.05, "beyond any accessory's"},
        {far, far, 0.05, "beyond any accessory's"},
        {multi, lopsided, 0.05, "not symmetric"},
        {multi, negativeDof, 0.05, "degrees of freedom of B"},
        {nanDof, multi, 0.05, "degrees of freedom of A"},
        {multi, doubled, 0.05, "not orthonormal"},
        {multi, mirrored, 0.05, "reflection"},
        {multi, lastRow, 0.05, "last row"},
        {multi, noCoverage, 0.05, "coverage factor"},
    };
    for (const auto& c : cases) {
        const Consistency result = CompareCalibrations(c.a, c.b, c.significance);
        EXPECT_FALSE(result.comparable) << c.says;
        EXPECT_FALSE(result.consistent) << c.says;
        EXPECT_NE(result.problem.find(c.says), std::string::npos) << result.problem;
    }
}

}  // namespace
}  // namespace gyracal
