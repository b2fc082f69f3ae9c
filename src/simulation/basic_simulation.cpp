/*
 * Builds synthetic line-and-plane samples from a chosen calibration and writes them as text or
 * hands them over in memory. SimulateBasicCalibration turns the options into a truth matrix, a set
 * of planes and then the samples, which are laid out in the tracker frame and carried back through
 * the inverse truth. One Random object, seeded from the options, feeds planes, plane offsets and
 * samples in that order, so an added or moved draw changes the data that follow for the same seed.
 * The writers and EngineSamples read the finished BasicSimulation and draw nothing.
 */
#include "simulation/basic_simulation.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/math_constants.h"
#include "core/vector_math.h"
#include "simulation/random.h"

namespace gyracal::simulation {

namespace {

// End points lie this far along the line from its start (mm).
constexpr double kMinLineLengthMm = 20.0;
constexpr double kMaxLineLengthMm = 80.0;
// Outliers move by the offset times a factor in this range.
constexpr double kMinOutlierScale = 0.5;
constexpr double kMaxOutlierScale = 1.5;
// Enough digits for every double to read back exactly.
constexpr int kWrittenDigits = 17;
// Largest sample count the generator accepts; far beyond what a run reads.
constexpr int kMaxGeneratedSamples = 1000000;
// Below this |z| a normal's in-plane basis is built from +Z, above it from +X.
constexpr double kBasisHelperThreshold = 0.9;

// The truth T as a rotation and a translation, so that T⁻¹·p = Rᵀ·(p − t).
struct Truth {
    Mat3 rotation;
    Vec3 translation;
};

Truth TruthOf(const BasicSimulationOptions& options) {
    const double c = std::cos(options.angleZ);
    const double s = std::sin(options.angleZ);
    Truth truth;
    // Row by row, a turn about +Z: with c = cos and s = sin, the X axis goes to (c, s, 0). The
    // default 0.02 rad gives c ≈ 0.9998 and s ≈ 0.0200.
    truth.rotation = {{c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0}};
    truth.translation = {options.translation[0], options.translation[1], options.translation[2]};
    return truth;
}

// For points only: the translation is subtracted first, then the transpose undoes the rotation. A
// direction must skip the subtraction, as SimulateBasicCalibration does for the line direction.
Vec3 ToAccessoryFrame(const Truth& truth, const Vec3& p) {
    return Transposed(truth.rotation) * (p - truth.translation);
}

Vec3 WithNoise(const Vec3& v, double sigma, double tailDof, Random& random) {
    const double x = random.Noise(sigma, tailDof);
    const double y = random.Noise(sigma, tailDof);
    const double z = random.Noise(sigma, tailDof);
    return v + Vec3{x, y, z};
}

// axisU, axisV and normal form a right-handed set of unit vectors, so u·axisU + v·axisV moves u
// and v millimetres within the plane and leaves the distance from it unchanged.
struct Plane {
    Vec3 point;
    Vec3 normal;
    Vec3 axisU;  // in-plane unit axes
    Vec3 axisV;
};

Plane MakePlane(const BasicSimulationOptions& options, Random& random) {
    Plane plane;
    const double s = options.planeSpreadMm;
    const double px = random.Uniform(-s, s);
    const double py = random.Uniform(-s, s);
    const double pz = random.Uniform(-s, s);
    plane.point = {px, py, pz};
    const double tilt = random.Uniform(options.minTiltDegrees, options.maxTiltDegrees) * kRadiansPerDegree;
    // An azimuthShare of 0.1 keeps the azimuths within 0 to 36 degrees; 0 gives every drawn plane
    // the same azimuth.
    const double azimuth = random.Uniform(0.0, 2.0 * kPi * options.azimuthShare);
    // Spherical coordinates give unit length without normalising: tilt 30° and azimuth 0 yield
    // (0.5, 0, 0.866).
    plane.normal = {std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt)};
    // The helper must not be parallel to the normal, or the cross product would vanish. Below the
    // threshold +Z is at least about 26° away from the normal's axis; above it the normal is close
    // to ±Z, far from +X.
    const Vec3 helper = std::fabs(plane.normal.z) < kBasisHelperThreshold ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    plane.axisU = Normalized(Cross(plane.normal, helper));
    // Needs no normalising, being the cross product of two perpendicular unit vectors.
    plane.axisV = Cross(plane.normal, plane.axisU);
    return plane;
}

bool Finite(double v) { return std::isfinite(v); }

std::ostringstream NumberStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(kWrittenDigits);
    return out;
}

void Put(std::ostream& out, const Vec3& v) { out << ' ' << v.x << ' ' << v.y << ' ' << v.z; }

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file) return false;
    file << text;
    // Closing flushes the buffered text, so a write error that appears only then still reaches the
    // check below.
    file.close();
    return !file.fail();
}

}  // namespace

// Stops at the first broken rule and reports that one; on success `error` keeps whatever it held.
bool ValidateOptions(const BasicSimulationOptions& o, std::string* error) {
    const auto fail = [error](const char* reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    if (o.sampleCount < 0 || o.sampleCount > kMaxGeneratedSamples) return fail("sample count out of range");
    if (o.planeCount < 1) return fail("at least one plane is needed");
    // Runs before the range checks because a NaN makes comparisons such as `v < 0.0` false and
    // would slip through them.
    for (double v : {o.angleZ, o.translation[0], o.translation[1], o.translation[2], o.pointNoiseMm,
                     o.directionNoise, o.outlierFraction, o.outlierOffsetMm, o.smrRadius, o.planeSpreadMm,
                     o.lineSpreadMm, o.minTiltDegrees, o.maxTiltDegrees, o.noiseTailDof, o.planeOffsetMm,
                     o.azimuthShare}) {
        if (!Finite(v)) return fail("options must be finite numbers");
    }
    if (o.pointNoiseMm < 0.0 || o.directionNoise < 0.0) return fail("noise must not be negative");
    // Student's t has a finite variance only above 2 degrees of freedom, and the noise is scaled
    // to a given standard deviation, so the lower limit of 3 keeps that scale defined.
    if (o.noiseTailDof != 0.0 && o.noiseTailDof < 3.0) return fail("noise tails need 0 or at least 3 degrees of freedom");
    if (o.planeOffsetMm < 0.0) return fail("the plane offset must not be negative");
    if (o.azimuthShare < 0.0 || o.azimuthShare > 1.0) return fail("the azimuth share must be in [0, 1]");
    if (o.outlierFraction < 0.0 || o.outlierFraction > 1.0) return fail("outlier fraction must be in [0, 1]");
    if (o.outlierOffsetMm < 0.0) return fail("outlier offset must not be negative");
    if (o.planeSpreadMm < 0.0 || o.lineSpreadMm < 0.0) return fail("spreads must not be negative");
    if (o.minTiltDegrees < 0.0 || o.maxTiltDegrees > 90.0 || o.minTiltDegrees > o.maxTiltDegrees) {
        return fail("tilts must satisfy 0 <= min <= max <= 90 degrees");
    }
    // Both lists are empty or both hold planeCount entries: with 8 planes, 0 or 8 of each.
    // SimulateBasicCalibration indexes them by plane number and relies on this.
    if (o.planeNormals.size() != o.planePoints.size() ||
        (!o.planeNormals.empty() && o.planeNormals.size() != static_cast<std::size_t>(o.planeCount)))
        return fail("given planes need a point and a normal each, as many as the plane count");
    for (const Vec3& n : o.planeNormals) {
        // Written as a negation so that a NaN length is rejected along with zero.
        if (!(Dot(n, n) > 0.0)) return fail("a given plane's normal is zero");
    }
    // The matrix is checked only when it will be used; its contents do not matter for the other
    // choices.
    if (o.currentMatrix == CurrentMatrixChoice::Other) {
        for (double v : o.otherMatrix) {
            if (!Finite(v)) return fail("the other current matrix must be finite");
        }
    }
    return true;
}

BasicSimulation SimulateBasicCalibration(const BasicSimulationOptions& options) {
    BasicSimulation simulation;
    const Truth truth = TruthOf(options);
    StoreTransform(truth.rotation, truth.translation, simulation.truth);
    simulation.endPoints = options.endPoints;
    switch (options.currentMatrix) {
        case CurrentMatrixChoice::None:
            simulation.hasCurrentMatrix = false;
            // Elements 0, 5, 10 and 15 are the diagonal of a row-major 4×4. The identity is filled
            // in here too, but the false flag keeps WriteBasicSimulationFiles from writing it.
            for (int k = 0; k < 16; ++k) simulation.currentMatrix[k] = (k % 5 == 0) ? 1.0 : 0.0;
            break;
        case CurrentMatrixChoice::Identity:
            simulation.hasCurrentMatrix = true;
            for (int k = 0; k < 16; ++k) simulation.currentMatrix[k] = (k % 5 == 0) ? 1.0 : 0.0;
            break;
        case CurrentMatrixChoice::Truth:
            simulation.hasCurrentMatrix = true;
            for (int k = 0; k < 16; ++k) simulation.currentMatrix[k] = simulation.truth[k];
            break;
        case CurrentMatrixChoice::Other:
            simulation.hasCurrentMatrix = true;
            for (int k = 0; k < 16; ++k) simulation.currentMatrix[k] = options.otherMatrix[k];
            break;
    }
    // Comes after the truth and the current matrix are set, so a rejected option set still returns
    // those with no samples. The code below relies on the check for a planeCount of at least 1,
    // which `i % options.planeCount` divides by.
    if (!ValidateOptions(options)) return simulation;

    Random random(options.seed);
    std::vector<Plane> planes;
    planes.reserve(static_cast<std::size_t>(options.planeCount));
    for (int p = 0; p < options.planeCount; ++p) {
        if (options.planeNormals.empty()) {
            planes.push_back(MakePlane(options, random));
            continue;
        }
        Plane plane;
        plane.point = options.planePoints[static_cast<std::size_t>(p)];
        // Given normals may have any non-zero length. The axes follow the same rule as in
        // MakePlane, and a given plane takes no random draws.
        plane.normal = Normalized(options.planeNormals[static_cast<std::size_t>(p)]);
        const Vec3 helper = std::fabs(plane.normal.z) < kBasisHelperThreshold ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        plane.axisU = Normalized(Cross(plane.normal, helper));
        plane.axisV = Cross(plane.normal, plane.axisU);
        planes.push_back(plane);
    }
    // Drawn only when asked for, so that data sets without it stay as they were.
    std::vector<double> planeOffsets(planes.size(), 0.0);
    if (options.planeOffsetMm > 0.0) {
        // One draw per plane, after all planes are made, so turning the offset on leaves the drawn
        // plane geometry of a seed unchanged.
        for (double& offset : planeOffsets) offset = random.Gaussian(options.planeOffsetMm);
    }

    simulation.samples.reserve(static_cast<std::size_t>(options.sampleCount));
    for (int i = 0; i < options.sampleCount; ++i) {
        // With 8 planes, samples 0 to 7 take one plane each and sample 8 is back on plane 0.
        const std::size_t planeIndex = static_cast<std::size_t>(i % options.planeCount);
        const Plane& plane = planes[planeIndex];
        const double u = random.Uniform(-options.lineSpreadMm, options.lineSpreadMm);
        const double v = random.Uniform(-options.lineSpreadMm, options.lineSpreadMm);
        const double heading = random.Uniform(0.0, 2.0 * kPi);
        const double length = random.Uniform(kMinLineLengthMm, kMaxLineLengthMm);

        // Tracker frame: the reflector rests on the plane, its centre smrRadius off it.
        Vec3 start = plane.point + (u * plane.axisU + v * plane.axisV) + options.smrRadius * plane.normal;
        // A unit vector, since the two axes are perpendicular and of unit length; the end point
        // therefore lies exactly `length` from the start and at the same height over the plane.
        const Vec3 direction = std::cos(heading) * plane.axisU + std::sin(heading) * plane.axisV;
        Vec3 end = start + length * direction;

        SimulatedSample sample;
        // The fraction is tested first, so a run without outliers spends no draw here.
        sample.outlier = options.outlierFraction > 0.0 && random.Chance(options.outlierFraction);
        if (sample.outlier) {
            const double sign = random.Chance(0.5) ? 1.0 : -1.0;
            const double offset =
                sign * options.outlierOffsetMm * random.Uniform(kMinOutlierScale, kMaxOutlierScale);
            // Both points get the same shift, so the line stays parallel to the plane and its
            // direction stays right. With the default 3 mm the shift is 1.5 to 4.5 mm either way.
            start = start + offset * plane.normal;
            end = end + offset * plane.normal;
        }

        sample.planePoint = plane.point;
        // Only the stated point moves. The line was placed from plane.point, so the sample carries
        // the offset as a mismatch between line and plane.
        if (options.planeOffsetMm > 0.0) sample.planePoint = plane.point + planeOffsets[planeIndex] * plane.normal;
        sample.planeNormal = plane.normal;
        const double tails = options.noiseTailDof;
        sample.startPoint = WithNoise(ToAccessoryFrame(truth, start), options.pointNoiseMm, tails, random);
        // Rotated without the translation, which does not act on directions.
        sample.direction = WithNoise(Transposed(truth.rotation) * direction, options.directionNoise, tails, random);
        if (options.endPoints) {
            sample.endPoint = WithNoise(ToAccessoryFrame(truth, end), options.pointNoiseMm, tails, random);
        }
        simulation.samples.push_back(sample);
    }
    return simulation;
}

// Lines of one sample share its index, which counts from 0 in list order. The text is completed in
// memory before the file is opened.
bool WriteMeasurementInputFile(const std::string& path, const BasicSimulation& simulation) {
    std::ostringstream out = NumberStream();
    int index = 0;
    for (const SimulatedSample& s : simulation.samples) {
        out << "Lines " << index;
        Put(out, s.startPoint);
        Put(out, s.direction);
        out << '\n';
        if (simulation.endPoints) {
            out << "Endpt " << index;
            Put(out, s.endPoint);
            out << '\n';
        }
        out << "Plane " << index;
        Put(out, s.planePoint);
        Put(out, s.planeNormal);
        out << '\n';
        ++index;
    }
    return WriteText(path, out.str());
}

bool WriteCurrentMatrixFile(const std::string& path, const double* matrix) {
    std::ostringstream out = NumberStream();
    for (int r = 0; r < 4; ++r) {
        // Row r, column c sits at 4r + c: the x translation is element 3, at the end of the first
        // line.
        for (int c = 0; c < 4; ++c) out << (c == 0 ? "" : " ") << matrix[4 * r + c];
        out << '\n';
    }
    return WriteText(path, out.str());
}

std::string CurrentMatrixFileNameFor(int number) { return std::to_string(number) + "-Trova.txt"; }

bool WriteBasicSimulationFiles(const BasicSimulation& simulation, const std::string& inputPath,
                               const std::string& currentMatrixPath) {
    // The measurement file is written first and stays on disk if the matrix file then fails.
    // Without a current matrix, currentMatrixPath is not touched.
    if (!WriteMeasurementInputFile(inputPath, simulation)) return false;
    if (!simulation.hasCurrentMatrix) return true;
    return WriteCurrentMatrixFile(currentMatrixPath, simulation.currentMatrix);
}

// Keeps the list order, so sample i matches index i in the input file. The end point is copied
// even when the simulation has none, and the outlier flag is not passed on.
std::vector<BasicSample> EngineSamples(const BasicSimulation& simulation) {
    const auto array = [](const Vec3& v) { return std::array<double, 3>{v.x, v.y, v.z}; };
    std::vector<BasicSample> samples;
    samples.reserve(simulation.samples.size());
    for (const SimulatedSample& s : simulation.samples) {
        BasicSample sample;
        sample.start = array(s.startPoint);
        sample.direction = array(s.direction);
        sample.end = array(s.endPoint);
        sample.plane_point = array(s.planePoint);
        sample.plane_normal = array(s.planeNormal);
        samples.push_back(sample);
    }
    return samples;
}

}  // namespace gyracal::simulation
