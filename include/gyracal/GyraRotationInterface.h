#ifndef GYRACAL_GYRAROTATIONINTERFACE_H
#define GYRACAL_GYRAROTATIONINTERFACE_H

#include "gyracal/export.h"

// One evaluation of a rotation model: turn `vector` by `angle` (radians) and project it on
// `reference`. Seven doubles in this order.
struct RotationSample {
    double angle;
    struct {
        double x, y, z;
    } vector;
    struct {
        double x, y, z;
    } reference;
};

// A one-parameter family of rotations evaluated by the Z-rotation search. Exported with its
// virtual table, so the slot order below is part of the library's interface:
// destructor, EvaluateByRotation, Evaluate, EvaluateDerivative, EvaluateSecondDerivative.
class GYRACAL_API GyraRotationInterface {
public:
    GyraRotationInterface();
    GyraRotationInterface(const GyraRotationInterface& other);
    GyraRotationInterface& operator=(const GyraRotationInterface& other);  // copies nothing
    virtual ~GyraRotationInterface();

    // The component, computed through the rotation class; 0.0 for a null sample.
    virtual double EvaluateByRotation(const RotationSample* sample) = 0;
    // The component of the turned vector along the reference.
    virtual double Evaluate(const RotationSample* sample) = 0;
    // Its first derivative by the angle.
    virtual double EvaluateDerivative(const RotationSample* sample) = 0;
    // Its second derivative by the angle.
    virtual double EvaluateSecondDerivative(const RotationSample* sample) = 0;
};

#endif
