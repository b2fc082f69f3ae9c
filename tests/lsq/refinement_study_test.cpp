// The reduced study: every condition class of the full study (refinement_study, figures in
// BENCHMARKS.md) on its first 20 seeds. The full study's targets are 93 % coverage and a refined
// error at most 1.3 times the plain fit's; 20 seeds cannot show 93 % (one miss is 95 %, two are
// 90 %), so the bounds here are the ones a correct U meets on 20 seeds with room to spare: at most
// 2 misses (a U 30 % too small misses about 5 of 20), and a ratio of 1.5.

#include "lsq/refinement_study.h"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace gyracal::testing {
namespace {

constexpr int kSeeds = 20;
constexpr int kAllowedMisses = 2;
constexpr double kLargestErrorRatio = 1.5;
// Without offsets shared by a group and with many groups, U needs no more than about k = 2.
constexpr double kLargestBaselineCoverageFactor = 2.3;
// Axis by axis (each parameter's error against k × its own σ; 95.45 % for an honest U): 80 or 120
// checks, so at least 87.5 %; a U 40 % too small on every axis covers about 85 %.
constexpr double kLeastAxesCoveredShare = 0.875;

class ReducedStudy : public ::testing::TestWithParam<study::ConditionClass> {};

TEST_P(ReducedStudy, TruthWithinUAndCloseToThePlainFitOfTheInliers) {
    ScratchDirectory scratch;
    const study::ConditionClass& condition = GetParam();
    const study::ClassFigures figures = study::StudyClass(condition, 1, kSeeds, scratch.File("runs"));
    const std::string table = figures.RunTable();
    EXPECT_EQ(figures.Refined(), kSeeds) << table;
    EXPECT_GE(figures.RotationCovered(), kSeeds - kAllowedMisses) << table;
    EXPECT_GE(figures.TranslationCovered(), kSeeds - kAllowedMisses) << table;
    EXPECT_GE(figures.AxesCoveredShare(), kLeastAxesCoveredShare) << table;
    if (figures.compareWithPlain) {
        EXPECT_LE(figures.RotationErrorRatio(), kLargestErrorRatio) << table;
        EXPECT_LE(figures.TranslationErrorRatio(), kLargestErrorRatio) << table;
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
