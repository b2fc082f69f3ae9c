// The reduced study: every condition class of the full study (refinement_study, figures in
// BENCHMARKS.md) on one window of seeds (GYRACAL_STUDY_WINDOW; 0: seeds 1 onwards). Each bound is
// the one its figure meets at the full study's claim with probability at least 1 − 2·10⁻⁴, so the
// test fails with probability at most 10⁻³ on any window when the claims hold:
// - truth within U (rotation, translation): a binomial count at the claimed coverage of 93 %;
// - parameters within k × their own σ: at 95.45 %, counted as if a run's axes were one trial
//   (they share the run's data), so the bound is the runs' binomial one;
// - the refined error over the plain fit's (medians): claimed at most 1.3; the log of a ratio of
//   medians of n runs spread by at most 0.28·√(20/n) between disjoint windows of the full study
//   (the basic heavy-tailed class, 30 windows of 20), taken as normal;
// - the baselines' median coverage factor: at most 2.3 (it rests on hundreds of degrees of freedom).

#include "lsq/refinement_study.h"

#include <cctype>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "lsq/study_bounds.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

// Basic runs take milliseconds, multi-file ones tens of them.
constexpr int kBasicSeeds = 100;
constexpr int kMultiFileSeeds = 20;
constexpr double kFalseFailurePerCheck = 2e-4;
constexpr double kClaimedCoverage = 0.93;
constexpr double kNominalAxisCoverage = 0.9545;
constexpr double kClaimedErrorRatio = 1.3;
constexpr double kLogRatioSpreadAt20 = 0.28;
// Without offsets shared by a group and with many groups, U needs no more than about k = 2.
constexpr double kLargestBaselineCoverageFactor = 2.3;

class ReducedStudy : public ::testing::TestWithParam<study::ConditionClass> {};

TEST_P(ReducedStudy, TruthWithinUAndCloseToThePlainFitOfTheInliers) {
    ScratchDirectory scratch;
    const study::ConditionClass& condition = GetParam();
    const int seeds = condition.job == study::Job::Basic ? kBasicSeeds : kMultiFileSeeds;
    const int first = study::FirstSeedOf(1, seeds);
    const study::ClassFigures figures = study::StudyClass(condition, first, seeds, scratch.File("runs"));
    const std::string table = "seeds " + std::to_string(first) + "-" + std::to_string(first + seeds - 1) + "\n" +
                              figures.RunTable();
    const int leastCovered = study::BinomialLeast(seeds, kClaimedCoverage, kFalseFailurePerCheck);
    const double leastAxesShare =
        static_cast<double>(study::BinomialLeast(seeds, kNominalAxisCoverage, kFalseFailurePerCheck)) / seeds;
    const double largestRatio =
        kClaimedErrorRatio * std::exp(study::NormalUpperQuantile(kFalseFailurePerCheck) * kLogRatioSpreadAt20 *
                                      std::sqrt(20.0 / seeds));
    EXPECT_EQ(figures.Refined(), seeds) << table;
    EXPECT_GE(figures.RotationCovered(), leastCovered) << table;
    EXPECT_GE(figures.TranslationCovered(), leastCovered) << table;
    EXPECT_GE(figures.AxesCoveredShare(), leastAxesShare) << table;
    if (figures.compareWithPlain) {
        EXPECT_LE(figures.RotationErrorRatio(), largestRatio) << table;
        EXPECT_LE(figures.TranslationErrorRatio(), largestRatio) << table;
    }
    if (condition.name.find("baseline") != std::string::npos) {
        EXPECT_LE(figures.MedianCoverageFactor(), kLargestBaselineCoverageFactor) << table;
    }
}

std::string TestName(const ::testing::TestParamInfo<study::ConditionClass>& info) {
    std::string name;
    bool upper = true;
    for (char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Classes, ReducedStudy, ::testing::ValuesIn(study::ConditionClasses()), TestName);

}  // namespace
}  // namespace gyracal::testing
