#include "multifile/MultiFileCalibration.h"

#include "api/run_status.h"

MultiFileCalibration::MultiFileCalibration() : parameters(6, 0.0) { gyracal::SetRunProgress(0.0f); }
