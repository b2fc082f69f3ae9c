/*
 * Iterates one angle about Z and stores the resulting rotation in the calibration object.
 * RunRotationSearch calls SearchZRotation, which installs the model for the iteration, then turns
 * the final angle into a 3×3 matrix and the final cost into an angle RMS. That RMS is compared
 * with angleRmsRaw, which must therefore be set beforehand, to decide whether the samples are
 * moved.
 */
#include "basic/z_rotation_search.h"

#include <algorithm>
#include <cmath>

#include "basic/calibration_constants.h"
#include "gyracal/JRotation.h"
#include "gyracal/JVector.h"
#include "basic/GyraCalibration.h"
#include "basic/GyraRotationZ.h"
#include "basic/angle_rms.h"
#include "basic/rotation_constants.h"
#include "basic/sample_transform.h"

namespace gyracal {

namespace {

// Row-major 3×3 block positions inside a row-major 4×4.
constexpr int kRotationBlockIndex[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

}  // namespace

RotationSearchResult IterateRotationAngle(GyraCalibration& calibration, double startAngle) {
    double angle = startAngle;
    double cost = 0.0;
    int iteration = 0;
    for (;;) {
        const double step = calibration.NewtonStep(angle);
        cost = calibration.Objective(angle);
        calibration.observer->Printf("Iteration %d, A= %f, detla = %f, sum = %f\n", iteration, angle, step, cost);
        ++iteration;
        // A NaN passes neither tolerance test, so NaN data run to the iteration limit.
        if (std::fabs(step) < kStepTolerance) break;
        // This tests the cost itself, not its change, so a cost near zero ends the search even
        // while the step is still large.
        if (std::fabs(cost) < kCostTolerance) break;
        // The count has already been raised, so a limit of N allows N + 1 evaluations: with 100,
        // the loop stops at 101.
        if (iteration > kMaxIterations) break;
        // Moving the angle only after the tests keeps the returned angle and cost a pair: both
        // belong to the same evaluation.
        angle += step;
    }
    calibration.searchEvaluations = iteration;
    calibration.searchCost = cost;
    return RotationSearchResult{angle, cost};
}

double SearchZRotation(GyraCalibration& calibration, JVector& axis, double* matrix, double& angle) {
    GyraRotationZ model;
    calibration.rotationModel = &model;
    calibration.observer->Write("\nGet Z Axis Rotation By Iteration\n");
    const RotationSearchResult result = IterateRotationAngle(calibration, kSearchStartAngle);
    // The model lives on this frame only; leave no dangling reference behind.
    calibration.rotationModel = nullptr;

    angle = result.angle;
    axis.Assign(0.0, 0.0, 1.0);
    JRotation rotation;
    rotation.SetAngleAxis(angle, axis);
    rotation.GetMatrix(matrix);
    return AngleRmsFromSum(result.cost, calibration.validCount);
}

bool RunRotationSearch(GyraCalibration& calibration) {
    double rotation[9];
    const double rms = SearchZRotation(calibration, calibration.searchAxis, rotation, calibration.searchAngle);
    calibration.searchAngleRms = std::fabs(rms);
    calibration.observer->SetStage(kStageSearchDone);

    // Only the 3×3 block is written: rotation[3] goes to element 4, for example, while elements 3,
    // 7, 11 and the bottom row keep their values.
    for (int k = 0; k < 9; ++k) calibration.zRotationTransform[kRotationBlockIndex[k]] = rotation[k];

    calibration.bestAngleRms = calibration.searchAngleRms;
    calibration.bestAxis = calibration.searchAxis;
    calibration.bestAngle = calibration.searchAngle;

    calibration.angleRmsRotated = calibration.searchAngleRms;
    calibration.rotationAxis = calibration.searchAxis;
    calibration.rotationAngle = calibration.searchAngle;

    // Only a rotation that changed the angle RMS is applied; a NaN on either side fails the test.
    if (std::fabs(calibration.angleRmsRotated - calibration.angleRmsRaw) > 0.0) {
        ApplyTransformToSamples(calibration, calibration.zRotationTransform);
        std::copy(calibration.zRotationTransform, calibration.zRotationTransform + 16,
                  calibration.resultTransform);
    }

    // Sets all kMaxSamples flags whatever they held, so an earlier exclusion does not outlast this
    // step.
    std::fill(calibration.sampleValid, calibration.sampleValid + kMaxSamples, true);
    return true;
}

}  // namespace gyracal
