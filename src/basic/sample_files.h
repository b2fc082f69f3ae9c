#ifndef GYRACAL_REPORTS_SAMPLE_FILES_H
#define GYRACAL_REPORTS_SAMPLE_FILES_H

class GyraCalibration;

namespace gyracal {

constexpr const char* kCalibratedDataFileName = "Gyra_Calibrated_Data.txt";

// "Gyra_Calibrated_Data.txt" in the run's output folder (the working directory without one); false
// when it cannot be written in full. Recorded among the files the run wrote.
bool WriteCalibratedData(GyraCalibration& calibration);

// "GyraCalibration_Error_Output.txt" beside it; skipped when it cannot be opened.
void WriteErrorOutput(GyraCalibration& calibration);

}  // namespace gyracal

#endif
