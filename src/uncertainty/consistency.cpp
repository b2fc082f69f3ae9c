/*
 * Tests whether two calibrations of the same kind agree within their stated uncertainties.
 * CompareCalibrations checks both estimates, takes the difference of their parameters and the sum
 * of their covariances, scales both by the summed standard uncertainties and forms a squared
 * Mahalanobis distance through a pseudo-inverse. That distance goes to the chi-square tail when
 * the covariances rest on infinite degrees of freedom, and to the F tail otherwise. The normalised
 * errors per parameter come afterwards and serve the report: the decision rests on the joint
 * p-value alone. Input that cannot be tested leaves early through Refuse, with a reason.
 */
#include "gyracal/consistency.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/math_constants.h"
#include "core/finite_matrix.h"
#include "core/incomplete_beta.h"
#include "core/rigid_transform.h"
#include "core/text_format.h"
#include "uncertainty/rotation_difference.h"
#include "uncertainty/symmetric_eigen.h"

namespace gyracal {

namespace {

// Directions of the summed covariance below this share of its largest eigenvalue are taken as
// not fixed by either calibration: they are left out of the test (and its degrees of freedom). The
// test is made in parameters scaled by their summed standard uncertainties, so the floor compares
// correlations: in radians and millimetres it compared rad² with mm², and an inflated translation
// variance pushed every rotation out of the test.
constexpr double kRankFloor = 1e-12;
// How far a covariance may be from symmetric, relative to the root of its two variances: a covariance
// written with 17 digits is symmetric to the last bit.
constexpr double kSymmetryTolerance = 1e-9;

bool Finite(const std::vector<double>& values) {
    for (double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// What makes one calibration's figures unfit for a test, or "".
std::string EstimateProblem(const CalibrationEstimate& e, const char* which) {
    const std::string matrix = RigidTransformProblem(e.matrix);
    if (!matrix.empty()) return FormatText("the matrix of %s is no rigid transform: %s", which, matrix.c_str());
    // The p × p indexing below relies on the caller having checked the covariance's size, and its
    // values for NaN and infinity, beforehand.
    const int p = e.parameter_count;
    for (int r = 0; r < p; ++r) {
        const double variance = e.covariance[static_cast<std::size_t>(r * p + r)];
        if (variance < 0.0)
            return FormatText("the covariance of %s is not positive semi-definite (variance %d is negative)", which, r + 1);
        for (int c = r + 1; c < p; ++c) {
            const double upper = e.covariance[static_cast<std::size_t>(r * p + c)];
            const double lower = e.covariance[static_cast<std::size_t>(c * p + r)];
            const double scale = std::sqrt(variance * e.covariance[static_cast<std::size_t>(c * p + c)]);
            // The tolerance grows with the two standard uncertainties: variances 4 and 9 give a
            // scale of 6, so the mirrored elements may differ by 6e-9. Where a variance is zero
            // the scale is zero too, and the two must be equal.
            if (std::fabs(upper - lower) > kSymmetryTolerance * scale)
                return FormatText("the covariance of %s is not symmetric (elements %d,%d and %d,%d differ)", which, r + 1,
                                  c + 1, c + 1, r + 1);
        }
    }
    // Written as a negated comparison so that NaN is refused as well. Infinity passes: it means a
    // covariance known exactly and later selects the chi-square test. The coverage factor below
    // must be finite, as it multiplies a standard uncertainty.
    if (!(e.degrees_of_freedom > 0.0))
        return FormatText("the degrees of freedom of %s (%g) are not a positive number", which, e.degrees_of_freedom);
    if (!(e.coverage_factor > 0.0) || !std::isfinite(e.coverage_factor))
        return FormatText("the coverage factor of %s (%g) is not a positive finite number", which, e.coverage_factor);
    return "";
}

// Takes the result by value, so figures filled in before the refusal, such as the significance or
// the rotation difference, still reach the caller.
Consistency Refuse(Consistency result, const std::string& problem) {
    result.comparable = false;
    result.problem = problem;
    result.verdict = "not compared: " + problem;
    return result;
}

}  // namespace

// The order is that of the covariance rows and of `delta` in CompareCalibrations: rotations first,
// the three translations last. Other counts give an empty list.
std::vector<std::string> CovarianceParameterNames(int parameterCount) {
    if (parameterCount == 4) return {"rz_rad", "tx_mm", "ty_mm", "tz_mm"};
    if (parameterCount == 6) return {"rx_rad", "ry_rad", "rz_rad", "tx_mm", "ty_mm", "tz_mm"};
    return {};
}

// The probability that a chi-square variable exceeds x, from the finite sums that exist for whole
// degrees of freedom, so no incomplete gamma function is needed. NaN or fewer than one degree of
// freedom gives NaN.
double ChiSquareSurvival(double x, int dof) {
    if (dof < 1 || std::isnan(x)) return std::nan("");
    if (x <= 0.0) return 1.0;
    // Has to return before the sums, where an infinite term times exp(−∞) = 0 would give NaN.
    if (std::isinf(x)) return 0.0;
    const double half = 0.5 * x;
    double sum = 0.0;
    // Even: exp(−x/2) · Σ (x/2)^i / i! for i below dof/2, each term made from the one before. With
    // x = 2 and dof = 4 the terms are 1 and 1, giving 2/e ≈ 0.736.
    if (dof % 2 == 0) {
        double term = 1.0;
        for (int i = 0; i < dof / 2; ++i) {
            if (i > 0) term *= half / i;
            sum += term;
        }
        return std::min(1.0, std::exp(-half) * sum);
    }
    // Odd: 2(1 − Φ(√x)) + 2φ(√x)·Σ x^{(2j−1)/2} / (1·3·…·(2j−1)).
    const double root = std::sqrt(x);
    double term = root;
    // With one degree of freedom the loop does not run and only the erfc part remains.
    for (int j = 1; j <= (dof - 1) / 2; ++j) {
        if (j > 1) term *= x / (2.0 * j - 1.0);
        sum += term;
    }
    const double density = std::exp(-half) / std::sqrt(2.0 * kPi);
    // erfc(√x/√2) equals 2(1 − Φ(√x)) but keeps its digits far out in the tail, where the
    // subtraction would cancel to zero.
    return std::min(1.0, std::erfc(root / std::sqrt(2.0)) + 2.0 * density * sum);
}

// Uses the identity between the F tail and the regularized incomplete beta function. With d1 = d2
// = 2 and x = 1 the argument is 2/4 and the result 0.5. The degrees of freedom may be fractional,
// which the effective ones computed below usually are.
double FisherSurvival(double x, double d1, double d2) {
    if (!(d1 > 0.0) || !(d2 > 0.0) || std::isnan(x)) return std::nan("");
    if (x <= 0.0) return 1.0;
    if (std::isinf(x)) return 0.0;
    return RegularizedBeta(0.5 * d2, 0.5 * d1, d2 / (d2 + d1 * x));
}

Consistency CompareCalibrations(const CalibrationEstimate& a, const CalibrationEstimate& b, double significance) {
    Consistency result;
    result.significance = significance;
    const int p = a.parameter_count;
    if (!(significance > 0.0 && significance < 1.0)) return Refuse(result, "the significance must lie between 0 and 1");
    if (p != 4 && p != 6) return Refuse(result, "a calibration has neither 4 (basic) nor 6 (multi-file) parameters");
    if (b.parameter_count != p) {
        return Refuse(result, "one calibration is basic (4 parameters) and the other multi-file (6): they "
                              "calibrate different transforms");
    }
    const auto cells = static_cast<std::size_t>(p * p);
    if (a.covariance.size() != cells || b.covariance.size() != cells)
        return Refuse(result, "a covariance does not hold " + std::to_string(cells) + " numbers");
    if (!Finite(a.covariance) || !Finite(b.covariance) || !FiniteMatrix(a.matrix) || !FiniteMatrix(b.matrix))
        return Refuse(result, "a matrix or a covariance holds a value that is not a finite number");
    // Runs after the size and finiteness checks it depends on. When both estimates are unfit, A's
    // problem is the one reported.
    for (const std::string& problem : {EstimateProblem(a, "A"), EstimateProblem(b, "B")})
        if (!problem.empty()) return Refuse(result, problem);

    double rotation[3];
    uncertainty::LeftRotationDifference(a.matrix, b.matrix, rotation);
    result.rotation_difference_deg =
        std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] + rotation[2] * rotation[2]) *
        kDegreesPerRadian;
    const double translation[3] = {b.matrix[3] - a.matrix[3], b.matrix[7] - a.matrix[7], b.matrix[11] - a.matrix[11]};
    result.translation_difference_mm = std::sqrt(translation[0] * translation[0] + translation[1] * translation[1] +
                                                 translation[2] * translation[2]);
    std::vector<double> delta;
    if (p == 4) {
        // A basic calibration has rotation about z as its only angle, so the x and y components
        // count in the reported rotation difference but not in the test.
        delta = {rotation[2], translation[0], translation[1], translation[2]};
    } else {
        delta = {rotation[0], rotation[1], rotation[2], translation[0], translation[1], translation[2]};
    }

    std::vector<double> sum(cells);
    // Adding the covariances gives that of the difference only if the errors of the two
    // calibrations are independent. Two finite values can still add up to infinity, hence the
    // check that follows.
    for (std::size_t i = 0; i < cells; ++i) sum[i] = a.covariance[i] + b.covariance[i];
    if (!Finite(sum)) return Refuse(result, "the summed covariance overflows");
    // Each parameter in units of its summed standard uncertainty (1 where neither states one: its
    // row is zero and it leaves the test).
    std::vector<double> unit(static_cast<std::size_t>(p));
    for (int i = 0; i < p; ++i) {
        const double sd = std::sqrt(sum[static_cast<std::size_t>(i * p + i)]);
        unit[static_cast<std::size_t>(i)] = sd > 0.0 ? sd : 1.0;
    }
    // Divides element r,c by the units of both parameters: a covariance of 3 between uncertainties
    // 2 and 3 becomes 0.5. The sum, A and B must share the same units, so that scaled A plus
    // scaled B remains the scaled sum.
    auto scaled = [&](const std::vector<double>& m) {
        std::vector<double> out(cells);
        for (int r = 0; r < p; ++r)
            for (int c = 0; c < p; ++c)
                out[static_cast<std::size_t>(r * p + c)] =
                    m[static_cast<std::size_t>(r * p + c)] / (unit[static_cast<std::size_t>(r)] * unit[static_cast<std::size_t>(c)]);
        return out;
    };
    const std::vector<double> correlation = scaled(sum), scaledA = scaled(a.covariance), scaledB = scaled(b.covariance);
    std::vector<double> scaledDelta(static_cast<std::size_t>(p));
    for (std::size_t i = 0; i < scaledDelta.size(); ++i) scaledDelta[i] = delta[i] / unit[i];
    if (!Finite(scaledDelta)) return Refuse(result, "the difference of the two calibrations is not a finite number");

    const uncertainty::SymmetricEigen eigen = uncertainty::Decompose(correlation, p);
    // Rounding can push a zero eigenvalue slightly negative, so with a largest one of 2 values
    // down to −2e-12 are accepted. The negated comparison also refuses NaN.
    if (!(eigen.values.front() >= -kRankFloor * std::fabs(eigen.values.back())))
        return Refuse(result, "the summed covariance is not positive semi-definite");
    int rank = 0;
    // `rank` counts the directions kept and takes the place of p as the test's degrees of freedom:
    // four parameters, one of them without any stated variance, leave at most 3.
    const std::vector<double> inverse = uncertainty::PseudoInverse(eigen, kRankFloor, &rank);
    if (rank == 0) return Refuse(result, "neither calibration states an uncertainty (both covariances are zero)");

    double chi = 0.0;
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c)
            chi += scaledDelta[static_cast<std::size_t>(r)] * inverse[static_cast<std::size_t>(r * p + c)] *
                   scaledDelta[static_cast<std::size_t>(c)];
    }
    // Rounding may leave the quadratic form just below zero, which would make the square root NaN.
    chi = std::max(0.0, chi);
    result.comparable = true;
    result.degrees_of_freedom = rank;
    result.chi_square = chi;
    result.mahalanobis = std::sqrt(chi);
    // Welch–Satterthwaite over the two covariances, each weighed by its share of the test's metric.
    double shareA = 0.0, shareB = 0.0;
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
            const auto rc = static_cast<std::size_t>(r * p + c), cr = static_cast<std::size_t>(c * p + r);
            // Sums up the trace of the inverse times each covariance, so the two shares add up to
            // about the rank. For equal covariances of rank 4 each share is 2; with 50 degrees of
            // freedom each, the result is 16 / (0.08 + 0.08) = 100.
            shareA += inverse[rc] * scaledA[cr];
            shareB += inverse[rc] * scaledB[cr];
        }
    }
    // An exactly known covariance adds nothing to the denominator; if both are exact the total is
    // infinite. Stated degrees of freedom below 1 count as 1.
    const double termA = std::isinf(a.degrees_of_freedom) ? 0.0 : shareA * shareA / std::max(1.0, a.degrees_of_freedom);
    const double termB = std::isinf(b.degrees_of_freedom) ? 0.0 : shareB * shareB / std::max(1.0, b.degrees_of_freedom);
    result.covariance_dof = termA + termB > 0.0 ? (shareA + shareB) * (shareA + shareB) / (termA + termB)
                                                : std::numeric_limits<double>::infinity();
    if (std::isinf(result.covariance_dof)) {
        result.test = "chi-square";
        result.p_value = ChiSquareSurvival(chi, rank);
    } else {
        // Hotelling: fewer degrees of freedom than parameters leave no test of its own, so ν is
        // taken at least as large as the parameters.
        const double nu = std::max(result.covariance_dof, static_cast<double>(rank));
        // Turns Hotelling's T² into an F value. Rank 4 and ν = 100 give d2 = 97, so a chi of 8
        // becomes 8 · 97 / 400 = 1.94. As ν is at least the rank, d2 never falls below 1.
        const double d2 = nu - rank + 1.0;
        result.test = "F";
        result.p_value = FisherSurvival(chi * d2 / (rank * nu), rank, d2);
    }
    result.consistent = result.p_value >= significance;

    const char* names4[] = {"rotation about z", "translation x", "translation y", "translation z"};
    const char* names6[] = {"rotation about x", "rotation about y", "rotation about z",
                            "translation x",    "translation y",    "translation z"};
    int worst = 0;
    for (int i = 0; i < p; ++i) {
        // The last three parameters are translations in either layout, so the angles are index 0
        // of four or indices 0 to 2 of six.
        const bool angle = i < p - 3;
        const double scale = angle ? kDegreesPerRadian : 1.0;
        const auto d = static_cast<std::size_t>(i * p + i);
        ConsistencyComponent component;
        component.name = p == 4 ? names4[i] : names6[i];
        component.unit = angle ? "deg" : "mm";
        component.difference = delta[static_cast<std::size_t>(i)] * scale;
        component.standard_uncertainty = std::sqrt(std::max(0.0, sum[d])) * scale;
        // Each calibration's variance is expanded by its own coverage factor before the two are
        // combined. Uncertainties of 0.3 and 0.4 mm, both with factor 2, give 1.0 mm, so a
        // difference of 0.5 mm has E_n = 0.5.
        const double expanded = std::sqrt(a.coverage_factor * a.coverage_factor * std::max(0.0, a.covariance[d]) +
                                          b.coverage_factor * b.coverage_factor * std::max(0.0, b.covariance[d])) *
                                scale;
        component.normalised_error = expanded > 0.0 ? component.difference / expanded : 0.0;
        result.components.push_back(component);
        // Compared by size, as the errors are signed; on a tie the earlier parameter stays.
        if (std::fabs(component.normalised_error) >
            std::fabs(result.components[static_cast<std::size_t>(worst)].normalised_error))
            worst = i;
    }
    const ConsistencyComponent& largest = result.components[static_cast<std::size_t>(worst)];
    const std::string figures =
        std::isinf(result.covariance_dof)
            ? FormatText("Mahalanobis distance %.3g, chi-square %.3g with %d degrees of freedom, p = %.3g",
                         result.mahalanobis, chi, rank, result.p_value)
            : FormatText("Mahalanobis distance %.3g over %d parameters, covariances resting on %.3g degrees of "
                         "freedom, p = %.3g",
                         result.mahalanobis, rank, result.covariance_dof, result.p_value);
    if (result.consistent) {
        result.verdict = "consistent: the two calibrations agree within their uncertainties (" + figures + ")";
    } else {
        // The error named here can be below 1 although the test rejects: E_n looks at one
        // parameter at a time, while the joint test also weighs their correlations.
        result.verdict = FormatText("NOT consistent: the difference is larger than their uncertainties explain "
                                      "(%s, below %.3g); the largest normalised error is %s, E_n = %.3g",
                                      figures.c_str(), significance, largest.name.c_str(), largest.normalised_error);
    }
    return result;
}

}  // namespace gyracal
