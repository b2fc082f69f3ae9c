#ifndef GYRACAL_TESTS_SESSION_ADVICE_STUDY_H
#define GYRACAL_TESTS_SESSION_ADVICE_STUDY_H

// The fixed-seed study of the session's advice: simulated sessions over one set of candidate planes,
// measured once in the order the session advises and once in a random order of the same planes,
// both from the same first plane; how many planes each needs before U reaches the target.

#include <vector>

namespace gyracal::study {

struct AdviceSession {
    int seed = 0;
    int advisedPlanes = 0;  // planes measured until the target was met (candidates + 1: never)
    int randomPlanes = 0;
};

constexpr int kAdviceCandidates = 12;
constexpr double kAdviceTargetMm = 0.012;

AdviceSession SimulateAdviceSession(int seed);

}  // namespace gyracal::study

#endif
