#ifndef GYRACAL_REFINEMENT_H
#define GYRACAL_REFINEMENT_H

// The least-squares refinement beside a calibration: a robust fit of the run's own data to
// convergence, from the run's matrix, with an uncertainty. Asked for with `refine` in the run's
// options; the run value then carries it. Present in builds with the refinement
// (HasRefinement()); elsewhere a refinement asked for ends with status NotAvailable.

#include <array>
#include <string>
#include <vector>

#include "gyracal/export.h"
#include "gyracal/run_common.h"

namespace gyracal {

enum class RefinementStatus {
    Refined,        // the solver ran and every figure is filled
    NotEnoughData,  // too few samples or residuals
    BadArguments,   // no finite matrix to start from
    Singular,       // refined, but the data do not fix every parameter: no uncertainty
    Failed,         // an internal error (out of memory, a matrix-library fault)
    NotAvailable    // this build has no refinement
};

GYRACAL_API const char* RefinementStatusName(RefinementStatus status);

// Standard uncertainties (k = 1): rotation in degrees, translation in mm.
struct Uncertainty {
    // Basic: the angle about Z; multi-file: the root of the summed variances of the three small
    // rotations.
    double rotation_deg = 0.0;
    std::array<double, 3> rotation_axes_deg{};   // about x, y, z (basic: only z)
    double translation_mm = 0.0;                 // root of the summed variances of the components
    std::array<double, 3> translation_axes_mm{};
};

struct Refinement {
    RefinementStatus status = RefinementStatus::NotAvailable;
    std::string message;           // why it did not refine, when it did not
    std::string verdict;           // "the calibrated matrix is within U of the least-squares optimum (...)"

    Matrix4 start_matrix{};        // where it started: the run's matrix
    Matrix4 matrix{};              // the least-squares optimum

    int parameter_count = 0;       // basic 4 (angle about Z, translation), multi-file 6
    int sample_count = 0;
    int residual_count = 0;
    int cluster_count = 0;         // groups of residuals sharing an error (basic: samples; multi: records)
    int downweighted_count = 0;    // residuals beyond the robust loss's threshold

    double start_residual_rms_mm = 0.0;
    double residual_rms_mm = 0.0;
    double robust_sigma_mm = 0.0;  // 1.4826 × median absolute deviation of the refined residuals
    double loss_threshold_mm = 0.0;
    double direction_weight_mm = 0.0;

    Uncertainty formal;            // σ²(JᵀJ)⁻¹: every residual an independent error
    Uncertainty robust;            // cluster-robust (multi-file: with the plane fits' errors)
    double coverage_factor = 2.0;  // k of the expanded uncertainties
    double expanded_rotation_deg = 0.0;
    double expanded_translation_mm = 0.0;
    double condition_number = 0.0; // of the column-scaled Jacobian

    int passes = 0;
    int iterations = 0;
    bool converged = false;
    std::string termination;       // the solver's own words for why it stopped

    double difference_angle_deg = 0.0;    // start against the optimum
    double difference_distance_mm = 0.0;
    bool start_within_uncertainty = false;

    // Residuals under the start and the optimum, and the group of each (basic: 0 start point,
    // 1 end point, 2 direction; multi-file: the file index).
    std::vector<double> start_residuals;
    std::vector<double> residuals;
    std::vector<int> residual_groups;
    // Parameter covariances, row-major parameter_count²: rotation parameters first (rad; basic the
    // angle about Z, multi-file three small rotations about x, y, z), then the translation (mm).
    std::vector<double> formal_covariance;
    std::vector<double> robust_covariance;

    GYRACAL_API std::string BriefReport() const;
};

// True when this build has the refinement.
GYRACAL_API bool HasRefinement();

}  // namespace gyracal

#endif
