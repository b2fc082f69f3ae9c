// How well the measured lines fit their planes before any estimation: for the samples as read and
// for the samples moved by the current matrix.

#include "basic/GyraCalibration.h"
#include "basic/angle_rms.h"
#include "basic/sample_transform.h"

namespace {

// Sample 0 is left out of the angle sum, as it is of the search's cost, although it counts in the
// divisor validCount.
constexpr int kFirstAngleSample = 1;

}  // namespace

double GyraCalibration::ComputeAngleSum() {
    double sum = 0.0;
    for (int i = kFirstAngleSample; i < sampleCount; ++i) {
        if (!sampleValid[i]) continue;
        const double sine = planeNormal[i].DotProduct(lineDirection[i]);
        sum += sine * sine;
    }
    return sum;
}

bool GyraCalibration::ComputeRawStatistics() {
    if (validCount == 0) return false;
    restoreSamples();
    angleRmsRaw = gyracal::AngleRmsFromSum(ComputeAngleSum(), validCount);
    gyracal::ComputeDistanceRms(*this, startDistanceRmsRaw, endDistanceRmsRaw);
    return true;
}

// Leaves the working arrays moved by the current matrix; the run driver restores them first.
bool GyraCalibration::ComputeCurrentStatistics() {
    if (validCount == 0) return false;
    restoreSamples();
    gyracal::ApplyTransformToSamples(*this, currentTransform);
    currentAngleRms = gyracal::AngleRmsFromSum(ComputeAngleSum(), validCount);
    gyracal::ComputeDistanceRms(*this, currentStartDistanceRms, currentEndDistanceRms);
    return true;
}
