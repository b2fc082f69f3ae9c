// The reduced studies of the uncertainty tools against the simulator (the full ones: plan_study,
// figures in BENCHMARKS.md): fewer seeds, so the bounds are wider than the full study's ±15 %, but
// a prediction that misses an error source (a pose's shared error, a plane fit's, the Huber
// efficiency) or a compare that ignores the covariances' degrees of freedom fails them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "lsq/plan_study.h"
#include "support/test_support.h"

namespace gyracal::study {
namespace {

class ReducedPlanStudy : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ReducedPlanStudy, PredictedUncertaintiesMatchTheSimulatedSpread) {
    testing::ScratchDirectory scratch;
    const PlanCase& c = GetParam();
    // Basic runs take milliseconds, multi-file runs (written, run and refined twice) tens of them.
    const int seeds = c.basic ? 60 : 24;
    const Agreement a = StudyPlan(c, 1, seeds, "runs");
    ASSERT_EQ(a.refined, seeds) << c.name;
    ASSERT_TRUE(a.prediction.ok) << a.prediction.problem;
    // The standard deviation of n draws scatters by about 1/√(2n): 9 % for 60, 14 % for 24.
    const double bound = c.basic ? 0.3 : 0.4;
    for (std::size_t i = 0; i < a.predictedSigma.size(); ++i) {
        EXPECT_NEAR(a.simulatedSigma[i] / a.predictedSigma[i], 1.0, bound)
            << c.name << ", " << a.prediction.parameters[i] << ": predicted " << a.predictedSigma[i] << ", simulated "
            << a.simulatedSigma[i];
    }
    // The run's own refinement (`refine`) fits the same grid samples, so it scatters as predicted
    // too; fitted to the samples its outlier test kept under the start, it scattered 1.2–3.1 times
    // more on the rotations.
    for (std::size_t i = 0; i < a.runSigma.size(); ++i) {
        EXPECT_NEAR(a.runSigma[i] / a.predictedSigma[i], 1.0, bound)
            << c.name << ", the run's refinement, " << a.prediction.parameters[i] << ": predicted " << a.predictedSigma[i]
            << ", simulated " << a.runSigma[i];
    }
    // And its own uncertainty covers its errors, axis by axis: 95.45 % at k; 24 runs × 6 parameters
    // scatter by about 2 %. Fitted to the kept samples it covered 85 % with pose noise.
    if (!a.runSigma.empty()) {
        EXPECT_GE(a.runAxesCovered, 0.9) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, ReducedPlanStudy, ::testing::ValuesIn(PlanCases()),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                             return std::string(info.param.basic ? "Basic" : "MultiFile") + std::to_string(info.index);
                         });

TEST(ReducedPlanStudy, TheNextBestPlaneAppliedGivesThePredictedGain) {
    testing::ScratchDirectory scratch;
    const PlanCase weak = TwoOrientationBasicCase();
    const Prediction before = PredictBasic(weak.basicPlan);
    ASSERT_TRUE(before.next_best.found);
    const PlanCase improved = WithPlane(weak, before.next_best.normal, before.next_best.point, before.next_best.samples);
    const Agreement a = StudyPlan(weak, 1, 60, "runs");
    const Agreement b = StudyPlan(improved, 1, 60, "runs");
    const double predicted = before.next_best.worst_after_mm / before.next_best.worst_before_mm;
    const double simulated = WorstUnder(a.prediction, b.simulatedCovariance) / WorstUnder(a.prediction, a.simulatedCovariance);
    EXPECT_NEAR(simulated / predicted, 1.0, 0.25) << before.next_best.text << "; simulated after / before " << simulated;
}

TEST(ReducedPlanStudy, AllParallelPlanesNameTheFreeTranslation) {
    const PlanCase parallel = ParallelBasicCase();
    const Prediction p = PredictBasic(parallel.basicPlan);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.degenerate);
    EXPECT_EQ(p.rank, 2);
    ASSERT_EQ(p.unobservable.size(), 1u);
    EXPECT_NE(p.unobservable[0].find("translation along any direction perpendicular to (0.557, 0.321, 0.766)"),
              std::string::npos)
        << p.unobservable[0];
}

TEST(ReducedPlanStudy, CompareFalseAlarmsAndOffsetsCaught) {
    testing::ScratchDirectory scratch;
    const PlanCase c = PlanCases().front();
    const CompareFigures f = StudyCompare(c, 1001, 100, 3.0, "runs");
    ASSERT_EQ(f.pairs, 100);
    // 5 % of 100 agreeing pairs, within about 2.5 binomial standard deviations.
    EXPECT_GE(f.falseAlarms, 1);
    EXPECT_LE(f.falseAlarms, 11);
    // The power of the 4-parameter test: about 67 % at 3 σ and 92 % at 4.2 σ in one component.
    EXPECT_GE(f.detected, 55);
    EXPECT_GE(f.detectedLarge, 85);
}

}  // namespace
}  // namespace gyracal::study
