// Placeholder until the line-to-plane statistics land.
#include "measurement/GyraCalibration.h"

double GyraCalibration::ComputeAngleSum() { return 0.0; }
bool GyraCalibration::ComputeRawStatistics() { return false; }
bool GyraCalibration::ComputeCurrentStatistics() { return false; }
