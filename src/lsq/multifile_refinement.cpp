#include "lsq/multifile_refinement.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <newmat/newmat.h>

#include "core/run_observer.h"
#include "core/standard_output_sink.h"
#include "multifile/evaluation.h"
#include "multifile/fitting_constants.h"
#include "multifile/data_files.h"
#include "multifile/multifile_grade.h"
#include "multifile/rotation_conversions.h"
#include "lsq/budget.h"
#include "lsq/covariance.h"
#include "lsq/refinement_constants.h"
#include "lsq/result_figures.h"
#include "lsq/robust_fit.h"
#include "lsq/robust_statistics.h"
#include "core/rotation_math.h"

namespace gyracal::refinement {

namespace {

// Parameters: a small rotation (rad, rotation vector) applied on the left of the reference
// rotation, then the translation (mm).
constexpr int kParameters = 6;
constexpr int kRotationParameters = 3;
// A plane's errors: its offset along the normal and its tilts about two in-plane axes.
constexpr int kPlaneParameters = 3;

const GroupNames kMultiFileNames{"record", "records", "file", "files"};

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double a[3], const double b[3], double c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// M·v for a row-major 3×3 matrix.
void Apply3(const double M[9], const double v[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = M[3 * r] * v[0] + M[3 * r + 1] * v[1] + M[3 * r + 2] * v[2];
}

struct Record {
    double rotation[9];
    double translation[3];
    int file;
};

// One grid sample, reduced to what its residual needs: r = g·(R·x + t) + offset with
// g = s·Pᵣᵀ·n and offset = s·n·(Pₜ − c₀) − the reflector radius.
struct Sample {
    double x[3];
    double g[3];
    double offset;
    int record;
};

struct Plane {
    double normal[3];
    double centroid[3];
    double side;  // +1 or −1: the side the file's points lie on
};

// Every sample on the grid, file by file and record by record (the order of the run's sample
// numbers). Not only the run's kept ones: its outlier test judges each sample by its residual under
// the starting matrix, and so removes clean samples by where they lie and by how far the start is
// off, not at random; a fit of what is left scatters more than its own uncertainty says. Gross
// errors are the robust fit's to handle (Huber loss, then rejection beyond 8 robust σ).
struct SampleWalk {
    std::vector<Record> records;
    std::vector<int> recordOfSample;
    std::vector<double> points;  // x, y, z per sample
};

SampleWalk WalkGridSamples(const MultiFileCalibration& context) {
    SampleWalk walk;
    for (int f = 0; f < context.fileCount; ++f) {
        const FileRecords& file = context.fileRecords[static_cast<std::size_t>(f)];
        for (const GridRecord& grid : file.records) {
            if (grid.pointCount == 0) continue;
            Record record{};
            for (int k = 0; k < 9; ++k) record.rotation[k] = grid.rotation[k];
            for (int k = 0; k < 3; ++k) record.translation[k] = grid.translation[k];
            record.file = f;
            const int recordIndex = static_cast<int>(walk.records.size());
            const GridPoint* points = file.points.data() + grid.firstPoint;
            for (std::uint32_t s = 0; s < grid.pointCount; ++s) {
                walk.recordOfSample.push_back(recordIndex);
                walk.points.push_back(points[s].x);
                walk.points.push_back(points[s].y);
                walk.points.push_back(points[s].z);
            }
            walk.records.push_back(record);
        }
    }
    return walk;
}

// The tracker-frame point P·(R·x + t) of a sample.
void TrackerPoint(const Record& record, const double R[9], const double t[3], const double x[3], double q[3]) {
    double body[3];
    Apply3(R, x, body);
    for (int k = 0; k < 3; ++k) body[k] += t[k];
    Apply3(record.rotation, body, q);
    for (int k = 0; k < 3; ++k) q[k] += record.translation[k];
}

class MultiFileModel final : public RefinementModel {
public:
    MultiFileModel(std::vector<Record> records, std::vector<Plane> planes, const std::vector<int>& recordOfSample,
                   const std::vector<double>& points, const double R0[9], double planeDistance)
        : records_(std::move(records)), planes_(std::move(planes)), planeDistance_(planeDistance) {
        std::copy(R0, R0 + 9, reference_);
        samples_.resize(recordOfSample.size());
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            Sample& s = samples_[i];
            s.record = recordOfSample[i];
            std::copy(&points[3 * i], &points[3 * i] + 3, s.x);
        }
        UpdateSides();
    }

    int ParameterCount() const override { return kParameters; }
    int ResidualCount() const override { return static_cast<int>(samples_.size()); }
    int ClusterOf(int i) const override { return samples_[static_cast<std::size_t>(i)].record; }
    int ClusterCount() const override { return static_cast<int>(records_.size()); }
    // An offset of a file (its plane, its reflector) moves every residual of its samples.
    int GroupOf(int i) const override { return FileOf(i); }
    int GroupCount() const override { return static_cast<int>(planes_.size()); }
    int FileOf(int i) const { return records_[static_cast<std::size_t>(ClusterOf(i))].file; }
    const Record& RecordOf(int i) const { return records_[static_cast<std::size_t>(ClusterOf(i))]; }
    const Plane& PlaneOf(int i) const { return planes_[static_cast<std::size_t>(FileOf(i))]; }
    const double* Point(int i) const { return samples_[static_cast<std::size_t>(i)].x; }
    const double* Reference() const { return reference_; }

    void Evaluate(const double* p, int i, double* residual, double* jacobian) const override {
        const Sample& s = samples_[static_cast<std::size_t>(i)];
        Prepare(p);
        const double* R = cachedRotation_;
        double w[3];
        Apply3(R, s.x, w);
        *residual = s.g[0] * (w[0] + p[3]) + s.g[1] * (w[1] + p[4]) + s.g[2] * (w[2] + p[5]) + s.offset;
        if (jacobian == nullptr) return;
        // ∂(exp([δ])·v)/∂δ = −[exp([δ])·v]× · J_l(δ), so ∂r/∂δ = (w × g)ᵀ · J_l(δ).
        const double* J = cachedJacobian_;
        double wg[3];
        Cross(w, s.g, wg);
        for (int k = 0; k < 3; ++k) jacobian[k] = wg[0] * J[k] + wg[1] * J[3 + k] + wg[2] * J[6 + k];
        for (int k = 0; k < 3; ++k) jacobian[3 + k] = s.g[k];
    }

    void Rebase(double* p) override {
        double delta[9], R[9];
        RotationOfVector(p, delta);
        Multiply3(delta, reference_, R);
        std::copy(R, R + 9, reference_);
        p[0] = p[1] = p[2] = 0.0;
        cacheValid_ = false;
    }

    // Each file's side from the median signed distance of its points under the reference rotation
    // and the translation `t`; then the per-sample constants.
    void ChooseSides(const double t[3]) {
        std::vector<std::vector<double>> distances(planes_.size());
        for (int i = 0; i < ResidualCount(); ++i) {
            double q[3];
            TrackerPoint(RecordOf(i), reference_, t, Point(i), q);
            const Plane& plane = PlaneOf(i);
            const double d[3] = {q[0] - plane.centroid[0], q[1] - plane.centroid[1], q[2] - plane.centroid[2]};
            distances[static_cast<std::size_t>(FileOf(i))].push_back(Dot(plane.normal, d));
        }
        for (std::size_t f = 0; f < planes_.size(); ++f) {
            planes_[f].side = distances[f].empty() || Median(distances[f]) >= 0.0 ? 1.0 : -1.0;
        }
        UpdateSides();
    }

private:
    // The solver asks for every residual at the same parameters in turn: the rotation and its
    // Jacobian are formed once per parameter vector.
    void Prepare(const double* p) const {
        if (cacheValid_ && p[0] == cachedDelta_[0] && p[1] == cachedDelta_[1] && p[2] == cachedDelta_[2]) return;
        double delta[9];
        RotationOfVector(p, delta);
        Multiply3(delta, reference_, cachedRotation_);
        LeftJacobian(p, cachedJacobian_);
        std::copy(p, p + 3, cachedDelta_);
        cacheValid_ = true;
    }

    void UpdateSides() {
        for (Sample& s : samples_) {
            const Record& record = records_[static_cast<std::size_t>(s.record)];
            const Plane& plane = planes_[static_cast<std::size_t>(record.file)];
            // g = s·Pᵣᵀ·n
            for (int k = 0; k < 3; ++k) {
                s.g[k] = plane.side * (record.rotation[k] * plane.normal[0] + record.rotation[3 + k] * plane.normal[1] +
                                       record.rotation[6 + k] * plane.normal[2]);
            }
            const double d[3] = {record.translation[0] - plane.centroid[0], record.translation[1] - plane.centroid[1],
                                 record.translation[2] - plane.centroid[2]};
            s.offset = plane.side * Dot(plane.normal, d) - planeDistance_;
        }
    }

    std::vector<Record> records_;
    std::vector<Plane> planes_;
    std::vector<Sample> samples_;
    double planeDistance_;
    double reference_[9];
    mutable bool cacheValid_ = false;
    mutable double cachedDelta_[3] = {0.0, 0.0, 0.0};
    mutable double cachedRotation_[9] = {};
    mutable double cachedJacobian_[9] = {};
};

// Two unit vectors that complete n to an orthonormal frame.
void InPlaneAxes(const double n[3], double u[3], double v[3]) {
    const double helper[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    Cross(n, helper, u);
    const double length = std::sqrt(Dot(u, u));
    for (int k = 0; k < 3; ++k) u[k] /= length;
    Cross(n, u, v);
}

// Covariance (3 × 3: offset along n, tilt towards u, tilt towards v) of the plane fitted to a plane
// file's points, from their scatter about it. False with too few points or a degenerate spread.
bool PlaneFitCovariance(const FilePlane& plane, NEWMAT::Matrix& covariance) {
    const std::size_t count = plane.points.size();
    if (count <= static_cast<std::size_t>(kPlaneParameters)) return false;
    double u[3], v[3];
    InPlaneAxes(plane.normal, u, v);
    NEWMAT::Matrix M(kPlaneParameters, kPlaneParameters);
    M = 0.0;
    double squares = 0.0;
    for (const Point4& point : plane.points) {
        const double d[3] = {point.x - plane.centroid[0], point.y - plane.centroid[1], point.z - plane.centroid[2]};
        const double row[kPlaneParameters] = {1.0, Dot(u, d), Dot(v, d)};
        const double h = Dot(plane.normal, d);
        squares += h * h;
        for (int a = 0; a < kPlaneParameters; ++a) {
            for (int b = 0; b < kPlaneParameters; ++b) M(a + 1, b + 1) += row[a] * row[b];
        }
    }
    const double determinant = M.Determinant();
    if (!(std::fabs(determinant) > 0.0)) return false;
    covariance = (squares / static_cast<double>(count - kPlaneParameters)) * M.i();
    return true;
}

// The offset variance (mm²) of each file's fitted plane at its centroid, averaged over the files
// whose plane has a covariance: the share of a file offset the plane-fit components already hold.
double MeanPlaneOffsetVariance(const MultiFileCalibration& context) {
    double sum = 0.0;
    int count = 0;
    for (const FilePlane& plane : context.filePlanes) {
        NEWMAT::Matrix C;
        if (!PlaneFitCovariance(plane, C)) continue;
        sum += C(1, 1);
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

// Adds A⁻¹·B_f·C_f·B_fᵀ·A⁻¹ per file to the covariance, each a component with the degrees of
// freedom of its plane fit: the shift of the optimum that an error of the file's fitted plane
// causes, shared by all of the file's samples.
void AddPlaneErrors(const MultiFileCalibration& context, const MultiFileModel& model, const Linearization& lin,
                    double lossThreshold, CovarianceEstimate& covariance) {
    if (covariance.singular) return;
    NEWMAT::Matrix Ainv(kParameters, kParameters);
    for (int a = 0; a < kParameters; ++a) {
        for (int b = 0; b < kParameters; ++b) Ainv(a + 1, b + 1) = covariance.breadInverse[a * kParameters + b];
    }
    const double zero[3] = {0.0, 0.0, 0.0};
    for (int f = 0; f < context.fileCount; ++f) {
        const FilePlane& filePlane = context.filePlanes[static_cast<std::size_t>(f)];
        NEWMAT::Matrix C;
        if (!PlaneFitCovariance(filePlane, C)) continue;
        double u[3], v[3];
        InPlaneAxes(filePlane.normal, u, v);
        NEWMAT::Matrix B(kParameters, kPlaneParameters);
        B = 0.0;
        bool any = false;
        for (int i = 0; i < lin.residualCount; ++i) {
            if (model.FileOf(i) != f || !InfluenceOf(lin, i, lossThreshold).answers) continue;
            const Plane& plane = model.PlaneOf(i);
            double q[3];
            // The linearisation is taken at a zero small rotation: the reference is the optimum.
            TrackerPoint(model.RecordOf(i), model.Reference(), zero, model.Point(i), q);
            const double d[3] = {q[0] - plane.centroid[0], q[1] - plane.centroid[1], q[2] - plane.centroid[2]};
            const double dr[kPlaneParameters] = {-plane.side, -plane.side * Dot(u, d), -plane.side * Dot(v, d)};
            const double* row = &lin.jacobian[static_cast<std::size_t>(i * kParameters)];
            for (int a = 0; a < kParameters; ++a) {
                for (int b = 0; b < kPlaneParameters; ++b) B(a + 1, b + 1) += row[a] * dr[b];
            }
            any = true;
        }
        if (!any) continue;
        const NEWMAT::Matrix shift = Ainv * B * C * B.t() * Ainv;
        VarianceComponent component;
        component.source = "plane fit of file " + std::to_string(f + 1);
        for (int a = 1; a <= kParameters; ++a) {
            for (int b = 1; b <= kParameters; ++b) component.covariance.push_back(shift(a, b));
        }
        component.rotationDof = component.translationDof =
            static_cast<double>(filePlane.points.size()) - static_cast<double>(kPlaneParameters);
        AddComponent(covariance, std::move(component), kRotationParameters);
    }
}

// The box the scan points span under the refined rotation (the reference, after the last rebase).
void WorkingVolume(const MultiFileModel& model, RefinementResult& result) {
    for (int i = 0; i < model.ResidualCount(); ++i) {
        double w[3];
        Apply3(model.Reference(), model.Point(i), w);
        for (int a = 0; a < 3; ++a) {
            result.volumeMin[a] = i == 0 ? w[a] : std::min(result.volumeMin[a], w[a]);
            result.volumeMax[a] = i == 0 ? w[a] : std::max(result.volumeMax[a], w[a]);
        }
    }
}

}  // namespace

RefinementResult RefineMultiFile(const MultiFileCalibration& context, const double startMatrix[16]) {
    RefinementResult result;
    result.parameterCount = kParameters;
    if (!TakeStartMatrix(startMatrix, result)) return result;
    if (context.fileCount < 1 || context.fileCount != static_cast<int>(context.fileRecords.size()) ||
        context.fileCount != static_cast<int>(context.filePlanes.size())) {
        result.status = RefinementStatus::NotEnoughData;
        result.message = "no data files were read";
        return result;
    }

    SampleWalk walk = WalkGridSamples(context);
    std::vector<Plane> planes;
    for (const FilePlane& filePlane : context.filePlanes) {
        Plane plane{};
        std::copy(filePlane.normal, filePlane.normal + 3, plane.normal);
        std::copy(filePlane.centroid, filePlane.centroid + 3, plane.centroid);
        plane.side = 1.0;
        planes.push_back(plane);
    }
    double R0[9];
    RotationBlock(startMatrix, R0);
    const double t0[3] = {startMatrix[3], startMatrix[7], startMatrix[11]};
    MultiFileModel model(std::move(walk.records), std::move(planes), walk.recordOfSample, walk.points, R0,
                         context.planeDistance);
    result.sampleCount = model.ResidualCount();
    if (model.ResidualCount() < kMinResiduals) {
        result.status = RefinementStatus::NotEnoughData;
        result.message = "fewer than 10 samples to refine on";
        return result;
    }
    model.ChooseSides(t0);

    const std::vector<double> start = {0.0, 0.0, 0.0, t0[0], t0[1], t0[2]};
    result.startResiduals = ModelResiduals(model, start.data());
    if (!NoNonFiniteResidual(result)) return result;
    std::vector<double> parameters = start;
    const RobustFitOutcome fit = FitRobustly(model, parameters);
    ComposeTransform(model.Reference(), &parameters[3], result.matrix);
    for (int i = 0; i < model.ResidualCount(); ++i) result.residualGroups.push_back(model.FileOf(i));

    const Linearization lin = Linearize(model, parameters.data(), fit.rejected);
    const double planeOffsetVariance = MeanPlaneOffsetVariance(context);
    CovarianceEstimate covariance = EstimateCovariance(lin, fit.lossThresholdMm, kRotationParameters, planeOffsetVariance);
    AddPlaneErrors(context, model, lin, fit.lossThresholdMm, covariance);
    FillResultFigures(fit, lin, covariance, kRotationParameters, kMultiFileNames, result);
    BudgetLayout layout;
    layout.multiFile = true;
    layout.robustSigmaMm = fit.sigmaMm;
    layout.kinds.assign(static_cast<std::size_t>(model.ResidualCount()), BudgetKind::Point);
    layout.planeFitSigmaMm = std::sqrt(planeOffsetVariance);
    result.budget = BuildBudget(lin, fit.lossThresholdMm, covariance, kRotationParameters, layout);
    WorkingVolume(model, result);
    GradeMultiFileRefinement(context, result);
    return result;
}

void GradeMultiFileRefinement(const MultiFileCalibration& context, RefinementResult& result) {
    if (result.status != RefinementStatus::Refined && result.status != RefinementStatus::Singular) return;
    NEWMAT::Matrix T(4, 4);
    T << result.matrix;
    std::vector<double> triple;
    const bool computed = EvaluateTransform(context, T, true, triple, SilentObserver());
    // The run's own grading, on a run value that holds only these figures and no tolerance.
    MultiFileRun graded;
    graded.final_kept.computed = computed && triple.size() == 3;
    if (graded.final_kept.computed) {
        graded.final_kept.mean_distance_mm = triple[0];
        graded.final_kept.mean_angle_deg = triple[1];
        graded.final_kept.spread_mm = triple[2];
    }
    result.grade = GradeMultiFileRun(graded, std::nullopt, context.limits);
    result.result = AcceptsRefinedMatrix(result.grade) ? ResultCode::NewMatrixOk : ResultCode::Failed;
}

RefinementResult RefineMultiFileFromFiles(const data_file_description* files, int count,
                                          const double selectionMatrix[16], const double* startMatrix) {
    RefinementResult result;
    if (files == nullptr || selectionMatrix == nullptr || count <= 0 || !FiniteMatrix(selectionMatrix)) {
        result.status = RefinementStatus::BadArguments;
        result.message = "no files, or no finite starting matrix";
        return result;
    }
    const auto context = std::make_unique<MultiFileCalibration>();
    NEWMAT::Matrix selection(4, 4);
    selection << selectionMatrix;
    // The intake speaks as the exported run does: its messages go to standard output.
    const RunObserver observer = StandardOutputObserver();
    const bool read = SetParametersFromMatrix(*context, selection) &&
                      ReadDataFiles(*context, std::string(), PairsToRead(files, count), observer);
    if (!read) {
        result.status = RefinementStatus::NotEnoughData;
        result.message = "no file pair could be read";
        return result;
    }
    return RefineMultiFile(*context, startMatrix != nullptr ? startMatrix : selectionMatrix);
}

}  // namespace gyracal::refinement
