#ifndef GYRACAL_RECOMMENDATION_H
#define GYRACAL_RECOMMENDATION_H

// The one answer of a run: which matrix to use, why, how good it is and whether it may be used.
// Every client (the tool's text, JSON and HTML, Python, the C interface) shows this value as it
// is; none of them decides it again.
//
// The words, the same everywhere:
//   calibration matrix     what the calibration's own method computed (the run value's `matrix`)
//   least-squares matrix   the optimum of the least-squares refinement (`refinement->matrix`)
//   current matrix         basic: the matrix the host uses now, graded beside the new one
//   start matrix           multi-file: the matrix the run started from
//   recommended matrix     the one of these the run says to use (this value's `matrix`)

#include <array>
#include <string>
#include <vector>

#include "gyracal/export.h"
#include "gyracal/refinement.h"
#include "gyracal/run_common.h"

namespace gyracal {

// "calibration matrix", "least-squares matrix", "current matrix", "start matrix", "no matrix".
GYRACAL_API const char* MatrixWord(MatrixChoice choice);

// Why a recommended matrix may not be used. The first that applies is given.
enum class Unusable {
    No = 0,             // usable
    NoMatrix,           // the run gave no matrix at all
    NotFinite,          // a number of the matrix is not finite
    NotFixedByData,     // the data do not fix its translation or rotation (rank-deficient or
                        // ill-conditioned normal equations, a singular refinement)
    FailsLimits,        // it does not meet the run's limits
    NotEnoughSamples    // it rests on fewer samples than a run needs
};

// "usable", "no matrix", "not finite", "not fixed by the data", "fails the limits",
// "not enough samples".
GYRACAL_API const char* UnusableName(Unusable why);

// Normal equations whose condition number is above this do not fix the translation: along the
// weakest direction it is then known more than a thousand times worse than along the best.
constexpr double kMaxNormalConditionNumber = 1e6;

// One limit of the recommended matrix stated under both decision rules. Simple acceptance is the
// run's own grading (accepted exactly when its check passed); guarded acceptance accepts only a
// figure at least the guard band w = U below the limit. The figure's standard uncertainty is the
// matrix's carried to it as a bound: a matrix off by δ moves an RMS or a mean of angles by at most
// δ and one of distances by at most the displacement of a point of the working volume.
struct LimitConformity {
    std::string id;               // the grade check's: "rotation", "translation", "mean_distance", "mean_angle"
    std::string name;
    std::string unit;             // of figure, limit, standard, guard band
    double figure = 0.0;
    double limit = 0.0;
    double standard = 0.0;        // u of the figure
    double coverage_factor = 0.0; // k of U = k·u (the recommendation's)
    double degrees_of_freedom = 0.0;
    bool simple_accepted = false;
    std::string simple_zone;      // "pass" or "fail"
    double guard_band = 0.0;      // w
    double acceptance_limit = 0.0;
    bool guarded_accepted = false;
    // "pass", "conditional pass", "conditional fail", "fail" (zones of width w about the limit)
    std::string zone;
    // P(true value beyond the limit | figure): the probability of a false accept when accepted.
    double probability_beyond_limit = 0.0;
};

struct Recommendation {
    MatrixChoice choice = MatrixChoice::None;
    // The recommended matrix, row-major (the identity when choice is None).
    Matrix4 matrix{};
    // One sentence: why this matrix and not another.
    std::string reason;

    // Whether a host may use it; `unusable` says why not. A matrix the data do not fix, that is
    // not finite or fails the limits is never usable, whatever the run's result code says.
    bool usable = false;
    Unusable unusable = Unusable::NoMatrix;
    // The first line of every client: "usable: the least-squares matrix meets the limits" or
    // "not usable: ...". The run's result code is shown beside it, never in its place.
    std::string verdict;

    // The checks of this matrix under the run's limits (those of the calibration's grading when it
    // is the calibration matrix, of the least-squares grading when it is that one; empty for the
    // current or start matrix, which the run did not grade as a result).
    std::vector<GradeCheck> grade;

    // Its uncertainty, when the least-squares refinement gave one (always for the least-squares
    // matrix; for the calibration matrix the refinement's U says how far it may be from the optimum).
    bool has_uncertainty = false;
    Uncertainty standard;                          // k = 1
    double coverage_factor = 0.0;                  // k of the expanded figures
    double degrees_of_freedom = 0.0;               // effective, Welch–Satterthwaite
    double expanded_rotation_deg = 0.0;
    double expanded_translation_mm = 0.0;
    std::array<double, 3> expanded_rotation_axes_deg{};
    std::array<double, 3> expanded_translation_axes_mm{};
    // The 95 % region of the whole parameter vector (its k beside the per-axis one) and how far it
    // lets a point of the working volume move.
    JointRegion joint_region;

    // Each limit of the recommended matrix under simple and guarded acceptance (empty without an
    // uncertainty), and the rule its usability was decided by (named in the verdict).
    std::vector<LimitConformity> conformity;
    std::string decision_rule = "simple acceptance";

    // The recommended matrix is the current (basic) or start (multi-file) matrix itself, to the
    // precision such a matrix is read with: then it is said to be that one, never to beat it.
    bool same_as_current = false;

    // The frames the matrix carries points between.
    std::string from_frame = "accessory";
    std::string to_frame = "tracker";
};

}  // namespace gyracal

#endif
