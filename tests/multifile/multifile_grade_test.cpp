// The grade of a multi-file run on hand-made figures: the strict limits, not-a-number figures,
// the per-file tolerance, and a run the tolerance stopped.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/multifile_grade.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets only the final kept figures and leaves the list of files empty, so grading such a run
// yields just the two limit checks, distance at index 0 and angle at index 1.
gyracal::MultiFileRun RunWith(double distance, double angle, bool computed = true) {
    gyracal::MultiFileRun run;
    run.final_kept.computed = computed;
    run.final_kept.mean_distance_mm = distance;
    run.final_kept.mean_angle_deg = angle;
    return run;
}

TEST(MultiFileGrade, BothLimitsAreStrictAndNotANumberFails) {
    // A comparison with not-a-number is false, so a check must ask whether the figure is below the
    // limit; asking whether it is not at or above it would let such figures pass. The row that was
    // not evaluated has figures of 0, below both limits, so only its computed flag can make it
    // fail.
    const struct {
        const char* name;
        gyracal::MultiFileRun run;
        bool distancePassed, anglePassed;
    } cases[] = {
        {"within both", RunWith(0.05, 0.01), true, true},
        {"distance at its limit", RunWith(0.1, 0.01), false, true},
        {"angle at its limit", RunWith(0.05, 0.05), true, false},
        {"just below both", RunWith(0.09999999, 0.04999999), true, true},
        {"one ulp below both", RunWith(std::nextafter(0.1, 0.0), std::nextafter(0.05, 0.0)), true, true},
        {"one ulp above both", RunWith(std::nextafter(0.1, 1.0), std::nextafter(0.05, 1.0)), false, false},
        {"angle not a number", RunWith(0.05, kNaN), true, false},
        {"distance not a number", RunWith(kNaN, 0.01), false, true},
        {"not evaluated", RunWith(0.0, 0.0, false), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a tolerance no file is graded.
        const std::vector<gyracal::GradeCheck> checks = gyracal::GradeMultiFileRun(c.run, std::nullopt);
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(checks[0].passed, c.distancePassed);
        EXPECT_EQ(checks[1].passed, c.anglePassed);
        EXPECT_EQ(checks[0].limit, 0.1);
        EXPECT_EQ(checks[1].limit, 0.05);
        // Holds for the run that was not evaluated too: it counts as tested and failed, unlike a
        // run the tolerance stopped.
        EXPECT_TRUE(checks[0].tested && checks[1].tested);
        EXPECT_EQ(gyracal::AcceptsRefinedMatrix(checks), c.distancePassed && c.anglePassed);
    }
}

// Limits other than the defaults move both boundaries: each stays strict at its own value, and a
// run the default limits accept can fail tighter ones (and the reverse).
TEST(MultiFileGrade, NonDefaultLimitsAreStrictAtTheirOwnValues) {
    // One limit is tightened from 0.1 to 0.02 and the other widened from 0.05 to 0.2. A check
    // still using the defaults would therefore be caught both ways: it would pass a distance of
    // 0.05 and fail an angle of 0.1.
    gyracal::MultiFileLimits limits;
    limits.mean_distance_mm = 0.02;
    limits.mean_angle_deg = 0.2;
    EXPECT_FALSE(limits.IsDefault());
    EXPECT_TRUE(gyracal::MultiFileLimits{}.IsDefault());
    const struct {
        const char* name;
        gyracal::MultiFileRun run;
        bool distancePassed, anglePassed;
    } cases[] = {
        {"default would accept, tighter distance does not", RunWith(0.05, 0.01), false, true},
        {"distance at its limit", RunWith(0.02, 0.01), false, true},
        {"one ulp below the distance limit", RunWith(std::nextafter(0.02, 0.0), 0.01), true, true},
        {"angle above the default, below the wider limit", RunWith(0.01, 0.1), true, true},
        {"angle at its limit", RunWith(0.01, 0.2), true, false},
        {"one ulp below the angle limit", RunWith(0.01, std::nextafter(0.2, 0.0)), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<gyracal::GradeCheck> checks = gyracal::GradeMultiFileRun(c.run, std::nullopt, limits);
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(checks[0].passed, c.distancePassed) << checks[0].reason;
        EXPECT_EQ(checks[1].passed, c.anglePassed) << checks[1].reason;
        EXPECT_EQ(checks[0].limit, 0.02);
        EXPECT_EQ(checks[1].limit, 0.2);
        EXPECT_EQ(gyracal::AcceptsRefinedMatrix(checks), c.distancePassed && c.anglePassed);
    }
}

// A file's spread passes unless it is strictly above the tolerance; a file without a spread (−1)
// passes a tolerance of 0; files whose spread was not computed are not graded.
TEST(MultiFileGrade, ToleranceGradesEachComputedSpread) {
    gyracal::MultiFileRun run = RunWith(0.05, 0.01);
    // Against the tolerance of 0.02 these are a spread exactly at it, one above it, a file without
    // a spread, and one that would fail if it were graded.
    const double spreads[] = {0.02, 0.03, -1.0, 0.5};
    for (double s : spreads) {
        gyracal::FileOutcome file;
        file.spread_mm = s;
        file.spread_computed = true;
        run.files.push_back(file);
    }
    // Withdraws the 0.5 from grading, so four files give three checks after the two limits.
    run.files.back().spread_computed = false;
    const std::vector<gyracal::GradeCheck> checks = gyracal::GradeMultiFileRun(run, 0.02);
    ASSERT_EQ(checks.size(), 2u + 3u);
    // File checks follow the limits in file order, so file i is at index 2 + i.
    EXPECT_TRUE(checks[2].passed);
    EXPECT_FALSE(checks[3].passed);
    EXPECT_TRUE(checks[4].passed);
    EXPECT_EQ(checks[3].figure, 0.03);
    EXPECT_EQ(checks[3].limit, 0.02);
    // Names count files from one: index 3 is the second file.
    EXPECT_NE(checks[3].name.find("file 2"), std::string::npos) << checks[3].name;
    // The refined matrix is judged by the two limits alone.
    EXPECT_TRUE(gyracal::AcceptsRefinedMatrix(checks));
}

// The tolerance is inclusive: a spread exactly at it passes, one ulp above it fails.
TEST(MultiFileGrade, ToleranceAtOneUlpEitherSide) {
    const double tolerance = 0.02;
    const struct {
        // Each spread is graded in a run of its own, so its verdict is at index 2, right after the
        // two limit checks.
        double spread;
        bool passed;
    } cases[] = {{tolerance, true}, {std::nextafter(tolerance, 0.0), true}, {std::nextafter(tolerance, 1.0), false}};
    for (const auto& c : cases) {
        gyracal::MultiFileRun run = RunWith(0.05, 0.01);
        gyracal::FileOutcome file;
        file.spread_mm = c.spread;
        file.spread_computed = true;
        run.files.push_back(file);
        const std::vector<gyracal::GradeCheck> checks = gyracal::GradeMultiFileRun(run, tolerance);
        ASSERT_EQ(checks.size(), 3u);
        EXPECT_EQ(checks[2].passed, c.passed) << c.spread << ": " << checks[2].reason;
    }
}

TEST(MultiFileGrade, ARunStoppedByTheToleranceLeavesTheLimitsUntested) {
    gyracal::MultiFileRun run = RunWith(0.0, 0.0, false);
    // This flag is what makes the limits untested: with computed false alone, both checks would be
    // reported as tested and failed.
    run.rejected_by_tolerance = true;
    const std::vector<gyracal::GradeCheck> checks = gyracal::GradeMultiFileRun(run, 1.0);
    // A tolerance is given, but the run lists no files, so only the two limit checks appear.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_FALSE(checks[0].tested);
    EXPECT_FALSE(checks[1].tested);
    // An untested limit does not count as met, so the refined matrix is not accepted.
    EXPECT_FALSE(gyracal::AcceptsRefinedMatrix(checks));
}

}  // namespace
