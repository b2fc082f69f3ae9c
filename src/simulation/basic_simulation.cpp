#include "simulation/basic_simulation.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <random>
#include <sstream>

namespace gyracal::simulation {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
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

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // [0, 1) from the top 53 bits.
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double Uniform(double low, double high) { return low + (high - low) * Unit(); }
    // Box–Muller; 1 − Unit() is in (0, 1], so the logarithm is finite.
    double Gaussian(double sigma) {
        if (sigma == 0.0) return 0.0;
        const double u1 = 1.0 - Unit();
        const double u2 = Unit();
        return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }
    bool Chance(double probability) { return Unit() < probability; }

private:
    std::mt19937_64 engine_;
};

Vector3 Make(double x, double y, double z) {
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}
Vector3 Add(const Vector3& a, const Vector3& b) { return Make(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Make(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Scale(const Vector3& a, double s) { return Make(a.x * s, a.y * s, a.z * s); }
double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Make(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Vector3 Unit(const Vector3& a) { return Scale(a, 1.0 / std::sqrt(Dot(a, a))); }

// Rᵀ·v for the rotation block of a row-major 4×4.
Vector3 RotateBack(const double* m, const Vector3& v) {
    return Make(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

// T⁻¹·p = Rᵀ·(p − t).
Vector3 ToAccessoryFrame(const double* m, const Vector3& p) {
    return RotateBack(m, Sub(p, Make(m[3], m[7], m[11])));
}

Vector3 WithNoise(const Vector3& v, double sigma, Random& random) {
    const double dx = random.Gaussian(sigma);
    const double dy = random.Gaussian(sigma);
    const double dz = random.Gaussian(sigma);
    return Make(v.x + dx, v.y + dy, v.z + dz);
}

struct Plane {
    Vector3 point;
    Vector3 normal;
    Vector3 axisU;  // in-plane unit axes
    Vector3 axisV;
};

Plane MakePlane(const BasicSimulationOptions& options, Random& random) {
    Plane plane;
    const double s = options.planeSpreadMm;
    const double px = random.Uniform(-s, s);
    const double py = random.Uniform(-s, s);
    const double pz = random.Uniform(-s, s);
    plane.point = Make(px, py, pz);
    const double tilt = random.Uniform(options.minTiltDegrees, options.maxTiltDegrees) * kRadiansPerDegree;
    const double azimuth = random.Uniform(0.0, 2.0 * kPi);
    plane.normal = Make(std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt));
    const Vector3 helper = std::fabs(plane.normal.z) < kBasisHelperThreshold ? Make(0, 0, 1) : Make(1, 0, 0);
    plane.axisU = Unit(Cross(plane.normal, helper));
    plane.axisV = Cross(plane.normal, plane.axisU);
    return plane;
}

void FillTruth(const BasicSimulationOptions& options, double* m) {
    const double c = std::cos(options.angleZ);
    const double s = std::sin(options.angleZ);
    const double truth[16] = {c,   -s,  0.0, options.translation[0], s,   c,   0.0, options.translation[1],
                              0.0, 0.0, 1.0, options.translation[2], 0.0, 0.0, 0.0, 1.0};
    for (int k = 0; k < 16; ++k) m[k] = truth[k];
}

bool Finite(double v) { return std::isfinite(v); }

std::ostringstream NumberStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(kWrittenDigits);
    return out;
}

void Put(std::ostream& out, const Vector3& v) { out << ' ' << v.x << ' ' << v.y << ' ' << v.z; }

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file) return false;
    file << text;
    file.close();
    return !file.fail();
}

}  // namespace

bool ValidateOptions(const BasicSimulationOptions& o, std::string* error) {
    const auto fail = [error](const char* reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    if (o.sampleCount < 0 || o.sampleCount > kMaxGeneratedSamples) return fail("sample count out of range");
    if (o.planeCount < 1) return fail("at least one plane is needed");
    for (double v : {o.angleZ, o.translation[0], o.translation[1], o.translation[2], o.pointNoiseMm,
                     o.directionNoise, o.outlierFraction, o.outlierOffsetMm, o.smrRadius, o.planeSpreadMm,
                     o.lineSpreadMm, o.minTiltDegrees, o.maxTiltDegrees}) {
        if (!Finite(v)) return fail("options must be finite numbers");
    }
    if (o.pointNoiseMm < 0.0 || o.directionNoise < 0.0) return fail("noise must not be negative");
    if (o.outlierFraction < 0.0 || o.outlierFraction > 1.0) return fail("outlier fraction must be in [0, 1]");
    if (o.outlierOffsetMm < 0.0) return fail("outlier offset must not be negative");
    if (o.planeSpreadMm < 0.0 || o.lineSpreadMm < 0.0) return fail("spreads must not be negative");
    if (o.minTiltDegrees < 0.0 || o.maxTiltDegrees > 90.0 || o.minTiltDegrees > o.maxTiltDegrees) {
        return fail("tilts must satisfy 0 <= min <= max <= 90 degrees");
    }
    if (o.currentMatrix == CurrentMatrixChoice::Other) {
        for (double v : o.otherMatrix) {
            if (!Finite(v)) return fail("the other current matrix must be finite");
        }
    }
    return true;
}

BasicSimulation SimulateBasicCalibration(const BasicSimulationOptions& options) {
    BasicSimulation simulation;
    FillTruth(options, simulation.truth);
    simulation.endPoints = options.endPoints;
    switch (options.currentMatrix) {
        case CurrentMatrixChoice::None:
            simulation.hasCurrentMatrix = false;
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
    if (!ValidateOptions(options)) return simulation;

    Random random(options.seed);
    std::vector<Plane> planes;
    planes.reserve(static_cast<std::size_t>(options.planeCount));
    for (int p = 0; p < options.planeCount; ++p) planes.push_back(MakePlane(options, random));

    const double* truth = simulation.truth;
    simulation.samples.reserve(static_cast<std::size_t>(options.sampleCount));
    for (int i = 0; i < options.sampleCount; ++i) {
        const Plane& plane = planes[static_cast<std::size_t>(i % options.planeCount)];
        const double u = random.Uniform(-options.lineSpreadMm, options.lineSpreadMm);
        const double v = random.Uniform(-options.lineSpreadMm, options.lineSpreadMm);
        const double heading = random.Uniform(0.0, 2.0 * kPi);
        const double length = random.Uniform(kMinLineLengthMm, kMaxLineLengthMm);

        // Tracker frame: the reflector rests on the plane, its centre smrRadius off it.
        Vector3 start = Add(Add(plane.point, Add(Scale(plane.axisU, u), Scale(plane.axisV, v))),
                            Scale(plane.normal, options.smrRadius));
        const Vector3 direction =
            Add(Scale(plane.axisU, std::cos(heading)), Scale(plane.axisV, std::sin(heading)));
        Vector3 end = Add(start, Scale(direction, length));

        SimulatedSample sample;
        sample.outlier = options.outlierFraction > 0.0 && random.Chance(options.outlierFraction);
        if (sample.outlier) {
            const double sign = random.Chance(0.5) ? 1.0 : -1.0;
            const double offset =
                sign * options.outlierOffsetMm * random.Uniform(kMinOutlierScale, kMaxOutlierScale);
            start = Add(start, Scale(plane.normal, offset));
            end = Add(end, Scale(plane.normal, offset));
        }

        sample.planePoint = plane.point;
        sample.planeNormal = plane.normal;
        sample.startPoint = WithNoise(ToAccessoryFrame(truth, start), options.pointNoiseMm, random);
        sample.direction = WithNoise(RotateBack(truth, direction), options.directionNoise, random);
        if (options.endPoints) {
            sample.endPoint = WithNoise(ToAccessoryFrame(truth, end), options.pointNoiseMm, random);
        }
        simulation.samples.push_back(sample);
    }
    return simulation;
}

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
        for (int c = 0; c < 4; ++c) out << (c == 0 ? "" : " ") << matrix[4 * r + c];
        out << '\n';
    }
    return WriteText(path, out.str());
}

std::string CurrentMatrixFileNameFor(int number) { return std::to_string(number) + "-Trova.txt"; }

bool WriteBasicSimulationFiles(const BasicSimulation& simulation, const std::string& inputPath,
                               const std::string& currentMatrixPath) {
    if (!WriteMeasurementInputFile(inputPath, simulation)) return false;
    if (!simulation.hasCurrentMatrix) return true;
    return WriteCurrentMatrixFile(currentMatrixPath, simulation.currentMatrix);
}

}  // namespace gyracal::simulation
