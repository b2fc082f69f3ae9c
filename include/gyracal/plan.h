#ifndef GYRACAL_PLAN_H
#define GYRACAL_PLAN_H

// How good will a calibration be, before it is measured? The covariance the least-squares
// refinement's estimate will have, predicted from the plan's geometry and noise levels: the
// refinement's residuals and their derivatives at the nominal transform, every error source of the
// plan carried through them (the noise of each sample; for the multi-file job also the errors a
// record's pose shares among its points and a file's fitted plane among its samples), and Huber's
// 95 % efficiency on Gaussian noise. Parameters and their order are those of the refinement's
// covariance (gyracal/consistency.h): basic 4 (angle about Z in rad, translation x, y, z in mm),
// multi-file 6 (small rotations about x, y, z in rad applied on the left, then the translation).
//
// Where the plan leaves the line placements within a plane (basic) or the body poses (multi-file)
// to chance, the prediction is for their expected information: the closed-form moments of the
// uniform placements (basic), a fixed-seed set of representative poses and rays (multi-file).

#include <array>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/export.h"
#include "gyracal/run_common.h"

namespace gyracal {

using Vector3 = std::array<double, 3>;

// Standard deviations (σ) of the plan's errors.
struct PlanNoise {
    double point_mm = 0.005;        // basic: each coordinate of a line's start and end point; multi: of a scan point
    double direction = 1e-4;        // basic: each component of a line's direction
    double plane_offset_mm = 0.0;   // an offset shared by a plane's samples (basic) or a plane file's points (multi)
    double plane_point_mm = 0.005;  // multi: each coordinate of a plane-file point
    double pose_mm = 0.0;           // multi: each coordinate of a recorded pose's translation
    double pose_deg = 0.0;          // multi: the angle of a recorded pose's rotation error
};

// --- the basic job ---------------------------------------------------------------------------------
struct PlannedPlane {
    Vector3 point{};   // tracker frame, mm
    Vector3 normal{};  // made unit length
    int samples = 0;   // lines measured on it
};

struct BasicPlan {
    std::vector<PlannedPlane> planes;
    bool end_points = true;
    // Where the lines lie: start points within ± the spread of the plane point along two in-plane
    // axes, directions at random in the plane, end points 20–80 mm along them.
    double line_spread_mm = 60.0;
    double min_line_length_mm = 20.0;
    double max_line_length_mm = 80.0;
    Vector3 translation_mm{};      // the nominal translation (the prediction hardly depends on it)
    PlanNoise noise;
};

// --- the multi-file job ----------------------------------------------------------------------------
struct PlannedFile {
    Vector3 point{};      // a point of the reference surface (tracker frame, mm), the centre of the scanned area
    Vector3 normal{};     // the surface normal, towards the accessory
    int records = 150;    // records in the scan file (the calibration samples every 15th)
    int points_per_record = 200;  // (and every 25th point of those)
    int plane_points = 40;        // reflector points in the plane file
    double plane_half_width_mm = 250.0;  // they spread over ± this along the surface
    // The body poses (row-major 4×4, as the tracker reports them) of the records the calibration
    // samples; empty: drawn from the plan's pose spread.
    std::vector<Matrix4> poses;
};

// How the accessory is held over a surface when the poses are not listed: its origin within ± the
// lateral half width of the surface point along the surface and stand_off above it, its view
// axis within max_view_tilt of the surface normal, turned at random about it.
struct PoseSpread {
    double stand_off_min_mm = 200.0;
    double stand_off_max_mm = 350.0;
    double lateral_half_width_mm = 150.0;
    double max_view_tilt_deg = 20.0;
};

// The scanner's fan of rays in its own frame: along +z, ± the half angle about y (across the
// line) and ± the depth half angle about x.
struct ScannerFan {
    double half_angle_deg = 20.0;
    double depth_half_angle_deg = 10.0;
};

struct MultiFilePlan {
    std::vector<PlannedFile> files;
    Matrix4 accessory = IdentityMatrix();  // the nominal accessory transform X
    PoseSpread spread;
    ScannerFan fan;
    PlanNoise noise{0.01, 0.0, 0.0, 0.005, 0.0, 0.0};
};

// --- options and the prediction ----------------------------------------------------------------------
// An axis-aligned box of points in the frame the calibrated matrix carries points into (basic:
// the tracker frame of the planes; multi-file: the tracked body's frame).
struct WorkingVolume {
    Vector3 centre{};
    Vector3 half_size{};
};

struct PlanOptions {
    bool has_volume = false;     // false: the box of the plan's own measured points
    WorkingVolume volume;
    // Plane (or surface) normals to choose the next best one from; empty: tilts of 0, 30, 50 and
    // 70° from +Z at every 45° of azimuth.
    std::vector<Vector3> candidate_normals;
    bool suggest_next = true;
    // Threads of a multi-file prediction: 0 the hardware's, 1 the calling thread only. The
    // prediction is the same for any count.
    int threads = 0;
};

struct NextBestPlane {
    bool found = false;
    Vector3 normal{};
    Vector3 point{};
    int samples = 0;              // basic: lines on it; multi: records of its file
    int rank_after = 0;           // parameters fixed with it added
    double worst_before_mm = 0.0; // worst-case standard displacement in the volume (NaN: unbounded)
    double worst_after_mm = 0.0;
    double gain = 0.0;            // (before − after) / before; 1 when it makes a direction observable
    std::string text;
};

// One candidate of the next best plane, as the prediction with it added came out.
struct CandidateOutcome {
    Vector3 normal{};
    int rank_after = 0;
    double worst_after_mm = 0.0;  // infinite while a direction stays free
};

struct Prediction {
    bool ok = false;                   // false: `problem` says what is wrong with the plan
    std::string problem;
    std::string job;                   // "basic" or "multi"
    int parameter_count = 0;
    std::vector<std::string> parameters;   // CovarianceParameterNames
    // parameter_count², row-major. Directions the plan does not fix are left out (a pseudo-inverse):
    // their variances are infinite, reported as NaN below.
    std::vector<double> covariance;
    int rank = 0;                      // parameters the plan fixes
    bool degenerate = false;           // rank < parameter_count
    std::vector<std::string> unobservable;   // the directions not fixed, in words
    std::vector<std::string> warnings;       // what makes the plan weak or degenerate, by cause
    double condition_number = 0.0;     // of the information, rotations scaled by the volume's reach

    // Standard uncertainties (k = 1); NaN where unbounded. Expanded ones are coverage_factor × these.
    Vector3 rotation_axes_deg{};       // basic: only z
    double rotation_deg = 0.0;         // root of the summed variances
    Vector3 translation_axes_mm{};
    double translation_mm = 0.0;
    double coverage_factor = 2.0;

    WorkingVolume volume;              // as used
    double worst_displacement_mm = 0.0;    // largest standard displacement of a point in the volume
    Vector3 worst_point{};
    Vector3 worst_direction{};
    std::string weakest_direction;     // in plain words with units

    int samples = 0;                   // basic: lines; multi: samples on the grid
    int residuals = 0;
    NextBestPlane next_best;
    std::vector<CandidateOutcome> candidates;  // every candidate tried, in the order given
};

GYRACAL_API Prediction PredictBasic(const BasicPlan& plan, const PlanOptions& options = {});
GYRACAL_API Prediction PredictMultiFile(const MultiFilePlan& plan, const PlanOptions& options = {});

// The prediction for the geometry of samples already measured (as a basic run reads them), with the
// given noise: the lines where they are instead of where a plan would put them.
GYRACAL_API Prediction PredictBasicFromSamples(const std::vector<BasicSample>& samples, bool end_points,
                                               const PlanNoise& noise, const PlanOptions& options = {});

}  // namespace gyracal

#endif
