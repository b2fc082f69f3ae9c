/*
 * Starts a context with six zero parameters and zero run progress.
 */
#include "multifile/MultiFileCalibration.h"

#include "core/run_status.h"

MultiFileCalibration::MultiFileCalibration() : parameters(6, 0.0) { gyracal::SetRunProgress(0.0f); }
