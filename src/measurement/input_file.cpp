// Placeholder until the measurement input reader lands.
#include "measurement/GyraCalibration.h"

bool GyraCalibration::ReadInputFile(const char*) { return false; }
bool GyraCalibration::ReadCurrentMatrix(int) { return false; }
