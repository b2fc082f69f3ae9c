/*
 * Generates multi-file measurement sets in a scratch directory and checks them against geometry
 * worked out here by hand. One test reads the scan records and plane files back and carries every
 * point through the truth matrix and then the record's own pose. Another generates twice from the
 * same options to compare the bytes, then measures how far the start matrix lies from the truth.
 * The last passes options that must be refused.
 */
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace {

using gyracal::simulation::GeneratedMultiFileData;
using gyracal::simulation::GenerateMultiFileData;
using gyracal::simulation::MultiFileScenario;

// Copies file bytes straight into the struct, so the file must have this build's layout and byte
// order. A partial record at the end fails the read and is dropped; a file that cannot be opened
// gives an empty vector, which the caller's size check reports.
std::vector<ScanRecord> ReadRecords(const std::string& path) {
    std::vector<ScanRecord> records;
    std::ifstream in(path, std::ios::binary);
    ScanRecord record;
    while (in.read(reinterpret_cast<char*>(&record), sizeof record)) records.push_back(record);
    return records;
}

// The two leading integers are read only to step past them. If they cannot be read the stream
// stays failed, and no points come back.
std::vector<Point4> ReadPlanePoints(const std::string& path) {
    std::ifstream in(path);
    int a = 0, b = 0;
    in >> a >> b;
    std::vector<Point4> points;
    double x, y, z;
    while (in >> x >> y >> z) points.push_back({x, y, z, 1.0});
    return points;
}

// The generated truth must put every noiseless scan point, carried by P·X, one reflector radius
// from the plane of the reflector centres.
TEST(MultiFileSimulation, NoiselessPointsLieOneRadiusFromTheirPlane) {
    gyracal::testing::ScratchDirectory scratch;
    MultiFileScenario scenario;
    scenario.files = 3;
    scenario.recordsPerFile = 12;
    scenario.pointsPerRecord = 50;
    GeneratedMultiFileData data;
    ASSERT_TRUE(GenerateMultiFileData(scenario, data));
    ASSERT_EQ(data.files.size(), 3u);
    // The count covers the scan records alone, not the plane text files.
    EXPECT_EQ(data.bytesWritten, 3u * 12u * sizeof(ScanRecord));

    // Row-major 4x4: the translation sits in elements 3, 7 and 11.
    const double* X = data.truth;
    for (std::size_t f = 0; f < data.files.size(); ++f) {
        EXPECT_EQ(std::string(data.files[f].scanFileName), data.scanPaths[f]);
        const std::vector<Point4> plane = ReadPlanePoints(data.planePaths[f]);
        // Must stop the test on failure, since points 0 to 2 are indexed next.
        ASSERT_EQ(plane.size(), 40u);
        // Normal through three of the exact plane points.
        const double u[3] = {plane[1].x - plane[0].x, plane[1].y - plane[0].y, plane[1].z - plane[0].z};
        const double v[3] = {plane[2].x - plane[0].x, plane[2].y - plane[0].y, plane[2].z - plane[0].z};
        // Cross product of two edges. The three points must not lie on one line: the length would
        // be zero and the normal NaN, which fails the distance check.
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& c : n) c /= length;

        const std::vector<ScanRecord> records = ReadRecords(data.scanPaths[f]);
        ASSERT_EQ(records.size(), 12u);
        for (const ScanRecord& r : records) {
            ASSERT_EQ(r.pointCount, 50u);
            for (std::uint32_t s = 0; s < r.pointCount; ++s) {
                const double x[3] = {r.points[s].x, r.points[s].y, r.points[s].z};
                double body[3], q[3];
                for (int i = 0; i < 3; ++i)
                    body[i] = X[4 * i] * x[0] + X[4 * i + 1] * x[1] + X[4 * i + 2] * x[2] + X[4 * i + 3];
                for (int i = 0; i < 3; ++i)
                    q[i] = r.rotation[3 * i] * body[0] + r.rotation[3 * i + 1] * body[1] +
                           r.rotation[3 * i + 2] * body[2] + r.translation[i];
                // The normal's sign depends on the order of the three points, so only the size of
                // the distance can be compared.
                const double d = std::fabs(n[0] * (q[0] - plane[0].x) + n[1] * (q[1] - plane[0].y) +
                                           n[2] * (q[2] - plane[0].z));
                // Single-precision storage of poses and points costs a few micrometres.
                EXPECT_NEAR(d, 19.05, 0.002);
            }
        }
    }
}

TEST(MultiFileSimulation, SameSeedSameFilesAndStartPerturbedByTheRequestedAmount) {
    gyracal::testing::ScratchDirectory scratch;
    MultiFileScenario scenario;
    scenario.files = 2;
    scenario.recordsPerFile = 3;
    scenario.scanNoiseMm = 0.02;
    scenario.startRotationErrorDegrees = 2.0;
    scenario.startTranslationErrorMm = 5.0;
    GeneratedMultiFileData first, second;
    scenario.namePrefix = "a";
    ASSERT_TRUE(GenerateMultiFileData(scenario, first));
    scenario.namePrefix = "b";
    ASSERT_TRUE(GenerateMultiFileData(scenario, second));
    // The prefix is the only option that differs between the two calls, so the contents must match
    // byte for byte.
    EXPECT_EQ(gyracal::testing::ReadFile(first.scanPaths[1]), gyracal::testing::ReadFile(second.scanPaths[1]));

    const double* t = first.truth;
    const double* s = first.start;
    const double dt[3] = {s[3] - t[3], s[7] - t[7], s[11] - t[11]};
    EXPECT_NEAR(std::sqrt(dt[0] * dt[0] + dt[1] * dt[1] + dt[2] * dt[2]), 5.0, 1e-9);
    // Angle of start·truthᵀ from its trace.
    double trace = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) trace += s[4 * i + k] * t[4 * i + k];
    // The summed products are the trace, which is 1 + 2cos(angle): for 2 degrees 2.99878, and
    // acos((2.99878 - 1) / 2) gives the 2 degrees back.
    EXPECT_NEAR(std::acos((trace - 1.0) / 2.0) * 180.0 / 3.14159265358979323846, 2.0, 1e-6);
}

TEST(MultiFileSimulation, RejectsOptionsOutOfRange) {
    gyracal::testing::ScratchDirectory scratch;
    GeneratedMultiFileData data;
    MultiFileScenario scenario;
    scenario.pointsPerRecord = 801;
    std::string error;
    EXPECT_FALSE(GenerateMultiFileData(scenario, data, &error));
    EXPECT_FALSE(error.empty());
    // Back to a small count, so that the folder is what gets refused. The error text still holds
    // the first message, so only the return value is checked.
    scenario.pointsPerRecord = 10;
    scenario.directory = "no/such/folder";
    EXPECT_FALSE(GenerateMultiFileData(scenario, data, &error));
}

}  // namespace
