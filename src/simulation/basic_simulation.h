#ifndef GYRACAL_SIMULATION_BASIC_SIMULATION_H
#define GYRACAL_SIMULATION_BASIC_SIMULATION_H

// Synthetic basic-calibration measurements with a known truth.
//
// The truth T (a rotation about +Z and a translation) carries accessory-frame line data into the
// tracker frame of the planes. Each sample is made in the tracker frame: a plane with a unit normal
// tilted away from +Z (so the rotation about Z is observable) and a point on it, a line lying in the
// plane one reflector radius off it on the normal's side, a direction within the plane and an
// optional end point 20–80 mm along it. The line data are then expressed in the accessory frame
// through T⁻¹, so that T is the correct calibration matrix, and noise and outliers are added there.
//
// Random numbers come from simulation/random.h, the generator the multi-file data use too.

#include <cstdint>
#include <string>
#include <vector>

#include "core/vector_math.h"
#include "gyracal/basic.h"

namespace gyracal::simulation {

// Which matrix the current-matrix file holds.
enum class CurrentMatrixChoice {
    None,      // no file: the run falls back to the identity
    Identity,
    Truth,
    Other      // BasicSimulationOptions::otherMatrix
};

struct BasicSimulationOptions {
    std::uint64_t seed = 1;
    int sampleCount = 1000;  // more than the 3000 a run reads is allowed, to test the limit
    int planeCount = 8;      // samples cycle through the planes

    // The truth: rotation about +Z (rad) and translation (mm).
    double angleZ = 0.02;
    double translation[3] = {0.2, -0.15, 0.6};

    // Standard deviations of Gaussian noise, added in the accessory frame.
    double pointNoiseMm = 0.0;  // each coordinate of start and end points
    double directionNoise = 0.0;  // each component of the unit direction (about radians)
    // 0: the noise above is Gaussian; 3 or more: Student's t with this many degrees of freedom,
    // scaled to the same standard deviations (heavy tails).
    double noiseTailDof = 0.0;

    // Standard deviation of an offset per plane: the plane as stated (its point) lies this far off
    // the plane the lines rest on, along its normal, the same for every sample of that plane.
    double planeOffsetMm = 0.0;

    // Share of samples whose start and end points are moved along the plane normal by
    // outlierOffsetMm × [0.5, 1.5], in either direction.
    double outlierFraction = 0.0;
    double outlierOffsetMm = 3.0;

    bool endPoints = true;
    double smrRadius = 19.05;  // mm

    // Geometry: plane points within ±planeSpreadMm of the origin on each axis; line start points
    // within ±lineSpreadMm of their plane point along each in-plane axis; normals tilted from +Z by
    // an angle in [minTiltDegrees, maxTiltDegrees] at a random azimuth.
    double planeSpreadMm = 150.0;
    double lineSpreadMm = 60.0;
    double minTiltDegrees = 20.0;
    double maxTiltDegrees = 70.0;
    // The normals' azimuths lie within this share of the full turn (small: nearly parallel planes).
    double azimuthShare = 1.0;
    // Planes given instead of drawn (point, unit normal; as many as planeCount): the same layout for
    // every seed, only the lines on them and the noise drawn.
    std::vector<Vec3> planePoints;
    std::vector<Vec3> planeNormals;

    CurrentMatrixChoice currentMatrix = CurrentMatrixChoice::None;
    double otherMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// One sample as the input file states it (direction not normalised once noise is added).
struct SimulatedSample {
    Vec3 startPoint;  // accessory frame
    Vec3 direction;   // accessory frame
    Vec3 endPoint;    // accessory frame; meaningful only with end points
    Vec3 planePoint;  // tracker frame
    Vec3 planeNormal; // tracker frame, unit length
    bool outlier = false;
};

struct BasicSimulation {
    double truth[16] = {};          // row-major 4×4: the correct calibration matrix
    std::vector<SimulatedSample> samples;
    bool endPoints = true;
    bool hasCurrentMatrix = false;  // false: no current-matrix file is to be written
    double currentMatrix[16] = {};  // row-major 4×4, when hasCurrentMatrix
};

// Checks the options; false with a reason in `error` (when given) for values out of range.
bool ValidateOptions(const BasicSimulationOptions& options, std::string* error = nullptr);

// The samples and the truth. Options are expected to be valid (see ValidateOptions); invalid ones
// give an empty sample list.
BasicSimulation SimulateBasicCalibration(const BasicSimulationOptions& options);

// The samples as the engine takes them in memory (BasicOptions::samples): the same doubles a
// measurement input file written with WriteMeasurementInputFile holds.
std::vector<BasicSample> EngineSamples(const BasicSimulation& simulation);

// Writes the measurement input file: per sample "Lines", optionally "Endpt", then "Plane", each
// labelled with the sample index, numbers with 17 significant digits. False when it cannot be
// written completely.
bool WriteMeasurementInputFile(const std::string& path, const BasicSimulation& simulation);

// Writes a current-matrix file: the 16 numbers row by row, one row per line.
bool WriteCurrentMatrixFile(const std::string& path, const double* matrix);

// "<number>-Trova.txt", the name a run looks for in its working directory.
std::string CurrentMatrixFileNameFor(int number);

// The input file at `inputPath` and, when the simulation has one, the current-matrix file
// `currentMatrixPath`.
bool WriteBasicSimulationFiles(const BasicSimulation& simulation, const std::string& inputPath,
                               const std::string& currentMatrixPath);

}  // namespace gyracal::simulation

#endif
