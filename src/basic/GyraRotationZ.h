#ifndef GYRACAL_ROTATION_GYRAROTATIONZ_H
#define GYRACAL_ROTATION_GYRAROTATIONZ_H

#include "gyracal/GyraRotationInterface.h"

// Rotation about +Z: the component of `vector` turned by `angle` along `reference`, with its exact
// first and second derivatives by the angle. Stateless; the library's only rotation model.
class GyraRotationZ : public GyraRotationInterface {
public:
    double EvaluateByRotation(const RotationSample* sample) override;
    double Evaluate(const RotationSample* sample) override;
    double EvaluateDerivative(const RotationSample* sample) override;
    double EvaluateSecondDerivative(const RotationSample* sample) override;
};

#endif
