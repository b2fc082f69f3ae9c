#ifndef GYRACAL_MEASUREMENT_PLANE_DATA_FILE_H
#define GYRACAL_MEASUREMENT_PLANE_DATA_FILE_H

#include <string>

class GyraCalibration;
class JVector;

namespace gyracal {

// Writes "plane_data_<n>.txt" into the working directory (replacing it): one line per entry, the
// plane point then the normal. <n> is a process-wide counter, 0 for the first file of the process,
// taken by every attempt and never reset. False when the file could not be written in full.
bool WritePlaneData(int count, const JVector* points, const JVector* normals);
// The same into `folder` (empty: the working directory), safely (under a temporary name renamed
// into place) when asked; `numberTaken` (may be null) receives <n>.
bool WritePlaneDataFile(const std::string& folder, bool safely, int count, const JVector* points,
                        const JVector* normals, int* numberTaken);
// The intake's dump of a calibration object's samples as read, into its output folder, when its
// outputs want it; recorded among the files it wrote.
void WriteRunPlaneData(GyraCalibration& calibration);

// The number the next plane-data file will carry.
int NextPlaneDataFileNumber();

// "plane_data_<number>.txt".
std::string PlaneDataFileName(int number);

// "<number>-Trova.txt", the current-matrix file of a run.
std::string CurrentMatrixFileName(int number);

}  // namespace gyracal

#endif
