// The cost of the Z-rotation search and its derivatives: sums over the valid samples of the rotation
// model's component of each turned line direction along its plane normal.
//
// Sample 0 is left out of every sum on purpose, although it counts in validCount: the angle RMS and
// the search results depend on this.

#include "gyracal/GyraRotationInterface.h"
#include "basic/GyraCalibration.h"
#include "basic/rotation_constants.h"

namespace {

constexpr int kFirstCostSample = 1;

RotationSample MakeRotationSample(double angle, const JVector& direction, const JVector& normal) {
    RotationSample sample;
    sample.angle = angle;
    sample.vector.x = direction.x;
    sample.vector.y = direction.y;
    sample.vector.z = direction.z;
    sample.reference.x = normal.x;
    sample.reference.y = normal.y;
    sample.reference.z = normal.z;
    return sample;
}

// Σ term(model, sample) over samples 1 … sampleCount − 1 with the valid flag, in index order; 0.0
// without a model.
template <typename Term>
double SumOverCostSamples(const GyraCalibration& calibration, double angle, Term term) {
    if (calibration.rotationModel == nullptr) return 0.0;
    double sum = 0.0;
    for (int i = kFirstCostSample; i < calibration.sampleCount; ++i) {
        if (!calibration.sampleValid[i]) continue;
        const RotationSample sample =
            MakeRotationSample(angle, calibration.lineDirection[i], calibration.planeNormal[i]);
        sum += term(*calibration.rotationModel, sample);
    }
    return sum;
}

}  // namespace

double GyraCalibration::Objective(double angle) {
    return SumOverCostSamples(*this, angle, [](GyraRotationInterface& model, const RotationSample& sample) {
        const double g = model.Evaluate(&sample);
        return g * g;
    });
}

double GyraCalibration::ObjectiveSlope(double angle) {
    return SumOverCostSamples(*this, angle, [](GyraRotationInterface& model, const RotationSample& sample) {
        const double g = model.Evaluate(&sample);
        const double slope = model.EvaluateDerivative(&sample);
        return 2.0 * g * slope;
    });
}

// Uses g''² where the true second derivative of g² has g·g'': the divisor stays positive, so every
// step goes downhill, at the price of linear convergence.
double GyraCalibration::ObjectiveCurvature(double angle) {
    return SumOverCostSamples(*this, angle, [](GyraRotationInterface& model, const RotationSample& sample) {
        const double slope = model.EvaluateDerivative(&sample);
        const double second = model.EvaluateSecondDerivative(&sample);
        return 2.0 * second * second + 2.0 * slope * slope;
    });
}

double GyraCalibration::NewtonStep(double angle) {
    const double slope = ObjectiveSlope(angle);
    double curvature = ObjectiveCurvature(angle);
    if (curvature == 0.0) curvature = gyracal::kZeroCurvatureDivisor;
    return -slope / curvature;
}
