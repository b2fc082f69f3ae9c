#ifndef GYRACAL_CONSISTENCY_H
#define GYRACAL_CONSISTENCY_H

// Do two calibrations of the same accessory agree within their uncertainties? Each is a matrix
// with the covariance of its parameters, as the least-squares refinement states them: basic runs
// 4 parameters (the angle about Z in rad, then the translation x, y, z in mm), multi-file runs 6
// (three small rotations about x, y, z in rad, applied on the left of the rotation, then the
// translation in mm). The difference B − A in those parameters is tested against Σ_A + Σ_B (the
// two calibrations' errors independent) by its squared Mahalanobis distance T², a χ² variable with
// as many degrees of freedom as parameters when both covariances are known exactly. Covariances
// estimated from the data rest on finitely many degrees of freedom ν (the refinement states them);
// T² then has the wider tail of Hotelling's statistic, and the p-value is taken from
// (ν − p + 1)/(p·ν)·T² ~ F(p, ν − p + 1), with ν the Welch–Satterthwaite combination of the two.

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "gyracal/export.h"
#include "gyracal/run_common.h"

namespace gyracal {

struct CalibrationEstimate {
    Matrix4 matrix{};
    int parameter_count = 0;         // 4 (basic) or 6 (multi-file)
    std::vector<double> covariance;  // parameter_count², row-major, in the order above
    double coverage_factor = 2.0;    // k of the calibration's expanded uncertainty
    // The degrees of freedom the covariance rests on (the refinement's effective_dof); infinity:
    // known exactly.
    double degrees_of_freedom = std::numeric_limits<double>::infinity();
};

struct ConsistencyComponent {
    std::string name;                // "rotation about z", "translation x", ...
    std::string unit;                // "deg" or "mm"
    double difference = 0.0;         // B − A, in `unit`
    double standard_uncertainty = 0.0;  // of the difference: √(σ_A² + σ_B²), in `unit`
    // E_n = difference / √(U_A² + U_B²), each U its calibration's k × σ: |E_n| ≤ 1 agrees.
    double normalised_error = 0.0;
};

struct Consistency {
    bool comparable = false;         // false: `problem` says why no test was made
    std::string problem;
    int degrees_of_freedom = 0;      // the parameters the summed covariance fixes
    std::vector<ConsistencyComponent> components;
    double mahalanobis = 0.0;        // √(Δᵀ(Σ_A + Σ_B)⁻¹Δ)
    double chi_square = 0.0;         // its square, T²
    // The degrees of freedom of Σ_A + Σ_B (infinity when both are known exactly) and the test: "chi-square"
    // or, with finitely many, "F".
    double covariance_dof = 0.0;
    std::string test;
    double p_value = 0.0;            // P(T² ≥ chi_square) for two calibrations that agree
    double significance = 0.05;
    bool consistent = false;         // comparable and p_value ≥ significance
    double rotation_difference_deg = 0.0;     // the angle of B·A⁻¹'s rotation
    double translation_difference_mm = 0.0;   // the length of the translation difference
    std::string verdict;             // one plain sentence
};

// Compares B with A at the given significance (0 < significance < 1).
GYRACAL_API Consistency CompareCalibrations(const CalibrationEstimate& a, const CalibrationEstimate& b,
                                            double significance = 0.05);

// The parameter names, in the order of the covariance, for `parameter_count` 4 or 6 (empty otherwise):
// "rz_rad", "tx_mm", ... as the tool's JSON names them.
GYRACAL_API std::vector<std::string> CovarianceParameterNames(int parameter_count);

// P(χ² ≥ x) for a χ² variable with `dof` (≥ 1) degrees of freedom.
GYRACAL_API double ChiSquareSurvival(double x, int dof);
// P(F ≥ x) for Fisher's F with (d1, d2) degrees of freedom (both > 0).
GYRACAL_API double FisherSurvival(double x, double d1, double d2);

}  // namespace gyracal

#endif
