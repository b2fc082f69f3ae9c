// The reduced studies of the uncertainty tools against the simulator (the full ones: plan_study,
// figures in BENCHMARKS.md): fewer seeds, so the bounds are wider than the full study's ±15 %, but
// a prediction that misses an error source (a pose's shared error, a plane fit's, the Huber
// efficiency) or a compare that ignores the covariances' degrees of freedom fails them.
//
// They run on one window of seeds (GYRACAL_STUDY_WINDOW; 0: the first), and every bound is the one
// its figure meets at the full study's claim with a stated probability, split evenly over a
// test's checks, so that a test fails with probability at most 10⁻³ on any window when the claims
// hold: a simulated σ within ±15 % of the prediction, its sample spread that of n normal draws
// (χ² with n − 1 degrees of freedom); coverage and false-alarm counts binomial.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "lsq/plan_study.h"
#include "lsq/study_bounds.h"
#include "support/test_support.h"

namespace gyracal::study {
namespace {

constexpr double kFalseFailurePerTest = 1e-3;
constexpr double kClaimedSigmaAgreement = 0.15;

class ReducedPlanStudy : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ReducedPlanStudy, PredictedUncertaintiesMatchTheSimulatedSpread) {
    testing::ScratchDirectory scratch;
    const PlanCase& c = GetParam();
    // Basic runs take milliseconds, multi-file runs (written, run and refined twice) tens of them.
    const int seeds = c.basic ? 60 : 24;
    const int first = FirstSeedOf(1, seeds);
    const Agreement a = StudyPlan(c, first, seeds, "runs");
    ASSERT_EQ(a.refined, seeds) << c.name;
    ASSERT_TRUE(a.prediction.ok) << a.prediction.problem;
    // Two tails per parameter, for the study's σ and (multi-file) the run's own; one coverage count.
    const int checks = static_cast<int>(a.predictedSigma.size() * (a.runSigma.empty() ? 2 : 4)) + 1;
    const double alpha = kFalseFailurePerTest / checks;
    const double low = (1.0 - kClaimedSigmaAgreement) * SigmaRatioLow(seeds, alpha);
    const double high = (1.0 + kClaimedSigmaAgreement) * SigmaRatioHigh(seeds, alpha);
    const std::string where = c.name + ", seeds " + std::to_string(first) + "-" + std::to_string(first + seeds - 1);
    for (std::size_t i = 0; i < a.predictedSigma.size(); ++i) {
        const double ratio = a.simulatedSigma[i] / a.predictedSigma[i];
        EXPECT_TRUE(ratio >= low && ratio <= high)
            << where << ", " << a.prediction.parameters[i] << ": predicted " << a.predictedSigma[i] << ", simulated "
            << a.simulatedSigma[i] << ", ratio " << ratio << " outside " << low << "-" << high;
    }
    // The run's own refinement (`refine`) fits the same grid samples, so it scatters as predicted
    // too; fitted to the samples its outlier test kept under the start, it scattered 1.2–3.1 times
    // more on the rotations.
    for (std::size_t i = 0; i < a.runSigma.size(); ++i) {
        const double ratio = a.runSigma[i] / a.predictedSigma[i];
        EXPECT_TRUE(ratio >= low && ratio <= high)
            << where << ", the run's refinement, " << a.prediction.parameters[i] << ": predicted " << a.predictedSigma[i]
            << ", simulated " << a.runSigma[i] << ", ratio " << ratio << " outside " << low << "-" << high;
    }
    // And its own uncertainty covers its errors, axis by axis: 95.45 % at k, the axes of a run
    // counted as one trial (they share its data). Fitted to the kept samples it covered 85 % with
    // pose noise.
    if (!a.runSigma.empty()) {
        EXPECT_GE(a.runAxesCovered, static_cast<double>(BinomialLeast(seeds, 0.9545, alpha)) / seeds) << where;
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
    const int first = FirstSeedOf(1, 60);
    const Agreement a = StudyPlan(weak, first, 60, "runs");
    const Agreement b = StudyPlan(improved, first, 60, "runs");
    const double predicted = before.next_best.worst_after_mm / before.next_best.worst_before_mm;
    const double simulated = WorstUnder(a.prediction, b.simulatedCovariance) / WorstUnder(a.prediction, a.simulatedCovariance);
    // Each worst-case displacement scatters as a σ of 60 draws (claimed within ±15 % of the
    // prediction); their ratio at most as the two bounds together.
    const double alpha = kFalseFailurePerTest / 4;
    const double low = (1.0 - kClaimedSigmaAgreement) / (1.0 + kClaimedSigmaAgreement) * SigmaRatioLow(60, alpha) /
                       SigmaRatioHigh(60, alpha);
    EXPECT_GE(simulated / predicted, low) << before.next_best.text << "; simulated after / before " << simulated;
    EXPECT_LE(simulated / predicted, 1.0 / low) << before.next_best.text << "; simulated after / before " << simulated;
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
    const int pairs = 100;
    const int first = FirstSeedOf(1001, 2 * pairs);
    const CompareFigures f = StudyCompare(c, first, pairs, 3.0, "runs");
    ASSERT_EQ(f.pairs, pairs);
    const double alpha = kFalseFailurePerTest / 4;
    const std::string where = "seeds " + std::to_string(first) + "-" + std::to_string(first + 2 * pairs - 1);
    // 5 % of the agreeing pairs (a lower bound of 0 at this many pairs).
    EXPECT_GE(f.falseAlarms, BinomialLeast(pairs, 0.05, alpha)) << where;
    EXPECT_LE(f.falseAlarms, BinomialMost(pairs, 0.05, alpha)) << where;
    // The power of the 4-parameter test at least that of the uncorrelated case: 67 % at 3 σ
    // (non-central χ², non-centrality 9), 90 % at 4.2 σ.
    EXPECT_GE(f.detected, BinomialLeast(pairs, 0.67, alpha)) << where;
    EXPECT_GE(f.detectedLarge, BinomialLeast(pairs, 0.90, alpha)) << where;
}

}  // namespace
}  // namespace gyracal::study
