#include "lsq/basic_refinement.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "basic/calibration_constants.h"
#include "basic/GyraCalibration.h"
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
constexpr int kRotationParameters = 1;

enum ResidualKind { kStartPoint = 0, kEndPoint = 1, kDirection = 2 };

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Copy(const JVector& v, double out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

class BasicModel final : public RefinementModel {
public:
    BasicModel(const BasicRefinementInput& input, double fixedWeightMm)
        : input_(input), fixedWeight_(fixedWeightMm), weight_(fixedWeightMm > 0.0 ? fixedWeightMm : kDefaultDirectionWeightMm) {
        const int n = static_cast<int>(input.samples.size());
        const int kinds[] = {kStartPoint, kEndPoint, kDirection};
        for (int kind : kinds) {
            if (kind == kEndPoint && !input.hasEndPoints) continue;
            for (int s = 0; s < n; ++s) entries_.push_back({s, kind});
        }
    }

    int ParameterCount() const override { return kParameters; }
    int ResidualCount() const override { return static_cast<int>(entries_.size()); }
    int ClusterOf(int i) const override { return entries_[static_cast<std::size_t>(i)].sample; }
    int ClusterCount() const override { return static_cast<int>(input_.samples.size()); }
    int KindOf(int i) const { return entries_[static_cast<std::size_t>(i)].kind; }
    double Weight() const { return weight_; }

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
        const double rotated[3] = {c * v[0] - sn * v[1], sn * v[0] + c * v[1], v[2]};
        const double turned[3] = {-sn * v[0] - c * v[1], c * v[0] - sn * v[1], 0.0};  // d/dθ of rotated
        if (e.kind == kDirection) {
            *residual = weight_ * Dot(s.normal, rotated);
            if (jacobian != nullptr) {
                jacobian[0] = weight_ * Dot(s.normal, turned);
                jacobian[1] = jacobian[2] = jacobian[3] = 0.0;
            }
            return;
        }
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
        if (fixedWeight_ > 0.0) return false;
        std::vector<double> points, directions;
        for (int i = 0; i < ResidualCount(); ++i) {
            double r = 0.0;
            Evaluate(p, i, &r, nullptr);
            if (KindOf(i) == kDirection) {
                directions.push_back(r / weight_);
            } else {
                points.push_back(r);
            }
        }
        const double pointSigma = RobustSigma(points);
        const double directionSigma = RobustSigma(directions);
        double weight = kDefaultDirectionWeightMm;
        if (directionSigma > kSmallestDirectionSigma && pointSigma > kSmallestScaleMm) {
            weight = pointSigma / directionSigma;
        }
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
    mutable double cachedAngle_ = 0.0;
    mutable double cachedCos_ = 1.0;
    mutable double cachedSin_ = 0.0;
    double fixedWeight_;
    double weight_;
    std::vector<Entry> entries_;
};

}  // namespace

BasicRefinementInput RetainedSamples(const GyraCalibration& calibration) {
    BasicRefinementInput input;
    input.hasEndPoints = calibration.hasEndPoints;
    input.smrRadius = calibration.smrRadius;
    for (int i = 0; i < calibration.sampleCount; ++i) {
        if (!calibration.sampleValid[i]) continue;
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

bool MarkRetainedSamples(GyraCalibration& calibration, const double matrix[16]) {
    if (calibration.sampleCount < kMinValidSamples) return false;
    calibration.restoreSamples();
    // The estimation starts as the search leaves it: every flag set, validCount as read.
    std::fill(calibration.sampleValid, calibration.sampleValid + kMaxSamples, true);
    calibration.validCount = calibration.sampleCount;
    double rotationOnly[16];
    std::copy(matrix, matrix + 16, rotationOnly);
    rotationOnly[3] = rotationOnly[7] = rotationOnly[11] = 0.0;
    ApplyTransformToSamples(calibration, rotationOnly);
    double startRms = 0.0, endRms = 0.0;
    ComputeDistanceRms(calibration, startRms, endRms);
    const bool kept = FilterByDistance(startRms, endRms, kDistanceFilterFactor, calibration);
    calibration.restoreSamples();
    return kept;
}

RefinementResult RefineBasic(const BasicRefinementInput& input, const double startMatrix[16],
                             const BasicRefinementOptions& options) {
    RefinementResult result;
    result.parameterCount = kParameters;
    if (!TakeStartMatrix(startMatrix, result)) return result;
    result.sampleCount = static_cast<int>(input.samples.size());
    BasicModel model(input, options.directionWeightMm);
    if (result.sampleCount < kMinValidSamples || model.ResidualCount() < kMinResiduals) {
        result.status = RefinementStatus::NotEnoughData;
        result.message = "fewer than 10 samples to refine on";
        return result;
    }

    const std::vector<double> start = {std::atan2(startMatrix[4], startMatrix[0]), startMatrix[3], startMatrix[7],
                                       startMatrix[11]};
    std::vector<double> parameters = start;
    // Not-a-number or overflowing data are the data's fault, not the solver's: said as such
    // before the solver sees them. (The start residuals kept below are taken after the fit, under
    // the direction weight it settled on.)
    result.startResiduals = ModelResiduals(model, start.data());
    if (!NoNonFiniteResidual(result)) return result;
    const RobustFitOutcome fit = FitRobustly(model, parameters);

    const double angle = parameters[0];
    const double R[9] = {std::cos(angle), -std::sin(angle), 0.0, std::sin(angle), std::cos(angle), 0.0, 0.0, 0.0, 1.0};
    ComposeTransform(R, &parameters[1], result.matrix);
    result.directionWeightMm = model.Weight();
    result.startResiduals = ModelResiduals(model, start.data());
    for (int i = 0; i < model.ResidualCount(); ++i) result.residualGroups.push_back(model.KindOf(i));

    const Linearization lin = Linearize(model, parameters.data());
    const CovarianceEstimate covariance = EstimateCovariance(lin, fit.lossThresholdMm);
    FillResultFigures(fit, lin, covariance, kRotationParameters, result);
    return result;
}

RefinementResult RefineBasicFromFile(const char* inputPath, int currentMatrixNumber, const double* startMatrix,
                                     const BasicRefinementOptions& options) {
    // Its own observer: the filter's lines still reach standard output, but the host's view of its
    // last run (result code, progress, stage) is not touched by this intake.
    RunObserver observer(StandardOutputSink());
    BasicIntake intake;
    intake.currentMatrixNumber = currentMatrixNumber;
    intake.smrRadius = kSmrRadius;
    intake.radiusScale = kRadiusScale;
    intake.inputPath = inputPath;
    const auto calibration = std::make_unique<GyraCalibration>(intake, observer);
    const double* start = startMatrix != nullptr ? startMatrix : calibration->currentTransform;
    if (!FiniteMatrix(start)) {
        RefinementResult result;
        result.status = RefinementStatus::BadArguments;
        result.message = "the starting matrix is not finite";
        return result;
    }
    if (!MarkRetainedSamples(*calibration, start)) {
        RefinementResult result;
        std::copy(start, start + 16, result.startMatrix);
        result.status = RefinementStatus::NotEnoughData;
        result.message = calibration->sampleCount < kMinValidSamples
                             ? "fewer than 10 samples in the input file"
                             : "the distance filter removes every sample";
        return result;
    }
    return RefineBasic(RetainedSamples(*calibration), start, options);
}

}  // namespace gyracal::refinement
