#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/outlier_rejection.h"
#include "support/message_log.h"

namespace {

using gyracal::RejectOutliers;
using gyracal::TauFactor;

struct Outcome {
    std::vector<int> kept;
    std::string output;
};

Outcome Reject(const std::vector<double>& residuals, double fraction = 0.25) {
    Outcome o;
    gyracal::testing::MessageLog log;
    RejectOutliers(o.kept, residuals, fraction, log.observer());
    o.output = log.lines();
    return o;
}

std::vector<int> Range(int first, int end, std::vector<int> except = {}) {
    std::vector<int> r;
    for (int i = first; i < end; ++i)
        if (std::find(except.begin(), except.end(), i) == except.end()) r.push_back(i);
    return r;
}

TEST(TauFactor, TableThenConstant) {
    const struct {
        int n;
        double tau;
    } cases[] = {{3, 1.15},   {4, 1.393},  {5, 1.572},  {10, 1.798}, {13, 1.84},   {20, 1.885},
                 {29, 1.91},  {30, 1.911}, {36, 1.92},  {39, 1.923}, {40, 1.924},  {41, 1.96}, {100000, 1.96}};
    for (const auto& c : cases) EXPECT_EQ(TauFactor(c.n), c.tau) << c.n;
}

TEST(RejectOutliers, TooFewResidualsOrTooLargeAFraction) {
    const struct {
        std::vector<double> residuals;
        double fraction;
        const char* output;
        std::vector<int> kept;
    } cases[] = {
        {{}, 0.25, "not enough points\n", {}},
        {{1.0, 2.0}, 0.25, "not enough points\n", {}},
        {{1.0, 2.0, 3.0}, 1.0000001, " the percentage of outlier has to be less than 1\n", {}},
        {{1.0, 2.0, 300.0}, 0.25, "", {0, 1, 2}},   // k = 0: nothing is tested
        {{1.0, 2.0, 300.0}, -1.0, "", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        const Outcome o = Reject(c.residuals, c.fraction);
        EXPECT_EQ(o.output, c.output);
        EXPECT_EQ(o.kept, c.kept);
    }
}

TEST(RejectOutliers, GrossOutlierGoesAndTheEqualRestStays) {
    std::vector<double> residuals(100, 0.5);
    residuals[37] = 50.0;
    EXPECT_EQ(Reject(residuals).kept, Range(0, 100, {37}));
    // All equal: the spread and the limit are 0, and 0 > 0 is false.
    EXPECT_EQ(Reject(std::vector<double>(20, 0.5)).kept, Range(0, 20));
}

// Only the high end is tested, largest first, and the first candidate within the limit protects
// all smaller ones.
TEST(RejectOutliers, OnlyTheHighEndFromTheTopDown) {
    // Far below the mean: never rejected.
    std::vector<double> low(12, 10.0);
    low[4] = 0.0;
    EXPECT_EQ(Reject(low, 1.0).kept, Range(0, 12));

    // Two high values, rejected in turn; the result is ascending whatever the rejection order.
    std::vector<double> two(40, 1.0);
    for (int i = 0; i < 40; ++i) two[i] += 0.001 * (i % 7);
    two[30] = 9.0;
    two[3] = 40.0;
    EXPECT_EQ(Reject(two).kept, Range(0, 40, {3, 30}));

    // One repetition allowed (n = 4, k = 1): only the largest can go.
    EXPECT_EQ(Reject({1.0, 1.0, 1.0, 1.0}, 0.25).kept, Range(0, 4));
    const Outcome one = Reject({1.0, 1.01, 0.99, 5.0}, 0.25);
    EXPECT_EQ(one.kept, (std::vector<int>{0, 1, 2}));
    // With n = 4 the factor is 1.393: in 1, 0, 2, 1 the 2 lies √2 = 1.414… spreads above the mean, so
    // it goes; the larger published factor (1.425) would keep it.
    EXPECT_EQ(Reject({1.0, 0.0, 2.0, 1.0}, 0.25).kept, (std::vector<int>{0, 1, 3}));
}

// n stays the count at the start for the factor: with 41 residuals the factor is 1.96 in every
// repetition, even after values have gone.
TEST(RejectOutliers, FactorOfTheStartingCountInEveryRepetition) {
    std::vector<double> residuals(41, 1.0);
    for (int i = 0; i < 41; ++i) residuals[i] += 0.01 * (i % 5);
    residuals[0] = 30.0;
    residuals[1] = 20.0;
    residuals[2] = 10.0;
    EXPECT_EQ(Reject(residuals).kept, Range(3, 41));
}

}  // namespace
