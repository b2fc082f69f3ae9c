/*
 * Checks the distance and angle residuals and the values derived from them, first on contexts
 * small enough to work out by hand, then on generated data. GridFile and FlatPlane build a file
 * and its reference plane, AddFile puts both into a context, and Compute gathers the results and
 * messages of one run. With identity poses and identity parameters a point at height h lies h from
 * the plane z = 0, so its distance residual is |h − 19.05|, and the tests choose their heights
 * accordingly.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/residual_model.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/plane_fit.h"
#include "multifile/rotation_conversions.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using gyracal::ComputeResiduals;
using gyracal::MeanOf;
using gyracal::MeanSquareAbout;
using gyracal::ModelValues;
using gyracal::SilentObserver;
using gyracal::lm::Objective;

// Three entries of a rotation vector, then three of a translation; all zeros make the identity
// transform.
const std::vector<double> kIdentity = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// A file whose records all have the identity pose; the plane is z = 0 with normal (0, 0, 1).
// Point i of the file lies on a 6-wide grid in x and y at height `heights[i]`, split into records
// of `perRecord` points.
FileRecords GridFile(const std::vector<double>& heights, std::size_t perRecord) {
    FileRecords file;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // A new record opens at every multiple of perRecord: 7 heights with perRecord 3 give
        // records of 3, 3 and 1 points starting at 0, 3 and 6. Empty heights give no record at
        // all.
        if (i % perRecord == 0) {
            GridRecord record{};
            record.rotation[0] = record.rotation[4] = record.rotation[8] = 1.0f;
            record.firstPoint = static_cast<std::uint32_t>(i);
            file.records.push_back(record);
        }
        file.records.back().pointCount++;
        file.points.push_back({static_cast<float>(10 * (i % 6)), static_cast<float>(10 * (i / 6)),
                               static_cast<float>(heights[i])});
    }
    file.recordCount = file.records.size();
    return file;
}

// The plane passes through the origin, so the distance of a point is simply |z|. The fourth
// entries are the homogeneous 1.
FilePlane FlatPlane() {
    FilePlane plane;
    const double normal[4] = {0.0, 0.0, 1.0, 1.0}, centroid[4] = {0.0, 0.0, 0.0, 1.0};
    std::copy(normal, normal + 4, plane.normal);
    std::copy(centroid, centroid + 4, plane.centroid);
    return plane;
}

// Grows records, planes and fileCount together, since ComputeResiduals refuses a context whose
// fileCount exceeds its entries.
void AddFile(MultiFileCalibration& context, const std::vector<double>& heights, std::size_t perRecord = 4) {
    context.fileRecords.push_back(GridFile(heights, perRecord));
    context.filePlanes.push_back(FlatPlane());
    context.fileCount = static_cast<int>(context.fileRecords.size());
}

struct Residuals {
    bool ok = false;
    std::vector<double> distance, angle;
    // No standard deviation can be negative, so a −7 that survives a call shows that std was not
    // written.
    double std = -7.0;
    std::string output;
};

Residuals Compute(const MultiFileCalibration& context, bool keptOnly,
                  const std::vector<double>& parameters = kIdentity) {
    Residuals r;
    gyracal::testing::MessageLog log;
    r.ok = ComputeResiduals(context, parameters, keptOnly, r.distance, r.angle, r.std, log.observer());
    r.output = log.lines();
    return r;
}

TEST(Statistics, MeanAndMeanSquare) {
    EXPECT_EQ(MeanOf({1.0, 2.0, 6.0}), 3.0);
    // (1 − 3)² + (2 − 3)² + (6 − 3)² = 4 + 1 + 9 = 14, divided by the count 3, not by 2.
    EXPECT_EQ(MeanSquareAbout({1.0, 2.0, 6.0}, 3.0), 14.0 / 3.0);
    EXPECT_TRUE(std::isnan(MeanOf({})));
    EXPECT_TRUE(std::isnan(MeanSquareAbout({}, 0.0)));
}

// Heights 19.05 + i put sample i at residual i (to single precision).
std::vector<double> NumberedHeights(int first, int count) {
    std::vector<double> heights;
    for (int i = 0; i < count; ++i) heights.push_back(19.05 + first + i);
    return heights;
}

// Kept numbers count samples through the whole context, so 7 is the first sample of the second
// file. The lists ascend because the cursor moves on after a match: with {1, 6, 7, 11} it waits on
// 1 through sample 0, then on 6 through samples 2 to 5.
TEST(ComputeResiduals, SampleNumbersRunOnAcrossFilesAndTheCursorFollowsKeptSamples) {
    MultiFileCalibration context;
    AddFile(context, NumberedHeights(0, 7), 3);   // samples 0 … 6
    AddFile(context, NumberedHeights(7, 5), 2);   // samples 7 … 11
    const struct {
        std::vector<int> kept;
        bool keptOnly;
        std::vector<int> used;
    } cases[] = {
        {{}, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{1, 6, 7, 11}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{1, 6, 7, 11}, true, {1, 6, 7, 11}},
        {{0}, true, {0}},
        {{8, 9, 10}, true, {8, 9, 10}},
        {{2, 40}, true, {2}},     // a number beyond the grid never matches
    };
    for (const auto& c : cases) {
        // An empty list with keptOnly set selects everything, and with keptOnly clear the list is
        // ignored.
        context.keptSamples = c.kept;
        const Residuals r = Compute(context, c.keptOnly);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.distance.size(), c.used.size());
        for (std::size_t i = 0; i < c.used.size(); ++i) EXPECT_NEAR(r.distance[i], c.used[i], 1e-5) << i;
        EXPECT_TRUE(r.angle.empty());
        // The spread is the population standard deviation of the residuals used: for {8, 9, 10}
        // the mean is 9 and std is √(2/3), about 0.816.
        EXPECT_EQ(r.std, std::sqrt(MeanSquareAbout(r.distance, MeanOf(r.distance))));
    }
}

// A file needs more than 30 collected points for an angle, and its last point stays out of the
// fit: one point far off the otherwise exact plane tilts the fit unless it is the last.
TEST(ComputeResiduals, AngleResidualFromAllButTheLastOfMoreThanThirtyPoints) {
    // With 30 points there is no angle. With 31 and 40 the outlier is the last point and the angle
    // stays 0; with 32 it sits at index 30, one before the last, and tilts the fit.
    const struct {
        int count, offPlane;
        int angles;
        bool tilted;
    } cases[] = {{30, 29, 0, false}, {31, 30, 1, false}, {32, 30, 1, true}, {40, 39, 1, false}};
    for (const auto& c : cases) {
        std::vector<double> heights(static_cast<std::size_t>(c.count), 19.05);
        heights[static_cast<std::size_t>(c.offPlane)] = 60.0;
        MultiFileCalibration context;
        AddFile(context, heights, 7);
        const Residuals r = Compute(context, false);
        ASSERT_TRUE(r.ok);
        SCOPED_TRACE(c.count);
        ASSERT_EQ(r.distance.size(), static_cast<std::size_t>(c.count));
        EXPECT_NEAR(r.distance[static_cast<std::size_t>(c.offPlane)], 60.0 - 19.05, 1e-5);
        // 19.05 stored as a float is off by about 8e-7, so this residual is tiny but not exactly
        // zero.
        EXPECT_NEAR(r.distance.front(), 0.0, 1e-6);
        ASSERT_EQ(r.angle.size(), static_cast<std::size_t>(c.angles));
        if (c.angles == 1) {
            if (c.tilted) {
                EXPECT_GT(r.angle[0], 0.01);
            } else {
                EXPECT_EQ(r.angle[0], 0.0);
            }
        }
        EXPECT_EQ(r.output, "");
    }
}

// The angle is acos(|m·n|) in degrees of the seven-decimal π; a dot product that rounds above 1
// gives 0, not a number that is not a number.
TEST(ComputeResiduals, AngleInDegreesAndClampedAtOne) {
    // In radians: the height climbs by tan(0.02) per unit of x, so the points lean by 0.02 rad,
    // about 1.1459 degrees, against z = 0. The 36 points clear the limit of 30.
    const double tilt = 0.02;
    std::vector<double> heights;
    for (int i = 0; i < 36; ++i) heights.push_back(19.05 + std::tan(tilt) * 10 * (i % 6));
    MultiFileCalibration context;
    AddFile(context, heights);
    Residuals r = Compute(context, false);
    ASSERT_EQ(r.angle.size(), 1u);
    EXPECT_NEAR(r.angle[0], tilt * 180.0 / 3.1415926, 1e-5);

    std::vector<double> flat(36, 19.05);
    MultiFileCalibration clamped;
    AddFile(clamped, flat);
    // The fitted normal is (0, 0, ±1), so the product becomes 1 + 1e-12, where acos would return
    // NaN without the clamp.
    clamped.filePlanes[0].normal[2] = 1.0 + 1e-12;
    r = Compute(clamped, false);
    ASSERT_EQ(r.angle.size(), 1u);
    EXPECT_EQ(r.angle[0], 0.0);
}

TEST(ComputeResiduals, DegenerateFileGivesNoAngleAndAMessage) {
    // Every point at the same spot: no fit has a candidate.
    FileRecords file;
    GridRecord record{};
    record.rotation[0] = record.rotation[4] = record.rotation[8] = 1.0f;
    record.pointCount = 40;
    file.records.push_back(record);
    file.points.assign(40, GridPoint{1.0f, 2.0f, 3.0f});
    MultiFileCalibration context;
    context.fileRecords.push_back(file);
    context.filePlanes.push_back(FlatPlane());
    AddFile(context, std::vector<double>(36, 19.05));
    const Residuals r = Compute(context, false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.output, "Planar fit to the data caused a singular matrix.\n interesting error!\n");
    // The angle list has an entry per successful fit, so its index is not a file index here: the
    // one angle belongs to the second file. The distances still cover all 40 + 36 samples.
    ASSERT_EQ(r.angle.size(), 1u);
    EXPECT_EQ(r.distance.size(), 76u);
}

TEST(ComputeResiduals, InconsistentOrEmptyContext) {
    Residuals r;
    r.distance = {1.0};
    r.angle = {2.0};
    MultiFileCalibration context;
    AddFile(context, {19.05, 20.0});
    // One file but a count of 2: the call must fail before it clears the vectors, so the old
    // contents survive.
    context.fileCount = 2;
    EXPECT_FALSE(ComputeResiduals(context, kIdentity, false, r.distance, r.angle, r.std, SilentObserver()));
    EXPECT_EQ(r.distance, std::vector<double>{1.0});
    EXPECT_EQ(r.angle, std::vector<double>{2.0});
    EXPECT_EQ(r.std, -7.0);
    context.fileCount = 1;
    EXPECT_FALSE(ComputeResiduals(context, {0.0, 0.0, 0.0}, false, r.distance, r.angle, r.std, SilentObserver()));
    EXPECT_EQ(r.distance, std::vector<double>{1.0});

    MultiFileCalibration empty;
    // With no files at all the call fails too, but after clearing both vectors; std keeps its
    // value.
    EXPECT_FALSE(ComputeResiduals(empty, kIdentity, false, r.distance, r.angle, r.std, SilentObserver()));
    EXPECT_TRUE(r.distance.empty());
    EXPECT_TRUE(r.angle.empty());
    EXPECT_EQ(r.std, -7.0);

    // Files without samples: no residual, the spread is not a number.
    MultiFileCalibration noSamples;
    AddFile(noSamples, {});
    const Residuals none = Compute(noSamples, false);
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.distance.empty());
    EXPECT_TRUE(std::isnan(none.std));
}

// The residuals follow q = P·(T·x) and |n·(q − c₀)| exactly as a matrix-library computation of the
// same expressions does, digit for digit.
TEST(ComputeResiduals, MatchesTheMatrixFormOnGeneratedData) {
    gyracal::testing::ScratchDirectory scratch;
    gyracal::simulation::MultiFileScenario scenario;
    scenario.files = 2;
    scenario.recordsPerFile = 40;
    scenario.pointsPerRecord = 300;
    scenario.scanNoiseMm = 0.05;
    scenario.planeNoiseMm = 0.02;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));
    MultiFileCalibration context;
    ASSERT_TRUE(gyracal::testing::ReadIntoContext(data, data.truth, context));
    const std::vector<double> p = {0.051, -0.032, 0.61, 36.0, -19.0, 111.5};
    const Residuals r = Compute(context, false, p);
    ASSERT_TRUE(r.ok);

    const NEWMAT::Matrix T = [&] {
        MultiFileCalibration c;
        c.parameters = p;
        return gyracal::BuildTransform(c);
    }();
    std::vector<double> expected;
    std::vector<double> angles;
    for (int f = 0; f < 2; ++f) {
        const FileRecords& file = context.fileRecords[f];
        const FilePlane& plane = context.filePlanes[f];
        std::vector<Point4> collected;
        for (const GridRecord& record : file.records) {
            NEWMAT::Matrix P(4, 4);
            P = 0.0;
            for (int i = 0; i < 3; ++i) {
                // The record holds its rotation row by row from 0, while NEWMAT counts from 1:
                // element (2, 3) is rotation[5].
                for (int k = 0; k < 3; ++k) P(i + 1, k + 1) = record.rotation[3 * i + k];
                P(i + 1, 4) = record.translation[i];
            }
            P(4, 4) = 1.0;
            for (std::uint32_t s = 0; s < record.pointCount; ++s) {
                const GridPoint& g = file.points[record.firstPoint + s];
                NEWMAT::ColumnVector x(4);
                x << static_cast<double>(g.x) << static_cast<double>(g.y) << static_cast<double>(g.z) << 1.0;
                // T·x is evaluated first and P applied to the result. (P·T)·x is equal in exact
                // arithmetic but rounds differently, which would break the exact comparison below.
                const NEWMAT::ColumnVector q = P * NEWMAT::ColumnVector(T * x);
                const double d = std::fabs(plane.normal[0] * (q(1) - plane.centroid[0]) +
                                           plane.normal[1] * (q(2) - plane.centroid[1]) +
                                           plane.normal[2] * (q(3) - plane.centroid[2]));
                expected.push_back(std::fabs(d - 19.05));
                collected.push_back({q(1), q(2), q(3), 1.0});
            }
        }
        collected.pop_back();
        double centroid[4], m[4] = {0.0, 0.0, 0.0, 1.0};
        gyracal::FitPlane(collected, centroid, m, SilentObserver());
        angles.push_back(std::acos(std::fabs(m[0] * plane.normal[0] + m[1] * plane.normal[1] +
                                             m[2] * plane.normal[2])) * 180.0 / 3.1415926);
    }
    ASSERT_EQ(r.distance.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(r.distance[i], expected[i]) << i;
    // The plane fits differ only in rounding; acos near 0 magnifies it (about 1e-16 / angle).
    ASSERT_EQ(r.angle.size(), 2u);
    for (int f = 0; f < 2; ++f) EXPECT_NEAR(r.angle[f], angles[f], 1e-9 + 1e-9 * angles[f]);
}

TEST(ModelValues, ObjectivesTwoAndThree) {
    const std::vector<double> distance = {1.0, 3.0}, angle = {0.5, 1.5, 4.0};
    std::vector<double> values = {9.0, 9.0, 9.0, 9.0};
    // Four stale entries go in and two come out: the mean angle (0.5 + 1.5 + 4) / 3 = 2 and the
    // spread, passed on as given.
    ModelValues(Objective::AngleAndSpread, distance, angle, 0.25, values);
    EXPECT_EQ(values, (std::vector<double>{2.0, 0.25}));
    // The mean distance (1 + 3) / 2 = 2 goes in front for this objective.
    ModelValues(Objective::DistanceAngleAndSpread, distance, angle, 0.25, values);
    EXPECT_EQ(values, (std::vector<double>{2.0, 2.0, 0.25}));
    ModelValues(Objective::DistanceAngleAndSpread, {}, {}, 0.25, values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_TRUE(std::isnan(values[0]) && std::isnan(values[1]));
    // An objective outside the two above empties the result instead of leaving old values.
    ModelValues(static_cast<Objective>(1), distance, angle, 0.25, values);
    EXPECT_TRUE(values.empty());
}

}  // namespace
