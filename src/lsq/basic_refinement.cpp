/*
 * Fits one angle about Z and a translation that bring measured line samples onto their planes,
 * then attaches uncertainty figures and a grade to the result. The path runs from a calibration
 * object through SamplesRead into RefineBasic, where FitRobustly works on the samples through
 * BasicModel. The fitted parameters are then linearised once, and that linearisation feeds both
 * the covariance and the budget. The parameter order angle, x, y, z is shared by the model, the
 * start vector and the composed matrix. The model's direction weight can change during the fit, so
 * what depends on it is read after the fit. Grading comes last because it moves the calibration
 * object's working samples.
 */
#include "lsq/basic_refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <newmat/newmat.h>
#include <newmat/newmatap.h>

#include "basic/angle_rms.h"
#include "basic/basic_grading.h"
#include "basic/calibration_constants.h"
#include "basic/GyraCalibration.h"
#include "lsq/budget.h"
#include "lsq/covariance.h"
#include "lsq/refinement_constants.h"
#include "lsq/result_figures.h"
#include "lsq/robust_fit.h"
#include "lsq/robust_statistics.h"
#include "core/run_observer.h"
#include "core/standard_output_sink.h"
#include "core/rotation_math.h"
#include "basic/rotation_constants.h"
#include "basic/sample_transform.h"
#include "basic/transform_estimation.h"

namespace gyracal::refinement {

namespace {

// Parameters: the angle about Z (rad), then the translation (mm).
constexpr int kParameters = 4;
// The angle comes first in the parameter vector; the covariance and the budget use this count to
// tell angles from translations.
constexpr int kRotationParameters = 1;
// The closed form's unknowns: cos θ, sin θ and the translation.
constexpr int kClosedFormUnknowns = 5;

// Two samples lie on one plane when their planes agree this closely: normals (unit vectors,
// componentwise) and offsets along the normal (mm). Far below any measured difference between
// planes, far above the rounding of one plane written out per sample.
constexpr double kSamePlaneNormal = 1e-6;
constexpr double kSamePlaneOffsetMm = 1e-4;

// Clusters are samples and groups are planes, matching what ClusterOf and GroupOf return.
const GroupNames kBasicNames{"sample", "samples", "plane", "planes"};

// These values leave the model unchanged: RefineBasic writes them into residualGroups, so
// renumbering them changes the result's contents.
enum ResidualKind { kStartPoint = 0, kEndPoint = 1, kDirection = 2 };

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Copy(const JVector& v, double out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The plane of every sample, numbered in order of first appearance.
std::vector<int> PlaneGroups(const BasicRefinementInput& input, int& count) {
    // Planes met in the order A, B, C, A, B give the groups 0, 1, 2, 0, 1 and a count of 3.
    std::vector<int> groups;
    std::vector<std::size_t> first;  // a sample of each plane
    groups.reserve(input.samples.size());
    for (std::size_t s = 0; s < input.samples.size(); ++s) {
        const BasicSample& sample = input.samples[s];
        // The plane's signed distance from the origin along its normal. Comparing it instead of
        // planePoint lets two samples name different points of one plane and still match.
        const double offset = Dot(sample.normal, sample.planePoint);
        int group = -1;
        // Samples usually cycle through few planes: the latest planes are the likeliest.
        for (std::size_t g = first.size(); g-- > 0 && group < 0;) {
            // Each candidate is compared with the first sample of a group, so a group cannot drift
            // through a chain of near matches.
            const BasicSample& other = input.samples[first[g]];
            // A plane written with the opposite normal forms its own group, since its normal
            // differs in sign. A value that is not a number fails this test as well, so such a
            // sample starts a new group.
            bool same = std::fabs(Dot(other.normal, other.planePoint) - offset) <= kSamePlaneOffsetMm;
            for (int k = 0; k < 3 && same; ++k) same = std::fabs(other.normal[k] - sample.normal[k]) <= kSamePlaneNormal;
            if (same) group = static_cast<int>(g);
        }
        if (group < 0) {
            group = static_cast<int>(first.size());
            first.push_back(s);
        }
        groups.push_back(group);
    }
    count = static_cast<int>(first.size());
    return groups;
}

// Presents the samples to the robust solver as numbered residuals. It keeps a reference to the
// input, which must outlive it and keep its samples unchanged, because the entries and plane
// numbers are built once.
class BasicModel final : public RefinementModel {
public:
    // A positive weight is held for the whole fit; zero or less starts from the default and lets
    // EstimateWeights replace it.
    BasicModel(const BasicRefinementInput& input, double fixedWeightMm)
        : input_(input), fixedWeight_(fixedWeightMm), weight_(fixedWeightMm > 0.0 ? fixedWeightMm : kDefaultDirectionWeightMm) {
        const int n = static_cast<int>(input.samples.size());
        const int kinds[] = {kStartPoint, kEndPoint, kDirection};
        // Residuals are laid out kind by kind. With 10 samples and end points there are 30 of
        // them, and residual 12 is the end point of the sample at index 2. Without end points that
        // block is left out and the directions follow the start points.
        for (int kind : kinds) {
            if (kind == kEndPoint && !input.hasEndPoints) continue;
            for (int s = 0; s < n; ++s) entries_.push_back({s, kind});
        }
        planes_ = PlaneGroups(input, planeCount_);
    }

    int ParameterCount() const override { return kParameters; }
    int ResidualCount() const override { return static_cast<int>(entries_.size()); }
    // The two or three residuals of a sample form one cluster, so errors they share are not
    // counted as independent evidence.
    int ClusterOf(int i) const override { return entries_[static_cast<std::size_t>(i)].sample; }
    int ClusterCount() const override { return static_cast<int>(input_.samples.size()); }
    // A plane's offset moves the points of its samples, not their directions.
    int GroupOf(int i) const override {
        const Entry& e = entries_[static_cast<std::size_t>(i)];
        return e.kind == kDirection ? -1 : planes_[static_cast<std::size_t>(e.sample)];
    }
    int GroupCount() const override { return planeCount_; }
    int KindOf(int i) const { return entries_[static_cast<std::size_t>(i)].kind; }
    double Weight() const { return weight_; }

    // Writes residual i and, when jacobian is not null, its four derivatives in parameter order.
    // It also updates the cached sine and cosine although it is const, so one model must not be
    // evaluated from two threads at once.
    void Evaluate(const double* p, int i, double* residual, double* jacobian) const override {
        const Entry& e = entries_[static_cast<std::size_t>(i)];
        const BasicSample& s = input_.samples[static_cast<std::size_t>(e.sample)];
        // The solver asks for every residual at the same angle in turn.
        if (p[0] != cachedAngle_) {
            cachedAngle_ = p[0];
            cachedCos_ = std::cos(p[0]);
            cachedSin_ = std::sin(p[0]);
        }
        const double c = cachedCos_;
        const double sn = cachedSin_;
        const double* v = e.kind == kStartPoint ? s.start : (e.kind == kEndPoint ? s.end : s.direction);
        // For an angle of 90 degrees and v = (1, 0, 0), rotated is (0, 1, 0) and turned is (-1, 0,
        // 0). The z component passes through unchanged, so its derivative is 0.
        const double rotated[3] = {c * v[0] - sn * v[1], sn * v[0] + c * v[1], v[2]};
        const double turned[3] = {-sn * v[0] - c * v[1], c * v[0] - sn * v[1], 0.0};  // d/dθ of rotated
        // A line lying parallel to its plane gives 0 here. Moving the line does not change its
        // direction, so the translation derivatives are zero, and the weight turns a plain cosine
        // into millimetres comparable with the point residuals.
        if (e.kind == kDirection) {
            *residual = weight_ * Dot(s.normal, rotated);
            if (jacobian != nullptr) {
                jacobian[0] = weight_ * Dot(s.normal, turned);
                jacobian[1] = jacobian[2] = jacobian[3] = 0.0;
            }
            return;
        }
        // The signed distance from the moved point to the plane, less the radius. A point 20 mm
        // out along the normal with a radius of 19 mm leaves a residual of 1 mm.
        const double offset[3] = {rotated[0] + p[1] - s.planePoint[0], rotated[1] + p[2] - s.planePoint[1],
                                  rotated[2] + p[3] - s.planePoint[2]};
        *residual = Dot(s.normal, offset) - input_.smrRadius;
        if (jacobian != nullptr) {
            jacobian[0] = Dot(s.normal, turned);
            jacobian[1] = s.normal[0];
            jacobian[2] = s.normal[1];
            jacobian[3] = s.normal[2];
        }
    }

    // The weight that gives the direction residuals the spread of the point residuals.
    bool EstimateWeights(const double* p) override {
        // Reporting no change for a fixed weight tells the caller that there is nothing to solve
        // again.
        if (fixedWeight_ > 0.0) return false;
        std::vector<double> points, directions;
        for (int i = 0; i < ResidualCount(); ++i) {
            double r = 0.0;
            Evaluate(p, i, &r, nullptr);
            if (KindOf(i) == kDirection) {
                // The current weight is divided out, so the new weight follows from the bare
                // directions and not from the previous estimate.
                directions.push_back(r / weight_);
            } else {
                points.push_back(r);
            }
        }
        const double pointSigma = RobustSigma(points);
        const double directionSigma = RobustSigma(directions);
        double weight = kDefaultDirectionWeightMm;
        // When either spread is almost nil, as with exact data, the ratio would explode or
        // collapse to zero, so the default weight stands.
        if (directionSigma > kSmallestDirectionSigma && pointSigma > kSmallestScaleMm) {
            // A point spread of 0.05 mm and a direction spread of 0.0002 give a weight of 250 mm.
            weight = pointSigma / directionSigma;
        }
        // The change is judged relative to the old weight, so this must come before the
        // assignment. The new weight is stored even when the change is small enough to count as
        // settled.
        const bool moved = std::fabs(weight - weight_) > kScaleSettledShare * weight_;
        weight_ = weight;
        return moved;
    }

private:
    struct Entry {
        int sample;
        int kind;
    };
    const BasicRefinementInput& input_;
    // The initial cosine and sine belong to angle 0, so a first call at exactly 0 may use the
    // cache as it stands.
    mutable double cachedAngle_ = 0.0;
    mutable double cachedCos_ = 1.0;
    mutable double cachedSin_ = 0.0;
    double fixedWeight_;
    double weight_;
    std::vector<Entry> entries_;
    std::vector<int> planes_;
    int planeCount_ = 0;
};

// End points are tested only when the input has them, since otherwise their content has no
// meaning.
bool FiniteSample(const BasicSample& s, bool withEnd) {
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(s.start[k]) || !std::isfinite(s.direction[k]) || !std::isfinite(s.planePoint[k]) ||
            !std::isfinite(s.normal[k]) || (withEnd && !std::isfinite(s.end[k]))) {
            return false;
        }
    }
    return true;
}

// x minimising |B·x − y| through the singular values of B (directions the rows do not fix stay 0).
NEWMAT::ColumnVector LeastSquares(const NEWMAT::Matrix& normal, const NEWMAT::ColumnVector& right) {
    NEWMAT::DiagonalMatrix D;
    NEWMAT::Matrix U, V;
    NEWMAT::SVD(normal, D, U, V);
    // The matrix passed in is already a normal matrix, so its singular values are the squares of
    // those of the underlying rows, and the cut below applies to the squares.
    double largest = 0.0;
    for (int k = 1; k <= D.Nrows(); ++k) largest = std::max(largest, D(k));
    NEWMAT::DiagonalMatrix Dinv(D.Nrows());
    // Directions below the share get 0 instead of a huge reciprocal. If all the normals point
    // along z, the x and y translations are not fixed by the data and come out as 0. An all-zero
    // matrix gives a zero solution.
    for (int k = 1; k <= D.Nrows(); ++k) Dinv(k) = D(k) > kSingularShare * largest ? 1.0 / D(k) : 0.0;
    return V * Dinv * U.t() * right;
}

// Adds the row a·x = y to the normal equations.
void AddRow(NEWMAT::Matrix& normal, NEWMAT::ColumnVector& right, const double* a, double y, int n) {
    // Accumulates onto what is there, so both arguments must be zeroed before the first row. The
    // row counts from 0 while newmat counts from 1.
    for (int r = 0; r < n; ++r) {
        right(r + 1) += a[r] * y;
        for (int c = 0; c < n; ++c) normal(r + 1, c + 1) += a[r] * a[c];
    }
}

void AngleMatrix(double angle, double R[9]) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double values[9] = {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
    std::copy(values, values + 9, R);
}

// The figures of the calibration object's samples under `matrix`, as its run forms them for its
// own matrix.
BasicGradeFigures FiguresUnder(GyraCalibration& c, const double matrix[16]) {
    // Begins with the figures the object already holds and overwrites those that depend on the
    // matrix.
    BasicGradeFigures f = GradeFiguresOf(c);
    c.restoreSamples();
    // Undoes what an earlier filter pass rejected, so the new matrix is judged on the full set.
    // validCount has to agree with the flags because it divides the angle sum below.
    std::fill(c.sampleValid, c.sampleValid + kMaxSamples, true);
    c.validCount = c.sampleCount;
    double rotationOnly[16];
    std::copy(matrix, matrix + 16, rotationOnly);
    // In the row-major 4 by 4 matrix these three elements are the translation.
    rotationOnly[3] = rotationOnly[7] = rotationOnly[11] = 0.0;
    ApplyTransformToSamples(c, rotationOnly);
    f.angleRmsRotated = AngleRmsFromSum(c.ComputeAngleSum(), c.validCount);
    ComputeDistanceRms(c, f.startDistanceRmsRotated, f.endDistanceRmsRotated);
    if (FilterByDistance(f.startDistanceRmsRotated, f.endDistanceRmsRotated, kDistanceFilterFactor, c)) {
        // The samples have already been turned by the rotation alone; without a fresh restore the
        // whole matrix would be applied on top of that.
        c.restoreSamples();
        ApplyTransformToSamples(c, matrix);
        ComputeDistanceRms(c, f.startDistanceRmsFinal, f.endDistanceRmsFinal);
    } else {
        // Not-a-number marks the figures as absent, where 0 would read as a perfect fit. Ordered
        // comparisons with it are false.
        f.startDistanceRmsFinal = f.endDistanceRmsFinal = std::numeric_limits<double>::quiet_NaN();
    }
    return f;
}

// The box the samples' points span once turned by the angle about Z.
void WorkingVolume(const BasicRefinementInput& input, double angle, RefinementResult& result) {
    double R[9];
    AngleMatrix(angle, R);
    bool first = true;
    for (const BasicSample& s : input.samples) {
        const double* points[2] = {s.start, s.end};
        for (int k = 0; k < (input.hasEndPoints ? 2 : 1); ++k) {
            const double* p = points[k];
            // The translation is left out, so the box describes where the points lie around the
            // origin of their own frame after turning.
            const double w[3] = {R[0] * p[0] + R[1] * p[1], R[3] * p[0] + R[4] * p[1], p[2]};
            for (int a = 0; a < 3; ++a) {
                if (!std::isfinite(w[a])) continue;
                result.volumeMin[a] = first ? w[a] : std::min(result.volumeMin[a], w[a]);
                result.volumeMax[a] = first ? w[a] : std::max(result.volumeMax[a], w[a]);
            }
            first = false;
        }
    }
}

}  // namespace

// Takes the saved arrays instead of the working ones, which a run or a grading moves. The order is
// kept, so index i in the input is still sample i of the object.
BasicRefinementInput SamplesRead(const GyraCalibration& calibration) {
    BasicRefinementInput input;
    input.hasEndPoints = calibration.hasEndPoints;
    input.smrRadius = calibration.smrRadius;
    for (int i = 0; i < calibration.sampleCount; ++i) {
        BasicSample s{};
        Copy(calibration.savedStartPoint[i], s.start);
        Copy(calibration.savedLineDirection[i], s.direction);
        Copy(calibration.savedEndPoint[i], s.end);
        Copy(calibration.savedPlanePoint[i], s.planePoint);
        Copy(calibration.savedPlaneNormal[i], s.normal);
        input.samples.push_back(s);
    }
    return input;
}

// Solves two linear systems: five unknowns to find the angle, then three to find the translation
// for that angle. On a false return the matrix is left untouched.
bool ClosedFormStart(const BasicRefinementInput& input, double matrix[16]) {
    if (static_cast<int>(input.samples.size()) < kMinBasicSamples) return false;
    for (const BasicSample& s : input.samples) {
        if (!FiniteSample(s, input.hasEndPoints)) return false;
    }
    // n·(R·p + t − q) − r with R·p = cos θ·(px, py, 0) + sin θ·(−py, px, 0) + (0, 0, pz) is linear
    // in (cos θ, sin θ, t); so is the direction component n·R·d.
    const int n = kClosedFormUnknowns;
    NEWMAT::Matrix normal(n, n);
    NEWMAT::ColumnVector right(n);
    normal = 0.0;
    right = 0.0;
    // No fit exists yet from which to estimate the spreads, so the default weight balances
    // directions against points.
    const double w = kDefaultDirectionWeightMm;
    for (const BasicSample& s : input.samples) {
        const double* nn = s.normal;
        const double* points[2] = {s.start, s.end};
        for (int k = 0; k < (input.hasEndPoints ? 2 : 1); ++k) {
            const double* p = points[k];
            // With normal (1, 0, 0) and point (2, 3, 4) the row is (2, -3, 1, 0, 0). The z part of
            // the point does not depend on any unknown and therefore moves to the right side.
            const double row[n] = {nn[0] * p[0] + nn[1] * p[1], nn[1] * p[0] - nn[0] * p[1], nn[0], nn[1], nn[2]};
            AddRow(normal, right, row, input.smrRadius + Dot(nn, s.planePoint) - nn[2] * p[2], n);
        }
        const double* d = s.direction;
        const double row[n] = {w * (nn[0] * d[0] + nn[1] * d[1]), w * (nn[1] * d[0] - nn[0] * d[1]), 0.0, 0.0, 0.0};
        AddRow(normal, right, row, -w * nn[2] * d[2], n);
    }
    const NEWMAT::ColumnVector x = LeastSquares(normal, right);
    // Cosine and sine were solved as independent numbers, so their squares need not sum to 1. The
    // arctangent uses only their ratio: (0.6, 0.6) gives 45 degrees. If both are 0 the data say
    // nothing about the angle and it stays 0.
    const double angle = std::hypot(x(1), x(2)) > 0.0 ? std::atan2(x(2), x(1)) : 0.0;

    // The translation again with the angle fixed: n·t = r + n·q − n·R·p.
    double R[9];
    AngleMatrix(angle, R);
    // The first translation belonged to a cosine and sine that may not form a rotation, so it is
    // dropped and solved again with a proper one.
    NEWMAT::Matrix normal3(3, 3);
    NEWMAT::ColumnVector right3(3);
    normal3 = 0.0;
    right3 = 0.0;
    for (const BasicSample& s : input.samples) {
        const double* points[2] = {s.start, s.end};
        for (int k = 0; k < (input.hasEndPoints ? 2 : 1); ++k) {
            const double* p = points[k];
            const double rotated[3] = {R[0] * p[0] + R[1] * p[1], R[3] * p[0] + R[4] * p[1], p[2]};
            AddRow(normal3, right3, s.normal, input.smrRadius + Dot(s.normal, s.planePoint) - Dot(s.normal, rotated), 3);
        }
    }
    const NEWMAT::ColumnVector t = LeastSquares(normal3, right3);
    const double translation[3] = {t(1), t(2), t(3)};
    ComposeTransform(R, translation, matrix);
    return true;
}

RefinementResult RefineBasic(const BasicRefinementInput& input, const double* startMatrix,
                             const BasicRefinementOptions& options) {
    RefinementResult result;
    result.parameterCount = kParameters;
    // A start matrix that is turned down ends the call with the result as TakeStartMatrix left it.
    if (startMatrix != nullptr && !TakeStartMatrix(startMatrix, result)) return result;
    result.startKind = startMatrix != nullptr ? options.startKind : StartKind::ClosedForm;
    result.sampleCount = static_cast<int>(input.samples.size());
    BasicModel model(input, options.directionWeightMm);
    if (result.sampleCount < kMinBasicSamples || model.ResidualCount() < kMinResiduals) {
        result.status = RefinementStatus::NotEnoughData;
        result.message = "fewer than " + std::to_string(kMinBasicSamples) + " samples to refine on";
        return result;
    }
    if (startMatrix == nullptr) {
        // The first bad sample is named, counted from 1. A given start matrix skips this loop, and
        // bad data are then caught by the residual check before the fit.
        for (std::size_t i = 0; i < input.samples.size(); ++i) {
            if (FiniteSample(input.samples[i], input.hasEndPoints)) continue;
            result.status = RefinementStatus::NotEnoughData;
            result.message = "the data hold a value that is not a finite number (sample " + std::to_string(i + 1) +
                             " of " + std::to_string(input.samples.size()) + ")";
            return result;
        }
        (void)ClosedFormStart(input, result.startMatrix);
    }
    const double* s = result.startMatrix;

    // Only the first column of the rotation is used, so a tilt about X or Y in the start matrix is
    // dropped. A column starting (0, 1) gives 1.5708 rad.
    const std::vector<double> start = {std::atan2(s[4], s[0]), s[3], s[7], s[11]};
    // The solver overwrites this copy; start is kept for the start residuals taken after the fit.
    std::vector<double> parameters = start;
    // Not-a-number or overflowing data are the data's fault, not the solver's: said as such
    // before the solver sees them. (The start residuals kept below are taken after the fit, under
    // the direction weight it settled on.)
    result.startResiduals = ModelResiduals(model, start.data());
    if (!NoNonFiniteResidual(result)) return result;
    const RobustFitOutcome fit = FitRobustly(model, parameters, options.robust);

    double R[9];
    AngleMatrix(parameters[0], R);
    ComposeTransform(R, &parameters[1], result.matrix);
    result.directionWeightMm = model.Weight();
    // Both sets of residuals must carry the same direction weight, or the improvement from start
    // to solution would partly be a change of scale.
    result.startResiduals = ModelResiduals(model, start.data());
    for (int i = 0; i < model.ResidualCount(); ++i) result.residualGroups.push_back(model.KindOf(i));

    // Taken at the fitted parameters with the fit's own rejections, so the uncertainty rests on
    // the same residuals as the solution.
    const Linearization lin = Linearize(model, parameters.data(), fit.rejected);
    const CovarianceEstimate covariance = EstimateCovariance(lin, fit.lossThresholdMm, kRotationParameters);
    FillResultFigures(fit, lin, covariance, kRotationParameters, kBasicNames, result);
    BudgetLayout layout;
    layout.directionWeightMm = model.Weight();
    layout.robustSigmaMm = fit.sigmaMm;
    for (int i = 0; i < model.ResidualCount(); ++i) {
        // Start and end points count as one kind here, which lets the budget compare the two
        // points of a sample with each other.
        layout.kinds.push_back(model.KindOf(i) == kDirection ? BudgetKind::Direction : BudgetKind::Point);
    }
    result.budget = BuildBudget(lin, fit.lossThresholdMm, covariance, kRotationParameters, layout);
    WorkingVolume(input, parameters[0], result);
    return result;
}

void GradeBasicRefinement(GyraCalibration& calibration, RefinementResult& result) {
    // Other states are left without a grade.
    if (result.status != RefinementStatus::Refined && result.status != RefinementStatus::Singular) return;
    // The filter's lines belong to the run that printed them already.
    RunObserver* const own = calibration.observer;
    // A local object, so the original pointer has to be put back before this function returns.
    RunObserver quiet;
    calibration.observer = &quiet;
    const BasicGradeFigures figures = FiguresUnder(calibration, result.matrix);
    calibration.observer = own;

    const BasicGradeDecision decision = DecideBasicGrade(figures);
    result.grade = ExplainBasicGrade(figures);
    // As the run decides: a good current matrix gives 2, a new matrix that beats it 1, else 3.
    result.result = ResultCode::Failed;
    if (decision.currentMatrixGood) result.result = ResultCode::CurrentMatrixOk;
    // The order of these two tests matters: when both hold, the new matrix wins.
    if (decision.newMatrixBeatsCurrent) result.result = ResultCode::NewMatrixOk;
    if (calibration.sampleCount < kMinValidSamples) {
        GradeCheck samples;
        samples.name = "samples";
        samples.id = "samples";
        samples.unit = "samples";
        samples.figure = calibration.sampleCount;
        samples.limit = kMinValidSamples;
        samples.passed = false;
        samples.reason = std::to_string(calibration.sampleCount) + " samples read; a basic run needs at least " +
                         std::to_string(kMinValidSamples);
        // Placed first so that the shortage is read before figures resting on too few samples. The
        // code set below overrides the decision above.
        result.grade.insert(result.grade.begin(), samples);
        result.result = ResultCode::NoData;
    }
}

RefinementResult RefineBasicCalibration(GyraCalibration& calibration, const double* calibrated,
                                        const BasicRefinementOptions& options) {
    // A copy, because the start kind is decided here and the caller's value gives way to it.
    BasicRefinementOptions chosen = options;
    const double* start = calibrated;
    if (start != nullptr) {
        chosen.startKind = StartKind::Calibration;
    } else if (calibration.currentMatrixRead && FiniteMatrix(calibration.currentTransform)) {
        start = calibration.currentTransform;
        chosen.startKind = StartKind::Current;
    }
    // The temporary input lives until this whole statement ends, so the reference inside the model
    // stays valid throughout the fit. Samples are copied out before grading moves the object's
    // arrays.
    RefinementResult result = RefineBasic(SamplesRead(calibration), start, chosen);
    GradeBasicRefinement(calibration, result);
    return result;
}

RefinementResult RefineBasicFromFile(const char* inputPath, int currentMatrixNumber, const double* startMatrix,
                                     const BasicRefinementOptions& options) {
    // Its own observer: the intake's lines still reach standard output, but the host's view of its
    // last run (result code, progress, stage) is not touched by this intake.
    RunObserver observer = StandardOutputObserver();
    BasicIntake intake;
    intake.currentMatrixNumber = currentMatrixNumber;
    intake.smrRadius = kSmrRadius;
    intake.radiusScale = kRadiusScale;
    intake.inputPath = inputPath;
    // The observer is declared earlier and is therefore destroyed after the object that reports to
    // it.
    const auto calibration = std::make_unique<GyraCalibration>(intake, observer);
    if (startMatrix != nullptr && !FiniteMatrix(startMatrix)) {
        RefinementResult result;
        result.status = RefinementStatus::BadArguments;
        result.message = "the starting matrix is not finite";
        return result;
    }
    return RefineBasicCalibration(*calibration, startMatrix, options);
}

}  // namespace gyracal::refinement
