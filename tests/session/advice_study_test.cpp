// The reduced study of the session's advice (the full one: GYRACAL_ADVICE_STUDY_SEEDS=200, figures in
// BENCHMARKS.md): following it reaches the target U with fewer planes than a random order of the
// same candidate planes in at least 80 % of simulated sessions. The pass bound is the binomial count
// such sessions reach with probability 1 − 10⁻³ when the rate is 80 %, on any window of seeds.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "advice_study.h"
#include "lsq/study_bounds.h"

namespace gyracal::study {
namespace {

TEST(AdviceStudy, FollowingTheAdviceNeedsFewerPlanesThanARandomOrder) {
    const char* wanted = std::getenv("GYRACAL_ADVICE_STUDY_SEEDS");
    const int seeds = wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : 24;
    const int first = FirstSeedOf(1, seeds);
    int fewer = 0, savedPlanes = 0, advisedTotal = 0, randomTotal = 0;
    for (int seed = first; seed < first + seeds; ++seed) {
        const AdviceSession s = SimulateAdviceSession(seed);
        // Reaching the target at all with every candidate is the study's premise.
        ASSERT_LE(s.advisedPlanes, kAdviceCandidates) << "seed " << seed;
        if (s.advisedPlanes < s.randomPlanes) ++fewer;
        savedPlanes += s.randomPlanes - s.advisedPlanes;
        advisedTotal += s.advisedPlanes;
        randomTotal += s.randomPlanes;
    }
    std::printf("advice study, seeds %d-%d: fewer planes in %d of %d sessions; planes to the target %.2f advised, "
                "%.2f random (%.2f fewer)\n",
                first, first + seeds - 1, fewer, seeds, advisedTotal / double(seeds), randomTotal / double(seeds),
                savedPlanes / double(seeds));
    EXPECT_GE(fewer, BinomialLeast(seeds, 0.8, 1e-3)) << "seeds " << first << "-" << first + seeds - 1;
}

}  // namespace
}  // namespace gyracal::study
