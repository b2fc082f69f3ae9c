#ifndef GYRACAL_BUDGET_H
#define GYRACAL_BUDGET_H

// What the least-squares uncertainty is made of, and what it means for the parameter vector as a
// whole: the budget of the sources of the refinement's covariance, and the joint coverage region.
//
// Parameters, in the covariance's order: basic rz, tx, ty, tz; multi-file rx, ry, rz, tx, ty, tz.
// Covariances are in rad and mm; the per-parameter figures are shown in degrees and mm.

#include <array>
#include <string>
#include <vector>

namespace gyracal {

// One source of the parameter covariance.
struct BudgetSource {
    // "scanner_points", "tracker_planes", "directions" (basic), "poses" (multi-file),
    // "plane_offsets" (basic), "file_offsets" (multi-file), "lack_of_fit".
    std::string id;
    std::string name;              // in words, e.g. "scanner points"
    std::string description;       // what in the data it is estimated from
    // The standard uncertainty of the input this source stands for (one point's noise, one plane's
    // offset, ...) in input_unit ("mm", or "1" for a direction component); 0 when not estimated.
    double input_uncertainty = 0.0;
    std::string input_unit;
    std::vector<double> covariance;   // p × p, row-major: its share of the run's covariance
    // Per parameter. `variance` is the diagonal of `covariance` (rad², mm²): an estimate that can
    // come out below 0 when what it stands for is absent; `uncertainty` is then negative
    // (sign(v)·√|v|, deg or mm). `share` is v over the parameter's total variance.
    std::vector<double> variance;
    std::vector<double> uncertainty;
    std::vector<double> sensitivity;  // |uncertainty| / input_uncertainty (deg or mm per input unit); 0 without one
    std::vector<double> share;
    std::vector<double> dof;          // of the estimate (infinity: known exactly)
};

// The part of the covariance that two sources share: their errors move together within one
// cluster (a sample, a record).
struct BudgetCorrelation {
    std::string first;                // source ids
    std::string second;
    std::vector<double> covariance;   // p × p: both cross terms, C₁₂ + C₂₁
    std::vector<double> variance;     // per parameter: the diagonal (2·r·u₁·u₂)
    std::vector<double> correlation;  // per parameter: r; 0 when either u is 0
};

struct UncertaintyBudget {
    bool available = false;           // refined with a covariance
    std::vector<std::string> parameters;  // "rz", "tx", ... in covariance order
    std::vector<std::string> units;       // "deg" or "mm" per parameter
    std::vector<BudgetSource> sources;
    std::vector<BudgetCorrelation> correlations;
    // Per parameter: √ of the run's variance (deg, mm) and the Welch–Satterthwaite degrees of
    // freedom of the sources' sum.
    std::vector<double> total_uncertainty;
    std::vector<double> total_dof;
    // max over parameters of |Σ sources + Σ correlations − covariance| / variance: rounding only.
    double closure = 0.0;
};

// The coverage region of the whole parameter vector: the ellipsoid
// (x − x̂)ᵀ·C⁻¹·(x − x̂) ≤ k², C the run's covariance.
struct JointRegion {
    bool available = false;
    double probability = 0.95;
    int dimension = 0;               // parameters: 4 basic, 6 multi-file
    double dof = 0.0;                // effective degrees of freedom of C
    // k: √χ²_p(P) for an infinite dof, else √(p·F_p,ν(P)) (a multivariate t with ν degrees of freedom).
    double coverage_factor = 0.0;
    const char* distribution = "";   // "chi-squared" or "F" (static text)
    // The largest displacement (mm) of a point of the working volume (the box the calibration's
    // points span, in the frame the rotation turns them in) at that level, and the point (mm).
    double largest_displacement_mm = 0.0;
    std::array<double, 3> at_point_mm{};
    std::array<double, 3> volume_min_mm{};
    std::array<double, 3> volume_max_mm{};
};

}  // namespace gyracal

#endif
