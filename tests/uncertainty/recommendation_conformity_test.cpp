// Each limit of the recommended matrix under both rules: simple acceptance is the run's own check,
// guarded acceptance (w = U) takes the figure's uncertainty from the matrix's, and a figure whose
// check the grading did not test, or a check that is not a measured limit, is not stated.

#include <gtest/gtest.h>

#include <cmath>

#include "api/recommendation_conformity.h"

namespace gyracal {
namespace {

GradeCheck Check(const char* id, const char* unit, double figure, double limit, bool passed, bool tested = true) {
    GradeCheck c;
    c.id = id;
    c.name = id;
    c.unit = unit;
    c.figure = figure;
    c.limit = limit;
    c.passed = passed;
    c.tested = tested;
    return c;
}

TEST(RecommendationConformity, GuardedAcceptanceBesideTheRunsOwnDecision) {
    Recommendation r;
    r.has_uncertainty = true;
    r.coverage_factor = 2.0;
    r.degrees_of_freedom = 0.0;            // normal
    r.standard.rotation_deg = 0.01;        // u of an angle figure
    r.standard.translation_mm = 0.005;     // below the joint region's displacement at k = 1
    r.joint_region.available = true;
    r.joint_region.coverage_factor = 3.0;
    r.joint_region.largest_displacement_mm = 0.03;  // u = 0.01 mm for a distance figure
    const double radPerDeg = std::acos(-1.0) / 180.0;
    r.grade = {Check("samples", "samples", 300, 10, true),
               Check("rotation", "rad", 0.0010, 0.0015, true),                   // 0.0005 rad below: u = 1.745e-4
               Check("translation", "mm", 0.035, 0.05, true),                    // 1.5 u below: conditional pass
               Check("mean_angle", "deg", 0.055, 0.05, false),                   // 0.5 u above: conditional fail
               Check("mean_distance", "mm", 0.0, 0.05, false, false),            // not tested
               Check("current_matrix", "rad", 0.0, 0.0015, true)};
    const std::vector<LimitConformity> c = ConformityOf(r);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].id, "rotation");
    EXPECT_DOUBLE_EQ(c[0].standard, 0.01 * radPerDeg);
    EXPECT_DOUBLE_EQ(c[0].guard_band, 2.0 * 0.01 * radPerDeg);
    EXPECT_EQ(c[0].zone, "pass");
    EXPECT_TRUE(c[0].guarded_accepted);
    EXPECT_NEAR(c[0].probability_beyond_limit, 0.5 * std::erfc(0.0005 / (0.01 * radPerDeg) / std::sqrt(2.0)), 1e-12);

    EXPECT_DOUBLE_EQ(c[1].standard, 0.01);
    EXPECT_EQ(c[1].simple_zone, "pass");
    EXPECT_TRUE(c[1].simple_accepted);
    EXPECT_EQ(c[1].zone, "conditional pass");
    EXPECT_FALSE(c[1].guarded_accepted);
    EXPECT_DOUBLE_EQ(c[1].acceptance_limit, 0.03);
    EXPECT_NEAR(c[1].probability_beyond_limit, 0.5 * std::erfc(1.5 / std::sqrt(2.0)), 1e-12);

    EXPECT_EQ(c[2].simple_zone, "fail");
    EXPECT_EQ(c[2].zone, "conditional fail");
    EXPECT_NEAR(c[2].probability_beyond_limit, 1.0 - 0.5 * std::erfc(0.5 / std::sqrt(2.0)), 1e-12);

    // A check the run failed for more than its figure (the translation's "closer than before") is
    // not accepted by the guarded rule either, however far below the limit its figure is.
    r.grade = {Check("translation", "mm", 0.001, 0.05, false)};
    const std::vector<LimitConformity> failed = ConformityOf(r);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed[0].guarded_accepted);
    EXPECT_EQ(failed[0].zone, "pass");

    r.has_uncertainty = false;
    EXPECT_TRUE(ConformityOf(r).empty());
}

}  // namespace
}  // namespace gyracal
