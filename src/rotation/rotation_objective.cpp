// Placeholder until the Z-rotation search lands.
#include "measurement/GyraCalibration.h"

double GyraCalibration::NewtonStep(double) { return 0.0; }
double GyraCalibration::Objective(double) { return 0.0; }
double GyraCalibration::ObjectiveSlope(double) { return 0.0; }
double GyraCalibration::ObjectiveCurvature(double) { return 0.0; }
