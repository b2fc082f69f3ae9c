/*
 * Generates scan and plane files for a multi-file calibration with a known truth matrix.
 * GenerateMultiFileData checks the scenario, derives the truth and a disturbed start matrix, then
 * for each file picks a reference surface, writes measured points on it and writes scan records
 * that look at it. Poses and points are computed so that pose, truth and scan point together land
 * on the surface before noise, outliers and a file offset are added. One random generator runs
 * through the whole job, so the order of draws is part of what a seed means.
 */
#include "simulation/multifile_simulation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>

#include "core/math_constants.h"
#include "core/vector_math.h"
#include "simulation/random.h"

namespace gyracal::simulation {

namespace {

// Reflector centres touch the surface, so they lie one reflector radius off it (mm).
constexpr double kReflectorRadiusMm = 19.05;
// Includes the terminating zero, so a path must be shorter than this by at least one character.
constexpr std::size_t kFileNameCapacity = sizeof(data_file_description::scanFileName);

// Where the reference surfaces are and how the accessory looks at them (mm, degrees).
constexpr double kSurfaceOriginMm[3] = {1200.0, -300.0, -500.0};
constexpr double kSurfaceStepMm[3] = {100.0, 150.0, 40.0};
constexpr int kSurfaceRowLength = 5;
constexpr double kFirstTiltDegrees = 25.0;
constexpr double kTiltStepDegrees = 15.0;
constexpr int kTiltLevels = 3;
constexpr double kAzimuthStepDegrees = 137.5;   // spreads the tilt directions evenly
constexpr double kPlanePointHalfWidthMm = 250.0;
constexpr double kStandOffMinMm = 200.0;
constexpr double kStandOffMaxMm = 350.0;
constexpr double kLateralHalfWidthMm = 150.0;
constexpr double kFanHalfAngleDegrees = 20.0;
constexpr double kFanDepthHalfAngleDegrees = 10.0;
constexpr double kOutlierOffsetMin = 0.5;
constexpr double kOutlierOffsetMax = 1.5;
constexpr int kPlaneFileSecondHeader = 3;

// Three independent normal draws have no preferred direction, so scaling them to length 1 spreads
// the result evenly over the sphere. A vector too short to divide by is drawn again.
Vec3 RandomDirection(Random& random) {
    for (;;) {
        const Vec3 v{random.Normal(), random.Normal(), random.Normal()};
        const double length = std::sqrt(Dot(v, v));
        if (length > 1e-6) return (1.0 / length) * v;
    }
}

// One reference surface: unit normal n (towards the accessory), in-plane axes e1 × e2 = n, and
// a point on it.
struct Surface {
    Vec3 normal, axis1, axis2, centre;
};

// Uses no random numbers, so the layout is the same for every seed. File 0 faces +Z; files 1, 2
// and 3 tilt by 25, 40 and 55 degrees, and file 4 starts again at 25 with another azimuth.
Surface SurfaceOfFile(int file, double tiltScale) {
    double tilt =
        file == 0 ? 0.0 : (kFirstTiltDegrees + kTiltStepDegrees * ((file - 1) % kTiltLevels)) * kRadiansPerDegree;
    // A scale of 0.5 turns the tilts into 12.5, 20 and 27.5 degrees; 0 makes all these surfaces
    // parallel.
    if (tiltScale != 1.0) tilt *= tiltScale;
    const double azimuth = file * kAzimuthStepDegrees * kRadiansPerDegree;
    Surface s{};
    s.normal = {std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt)};
    // +Y serves as helper unless the normal lies within about 26° of that axis, where the cross
    // product would get short. For file 0 the result is axis1 = +X and axis2 = +Y.
    const Vec3 helper = std::fabs(s.normal.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    s.axis1 = Normalized(Cross(helper, s.normal));
    s.axis2 = Cross(s.normal, s.axis1);
    // File 7 gives x = 1200 + 700 = 1900, y = -300 + 150·2 = 0 and z = -500 + 280 = -220.
    s.centre = {kSurfaceOriginMm[0] + kSurfaceStepMm[0] * file,
                kSurfaceOriginMm[1] + kSurfaceStepMm[1] * (file % kSurfaceRowLength),
                kSurfaceOriginMm[2] + kSurfaceStepMm[2] * file};
    return s;
}

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// reason.
bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// "out" and "out/" both give "out/name"; an empty directory leaves the name relative to the
// working directory.
std::string JoinName(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

bool WritePlanePoints(const std::string& path, const Surface& surface, const MultiFileScenario& scenario,
                      Random& random) {
    std::vector<Point4> points;
    points.reserve(static_cast<std::size_t>(scenario.planePointsPerFile));
    // The points are reflector centres, so their plane is parallel to the surface and one radius
    // above it, on the accessory's side. A file offset shifts that whole plane once, unlike the
    // noise drawn for each point below.
    Vec3 lifted = surface.centre + kReflectorRadiusMm * surface.normal;
    // Drawn only when asked for, so that data sets without it stay as they were.
    if (scenario.fileOffsetMm > 0.0) lifted = lifted + random.Gaussian(scenario.fileOffsetMm) * surface.normal;
    for (int i = 0; i < scenario.planePointsPerFile; ++i) {
        const double u = random.Uniform(-kPlanePointHalfWidthMm, kPlanePointHalfWidthMm);
        const double v = random.Uniform(-kPlanePointHalfWidthMm, kPlanePointHalfWidthMm);
        const Vec3 p = lifted + u * surface.axis1 + v * surface.axis2;
        points.push_back({p.x + random.Gaussian(scenario.planeNoiseMm), p.y + random.Gaussian(scenario.planeNoiseMm),
                          p.z + random.Gaussian(scenario.planeNoiseMm), 1.0});
    }
    // The first header number equals the number of points that follow, as the loop adds exactly
    // planePointsPerFile of them.
    return WritePlaneFile(path, scenario.planePointsPerFile, kPlaneFileSecondHeader, points);
}

// One record: a random accessory pose A above the surface, the rays of its fan cast onto the
// surface, and the body pose P = A·X⁻¹ as the tracker (with its noise) would report it.
void MakeRecord(const Surface& surface, const Mat3& truthRotation, Vec3 truthTranslation,
                const MultiFileScenario& scenario, Random& random, ScanRecord& record) {
    // The record goes to disk as raw memory, so clearing it gives unused point slots and any
    // padding a fixed value instead of leftovers from the previous record.
    std::memset(&record, 0, sizeof record);
    // The columns are the accessory's axes in the tracker frame, with its z axis pointing down at
    // the surface. Negating axis2 as well as the normal keeps the set right-handed, so this
    // remains a rotation.
    const Mat3 looking = FromColumns(surface.axis1, -surface.axis2, -surface.normal);
    const Mat3 spin = AxisAngle({0, 0, 1}, random.Uniform(0.0, 2.0 * kPi));
    const Mat3 tilt =
        AxisAngle(RandomDirection(random), random.Uniform(0.0, scenario.maxViewTiltDegrees * kRadiansPerDegree));
    // Read from the right: the spin turns the accessory about its own viewing axis, then the tilt
    // leans the result about a random axis of the tracker frame.
    const Mat3 accessoryRotation = tilt * looking * spin;
    const Vec3 accessoryOrigin =
        surface.centre + random.Uniform(-kLateralHalfWidthMm, kLateralHalfWidthMm) * surface.axis1 +
        random.Uniform(-kLateralHalfWidthMm, kLateralHalfWidthMm) * surface.axis2 +
        random.Uniform(kStandOffMinMm, kStandOffMaxMm) * surface.normal;

    // From A = P·X the rotations give Rp = Ra·Rxᵀ, and the translations then give tp = ta − Rp·tx,
    // so the pose rotation has to be computed first.
    const Mat3 poseRotation = accessoryRotation * Transposed(truthRotation);
    const Vec3 poseTranslation = accessoryOrigin - poseRotation * truthTranslation;
    // Noise goes into the recorded copy only. The rays below use the exact accessory pose, so pose
    // noise shows up as disagreement between pose and points.
    Mat3 recordedRotation = poseRotation;
    if (scenario.poseNoiseDegrees != 0.0)
        recordedRotation = AxisAngle(RandomDirection(random),
                                     random.Gaussian(scenario.poseNoiseDegrees) * kRadiansPerDegree) *
                           poseRotation;
    const Vec3 recordedTranslation = poseTranslation + Vec3{random.Gaussian(scenario.poseNoiseMm),
                                                            random.Gaussian(scenario.poseNoiseMm),
                                                            random.Gaussian(scenario.poseNoiseMm)};
    // Stored as float, which at coordinates around 1200 mm rounds by up to about 0.00006 mm even
    // without noise.
    for (int i = 0; i < 9; ++i) record.rotation[i] = static_cast<float>(recordedRotation.m[i]);
    record.translation[0] = static_cast<float>(recordedTranslation.x);
    record.translation[1] = static_cast<float>(recordedTranslation.y);
    record.translation[2] = static_cast<float>(recordedTranslation.z);

    // Negative despite its name, since the vector points from the accessory down to the surface.
    // The sideways displacement is perpendicular to the normal and drops out, leaving minus the
    // stand-off.
    const double heightAbove = Dot(surface.centre - accessoryOrigin, surface.normal);
    for (int i = 0; i < scenario.pointsPerRecord; ++i) {
        // With z fixed at 1, the reach found below is also the point's depth. At a depth of 250 mm
        // the fan spans about ±91 mm in x and ±44 mm in y.
        const Vec3 ray{std::tan(random.Uniform(-kFanHalfAngleDegrees, kFanHalfAngleDegrees) * kRadiansPerDegree),
                       std::tan(random.Uniform(-kFanDepthHalfAngleDegrees, kFanDepthHalfAngleDegrees) *
                                kRadiansPerDegree),
                       1.0};
        // Solves for where the ray meets the plane. Without tilt the divisor is -1, so a stand-off
        // of 250 mm gives -250 / -1 = 250.
        const double reach = heightAbove / Dot(surface.normal, accessoryRotation * ray);
        Vec3 point = reach * ray;
        if (scenario.outlierFraction > 0.0 && random.Chance(scenario.outlierFraction)) {
            const double offset = scenario.outlierOffsetMm * random.Uniform(kOutlierOffsetMin, kOutlierOffsetMax);
            // The point moves along its own ray, nearer or farther, like a wrong range reading.
            // The ray is longer than 1 off the axis, so it is normalised to keep the offset in
            // millimetres.
            point = point + ((random.Chance(0.5) ? -offset : offset) * Normalized(ray));
        }
        const double tails = scenario.scanNoiseTailDof;
        record.points[i].x = static_cast<float>(point.x + random.Noise(scenario.scanNoiseMm, tails));
        record.points[i].y = static_cast<float>(point.y + random.Noise(scenario.scanNoiseMm, tails));
        record.points[i].z = static_cast<float>(point.z + random.Noise(scenario.scanNoiseMm, tails));
    }
    // The loop and this conversion depend on the range check in GenerateMultiFileData: not
    // negative and no more than the record can hold.
    record.pointCount = static_cast<std::uint32_t>(scenario.pointsPerRecord);
}

bool WriteRecords(const std::string& path, const Surface& surface, const Mat3& truthRotation,
                  Vec3 truthTranslation, const MultiFileScenario& scenario, Random& random,
                  std::uint64_t& bytesWritten) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // One buffer serves all records, so memory use does not grow with recordsPerFile.
    ScanRecord record;
    bool complete = true;
    for (int r = 0; r < scenario.recordsPerFile && complete; ++r) {
        MakeRecord(surface, truthRotation, truthTranslation, scenario, random, record);
        complete = std::fwrite(&record, sizeof record, 1, file) == 1;
        // Adds to a total that runs over all files, so it must not be reset here. Records accepted
        // before a failure remain counted.
        if (complete) bytesWritten += sizeof record;
    }
    // fclose stands first so that the file is closed even after a failed write, and so that an
    // error while flushing also makes the result false.
    return std::fclose(file) == 0 && complete;
}

}  // namespace

// An empty list gives an empty file and succeeds. Records are written as they lie in memory, with
// the layout and byte order of the machine.
bool WriteScanFile(const std::string& path, const std::vector<ScanRecord>& records) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool complete =
        records.empty() || std::fwrite(records.data(), sizeof(ScanRecord), records.size(), file) == records.size();
    return std::fclose(file) == 0 && complete;
}

// The header numbers are written as passed and not checked against the number of points. Only x, y
// and z of a point are stored.
bool WritePlaneFile(const std::string& path, int headerFirst, int headerSecond, const std::vector<Point4>& points) {
    std::ofstream out(path);
    if (!out) return false;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << headerFirst << ' ' << headerSecond << '\n';
    for (const Point4& p : points) out << p.x << ' ' << p.y << ' ' << p.z << '\n';
    out.close();
    return !out.fail();
}

bool DescribeFiles(const std::string& scanPath, const std::string& planePath, data_file_description& file) {
    // Cleared before the length check, so a refused path leaves an empty description and not a
    // partly filled one.
    std::memset(&file, 0, sizeof file);
    if (scanPath.size() >= kFileNameCapacity || planePath.size() >= kFileNameCapacity) return false;
    std::memcpy(file.scanFileName, scanPath.c_str(), scanPath.size() + 1);
    std::memcpy(file.planeFileName, planePath.c_str(), planePath.size() + 1);
    return true;
}

// Clears `data` before checking anything. After a failure while writing, the files finished
// earlier stay on disk and in the lists, while `error` names the path that failed.
bool GenerateMultiFileData(const MultiFileScenario& scenario, GeneratedMultiFileData& data, std::string* error) {
    data = GeneratedMultiFileData{};
    if (scenario.files < 0 || scenario.recordsPerFile < 0 || scenario.planePointsPerFile < 0)
        return Fail(error, "counts must not be negative");
    // The upper bound protects the fixed point array of a record. The message spells the limit
    // out, so it has to change together with the constant.
    if (scenario.pointsPerRecord < 0 || scenario.pointsPerRecord > kScanPointsPerRecord)
        return Fail(error, "points per record must be 0 … 800");
    // This form accepts only values proven in range, so a NaN fails too; the checks below are
    // negated for the same reason.
    if (!(scenario.outlierFraction >= 0.0 && scenario.outlierFraction <= 1.0))
        return Fail(error, "the outlier fraction must be 0 … 1");
    if (!(scenario.scanNoiseTailDof == 0.0 || scenario.scanNoiseTailDof >= 3.0))
        return Fail(error, "scan noise tails need 0 or at least 3 degrees of freedom");
    if (!(scenario.maxViewTiltDegrees >= 0.0 && scenario.maxViewTiltDegrees < 80.0))
        return Fail(error, "the view tilt must be 0 … 80 degrees");
    if (!(scenario.fileOffsetMm >= 0.0) || !(scenario.tiltScale >= 0.0))
        return Fail(error, "the file offset and the tilt scale must not be negative");

    if (scenario.surfaceNormals.size() != scenario.surfacePoints.size())
        return Fail(error, "given surfaces need a point and a normal each");
    for (const auto& n : scenario.surfaceNormals) {
        if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0.0)) return Fail(error, "a given surface's normal is zero");
    }

    Random random(scenario.seed);
    const Mat3 truthRotation = FromRotationVector(scenario.truthRotationVector);
    const Vec3 truthTranslation{scenario.truthTranslation[0], scenario.truthTranslation[1],
                                scenario.truthTranslation[2]};
    StoreTransform(truthRotation, truthTranslation, data.truth);

    // The start differs from the truth by exactly the given angle and distance; only the
    // directions are random. Both directions are drawn even for zero errors, so changing the
    // errors leaves the files of a seed unchanged.
    const Mat3 startRotation =
        AxisAngle(RandomDirection(random), scenario.startRotationErrorDegrees * kRadiansPerDegree) * truthRotation;
    const Vec3 startTranslation = truthTranslation + scenario.startTranslationErrorMm * RandomDirection(random);
    StoreTransform(startRotation, startTranslation, data.start);

    for (int f = 0; f < scenario.files; ++f) {
        const std::string stem = scenario.namePrefix + "_" + std::to_string(f);
        const std::string scanPath = JoinName(scenario.directory, stem + ".scan");
        const std::string planePath = JoinName(scenario.directory, stem + "_plane.txt");
        data_file_description description;
        // Checked before either file of this pair is opened, so a path that does not fit leaves no
        // output for it.
        if (!DescribeFiles(scanPath, planePath, description)) return Fail(error, "path too long: " + scanPath);

        Surface surface = SurfaceOfFile(f, scenario.tiltScale);
        // Given surfaces replace the computed ones from file 0 on and may be fewer than the files:
        // with 2 given and 5 files, files 2 to 4 keep the computed layout.
        if (static_cast<std::size_t>(f) < scenario.surfaceNormals.size()) {
            const auto& n = scenario.surfaceNormals[static_cast<std::size_t>(f)];
            const auto& c = scenario.surfacePoints[static_cast<std::size_t>(f)];
            surface.normal = Normalized(Vec3{n[0], n[1], n[2]});
            const Vec3 helper = std::fabs(surface.normal.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
            surface.axis1 = Normalized(Cross(helper, surface.normal));
            surface.axis2 = Cross(surface.normal, surface.axis1);
            surface.centre = {c[0], c[1], c[2]};
        }
        if (!WritePlanePoints(planePath, surface, scenario, random)) return Fail(error, "cannot write " + planePath);
        if (!WriteRecords(scanPath, surface, truthRotation, truthTranslation, scenario, random, data.bytesWritten))
            return Fail(error, "cannot write " + scanPath);
        // Appended only once both files are complete, which keeps the three lists the same length
        // with matching indices.
        data.files.push_back(description);
        data.scanPaths.push_back(scanPath);
        data.planePaths.push_back(planePath);
    }
    return true;
}

}  // namespace gyracal::simulation
