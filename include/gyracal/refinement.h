#ifndef GYRACAL_REFINEMENT_H
#define GYRACAL_REFINEMENT_H

// The least-squares refinement beside a calibration: a robust fit of the run's own data to
// convergence, with an uncertainty that holds in every condition and a grade by the calibration's
// own limits. Asked for with `refine` in the run's options; the run value then carries it and
// says which matrix to use. Present in builds with the refinement (HasRefinement()); elsewhere a
// refinement asked for ends with status NotAvailable.

#include <array>
#include <string>
#include <vector>

#include "gyracal/budget.h"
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

// Which matrix a run recommends, and why (the run value's recommended_reason).
enum class MatrixChoice {
    Calibration,   // the calibration's own matrix
    LeastSquares,  // the least-squares refinement's matrix: refined, and it meets the limits
    Current,       // basic, without a matrix from the calibration or the refinement: the current one
    Start,         // multi-file, without a matrix from the calibration or the refinement: the start
    None           // no matrix at all (a run that did not start)
};

GYRACAL_API const char* MatrixChoiceName(MatrixChoice choice);

struct Refinement {
    RefinementStatus status = RefinementStatus::NotAvailable;
    std::string message;           // why it did not refine, when it did not
    std::string verdict;           // "the calibration matrix is within U of the least-squares optimum (...)"

    // Where it started: the run's matrix; for a basic run without one, the current matrix when
    // one was read, else a closed-form estimate from the samples (start_source says which).
    Matrix4 start_matrix{};
    Matrix4 matrix{};              // the least-squares optimum

    int parameter_count = 0;       // basic 4 (angle about Z, translation), multi-file 6
    int sample_count = 0;          // the samples fitted: basic every sample read; multi-file every
                                   // sample on the run's grid (the run's outlier test is not applied)
    int residual_count = 0;
    int cluster_count = 0;         // groups of residuals sharing an error (basic: samples; multi: records)
    int downweighted_count = 0;    // residuals beyond the robust loss's threshold

    // RMS of the residuals the fit kept (gross errors rejected) under the start and the optimum.
    double start_residual_rms_mm = 0.0;
    double residual_rms_mm = 0.0;
    double robust_sigma_mm = 0.0;  // 1.4826 × median absolute deviation of the refined residuals
    double loss_threshold_mm = 0.0;
    double direction_weight_mm = 0.0;

    Uncertainty formal;            // σ²(JᵀJ)⁻¹: every residual an independent error
    // Every error the data show: shared within a cluster (bias-reduced cluster sandwich), an offset
    // shared by a group (plane, file; estimated from the data), the multi-file plane fits.
    Uncertainty robust;
    // k of the expanded uncertainties: the Student t quantile of the k = 2 coverage (95.45 %) at
    // effective_dof; 2 when the data hold many independent groups, more when they hold few.
    double coverage_factor = 2.0;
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

    // --- what the uncertainty rests on ---------------------------------------------------------
    // Welch–Satterthwaite degrees of freedom of the robust uncertainty (the smaller of the rotation
    // and translation ones; infinity for a perfect fit).
    double effective_dof = 0.0;
    double rotation_dof = 0.0;
    double translation_dof = 0.0;
    // Groups whose residuals may share an offset: planes (basic), files (multi-file).
    int group_count = 0;
    // The offset shared by one group's residuals as estimated from the data (σ, mm), and whether
    // the data could tell one apart from the transform at all.
    double group_offset_sigma_mm = 0.0;
    bool group_offset_estimable = false;
    // Empty, or why U deserves care: few independent groups (the coverage factor then grows), a
    // group offset that cannot be told from the transform.
    std::string uncertainty_warning;
    // "calibration", "current matrix" or "closed form": what start_matrix is.
    std::string start_source;
    // Of the downweighted residuals, the gross errors (beyond 8 robust σ) the fit rejected.
    int rejected_count = 0;

    // --- the refined matrix graded by the calibration's limits ---------------------------------
    // The checks of the calibration's grading on the data under `matrix`, with its statistics
    // (basic: rotation, translation, current matrix, new matrix beats current; a "samples" check
    // first below 10 samples; multi-file: mean distance and mean angle of the kept samples).
    std::vector<GradeCheck> grade;
    // What the calibration would have said of this matrix (1, 2, 3, or 5 below 10 basic samples);
    // None when there is no refined matrix.
    ResultCode result = ResultCode::None;

    // --- what U is made of, and the region of the whole parameter vector -----------------------
    UncertaintyBudget budget;
    JointRegion joint_region;

    GYRACAL_API std::string BriefReport() const;
};

// True when this build has the refinement.
GYRACAL_API bool HasRefinement();

// True when the refinement gave a matrix that meets the calibration's limits by itself (its
// rotation and translation checks, or both multi-file limits): the matrix a run recommends.
GYRACAL_API bool MeetsLimits(const Refinement& refinement);

}  // namespace gyracal

#endif
