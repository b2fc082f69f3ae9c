#ifndef GYRACAL_REPORTS_SAMPLE_FILES_H
#define GYRACAL_REPORTS_SAMPLE_FILES_H

class GyraCalibration;

namespace gyracal {

// "Gyra_Calibrated_Data.txt" in the working directory; false when it cannot be written.
bool WriteCalibratedData(const GyraCalibration& calibration);

// "GyraCalibration_Error_Output.txt" in the working directory; skipped when it cannot be opened.
void WriteErrorOutput(const GyraCalibration& calibration);

}  // namespace gyracal

#endif
