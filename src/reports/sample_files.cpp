// Placeholder until the per-sample files land.
#include "reports/sample_files.h"

#include "measurement/GyraCalibration.h"

namespace gyracal {

bool WriteCalibratedData(const GyraCalibration&) { return true; }
void WriteErrorOutput(const GyraCalibration&) {}

}  // namespace gyracal
