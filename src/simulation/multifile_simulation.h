#ifndef GYRACAL_SIMULATION_MULTIFILE_SIMULATION_H
#define GYRACAL_SIMULATION_MULTIFILE_SIMULATION_H

// Synthetic multi-file measurements with a known truth.
//
// The accessory transform X (the unknown, rigid) carries accessory-frame points into the tracked
// body's frame; every record carries the body pose P that the tracker measured. Each file looks at
// one flat reference surface: its scan points are laser rays from the accessory cast onto the
// surface, so that P·X·x lies on the surface exactly (before noise), and its plane file lists
// reflector centres touching that surface, 19.05 mm off it along its normal. The files' surfaces are
// tilted differently and the body moves between records, so that all six parameters of X are
// observable.
//
// Records are streamed to disk one at a time: workloads of many files × thousands of records need
// no more memory than a single record.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gyracal/gyracal.h"
#include "multifile/MultiFileCalibration.h"

namespace gyracal::simulation {

struct MultiFileScenario {
    std::uint64_t seed = 1;
    int files = 3;
    int recordsPerFile = 60;
    int pointsPerRecord = 200;      // 0 … 800
    int planePointsPerFile = 40;

    // Standard deviations of Gaussian noise.
    double scanNoiseMm = 0.0;       // on each coordinate of each scan point (accessory frame)
    double planeNoiseMm = 0.0;      // on each coordinate of each plane-file point
    double poseNoiseMm = 0.0;       // on each coordinate of each recorded pose translation
    double poseNoiseDegrees = 0.0;  // rotation angle of the error on each recorded pose
    // 0: the scan noise is Gaussian; 3 or more: Student's t with this many degrees of freedom,
    // scaled to the same standard deviation (heavy tails).
    double scanNoiseTailDof = 0.0;
    // Standard deviation of an offset per file: its plane file's points lie this far off the
    // surface its scan points lie on, along the surface normal, all alike.
    double fileOffsetMm = 0.0;
    // Factor on the tilts of the files' surfaces (small: nearly parallel surfaces).
    double tiltScale = 1.0;
    // The largest tilt of the accessory's view axis from a surface's normal (degrees).
    double maxViewTiltDegrees = 20.0;
    // Surfaces given instead of the built-in ones (a point on each and its unit normal, towards the
    // accessory), for the first files; the tilt scale does not apply to them.
    std::vector<std::array<double, 3>> surfacePoints;
    std::vector<std::array<double, 3>> surfaceNormals;

    // Share of scan points moved off the surface along their ray by outlierOffsetMm × [0.5, 1.5],
    // in either direction.
    double outlierFraction = 0.0;
    double outlierOffsetMm = 10.0;

    // The starting matrix: the truth rotated by this angle about a random axis and moved by this
    // distance in a random direction.
    double startRotationErrorDegrees = 0.0;
    double startTranslationErrorMm = 0.0;

    // The truth X: rotation vector (axis × angle, radians) and translation (mm).
    double truthRotationVector[3] = {0.05, -0.03, 0.6};
    double truthTranslation[3] = {35.0, -20.0, 110.0};

    // Where the files go ("" = working directory) and how their names begin:
    // "<prefix>_<i>.scan" and "<prefix>_<i>_plane.txt".
    std::string directory;
    std::string namePrefix = "sim";
};

struct GeneratedMultiFileData {
    double truth[16] = {};   // X, row-major 4×4
    double start[16] = {};   // the perturbed starting matrix, row-major 4×4
    std::vector<data_file_description> files;  // ready for fnGyraCalibrationPro
    std::vector<std::string> scanPaths;
    std::vector<std::string> planePaths;
    std::uint64_t bytesWritten = 0;
};

// Writes the scenario's files and describes them in `data`. False (with a reason in `error` when
// given) for options out of range, a path too long for data_file_description, or a file that
// cannot be written completely.
bool GenerateMultiFileData(const MultiFileScenario& scenario, GeneratedMultiFileData& data,
                           std::string* error = nullptr);

// Small writers for hand-made fixtures.
// The records as they lie on disk, back to back.
bool WriteScanFile(const std::string& path, const std::vector<ScanRecord>& records);
// The two header integers, then one "x y z" line per point.
bool WritePlaneFile(const std::string& path, int headerFirst, int headerSecond,
                    const std::vector<Point4>& points);
// A description naming the two files; false when a name does not fit its 2048-byte field.
bool DescribeFiles(const std::string& scanPath, const std::string& planePath, data_file_description& file);

}  // namespace gyracal::simulation

#endif
