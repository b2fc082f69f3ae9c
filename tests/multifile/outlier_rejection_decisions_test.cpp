// The rejection loop decides from prefix sums and an error bracket instead of recomputing the mean
// and spread over all remaining values after every rejection. These cases check that it keeps
// exactly the samples that the from-scratch loop keeps, on data shaped like the multi-file
// residuals and on data made to sit on or near the decision boundary.

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "multifile/outlier_rejection.h"
#include "multifile/residual_model.h"

namespace {

// The test as defined: sort, then per repetition test the largest remaining value against the
// mean and spread recomputed from scratch, with τ of the starting count.
std::vector<int> KeptByDefinition(const std::vector<double>& residuals, double fraction) {
    const std::size_t n = residuals.size();
    std::vector<std::pair<double, int>> pairs(n);
    for (std::size_t i = 0; i < n; ++i) pairs[i] = {residuals[i], static_cast<int>(i)};
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (std::isnan(a.first)) return false;
        return std::isnan(b.first) || a.first < b.first;
    });
    std::vector<double> v;
    for (const auto& p : pairs) v.push_back(p.first);
    const double tau = gyracal::TauFactor(static_cast<int>(n));
    double mean = gyracal::MeanOf(v);
    double limit = tau * std::sqrt(gyracal::MeanSquareAbout(v, mean));
    std::vector<int> rejected;
    const auto k = static_cast<std::size_t>(static_cast<double>(n) * fraction);
    for (std::size_t r = 0; r < k && !v.empty(); ++r) {
        if (!(std::fabs(std::fabs(v.back()) - mean) > limit)) continue;
        rejected.push_back(pairs[v.size() - 1].second);
        v.pop_back();
        mean = gyracal::MeanOf(v);
        limit = tau * std::sqrt(gyracal::MeanSquareAbout(v, mean));
    }
    std::vector<int> kept;
    for (int i = 0; i < static_cast<int>(n); ++i)
        if (std::find(rejected.begin(), rejected.end(), i) == rejected.end()) kept.push_back(i);
    return kept;
}

std::vector<int> Kept(const std::vector<double>& residuals, double fraction) {
    std::vector<int> kept;
    gyracal::RejectOutliers(kept, residuals, fraction, gyracal::SilentObserver());
    return kept;
}

struct Shape {
    const char* name;
    int count;
    double fraction;
    // Draws one residual.
    double (*draw)(std::mt19937_64&);
};

double HalfNormal(std::mt19937_64& g) { return std::fabs(std::normal_distribution<double>(0.0, 0.05)(g)); }
double WithGrossOutliers(std::mt19937_64& g) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    return u(g) < 0.03 ? 5.0 + 10.0 * u(g) : HalfNormal(g);
}
double HeavyTailed(std::mt19937_64& g) { return std::fabs(std::cauchy_distribution<double>(0.0, 0.01)(g)); }
// A large offset with a tiny spread: the shifted sums cancel heavily.
double FarFromZero(std::mt19937_64& g) { return 1.0e4 + std::normal_distribution<double>(0.0, 1.0e-6)(g); }
// Few distinct values: many exact ties in the sorted list.
double Coarse(std::mt19937_64& g) { return 0.125 * std::uniform_int_distribution<int>(0, 6)(g); }
double Signed(std::mt19937_64& g) { return std::normal_distribution<double>(0.3, 1.0)(g); }
double Uniform(std::mt19937_64& g) { return std::uniform_real_distribution<double>(0.0, 1.0)(g); }

TEST(RejectOutliersDecisions, SameSamplesAsRecomputingFromScratch) {
    const Shape shapes[] = {
        {"half-normal", 20000, 0.25, HalfNormal},  {"gross outliers", 5000, 0.25, WithGrossOutliers},
        {"heavy tail", 3000, 0.25, HeavyTailed},   {"far from zero", 3000, 0.25, FarFromZero},
        {"coarse ties", 3000, 0.25, Coarse},       {"signed", 2000, 1.0, Signed},
        {"uniform", 2000, 0.25, Uniform},          {"small table n", 17, 0.5, WithGrossOutliers},
        {"smallest n", 5, 1.0, HeavyTailed},
    };
    for (const Shape& shape : shapes) {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            std::mt19937_64 g(seed);
            std::vector<double> residuals(static_cast<std::size_t>(shape.count));
            for (double& r : residuals) r = shape.draw(g);
            EXPECT_EQ(Kept(residuals, shape.fraction), KeptByDefinition(residuals, shape.fraction))
                << shape.name << ", seed " << seed;
        }
    }
}

// The two adjacent doubles between which the decision on an added candidate flips: the bracket
// cannot tell these apart, and the answer must still be the from-scratch one.
TEST(RejectOutliersDecisions, AdjacentCandidatesEitherSideOfTheLimit) {
    std::vector<double> base(200, 0.5);
    for (int i = 0; i < 100; ++i) base[static_cast<std::size_t>(i)] = 0.75;
    const auto with = [&](double candidate) {
        std::vector<double> residuals = base;
        residuals.push_back(candidate);
        return residuals;
    };
    const auto rejected = [&](double candidate) {
        return KeptByDefinition(with(candidate), 0.25).size() < base.size() + 1;
    };
    double retainedAt = 0.75, rejectedAt = 5.0;
    ASSERT_FALSE(rejected(retainedAt));
    ASSERT_TRUE(rejected(rejectedAt));
    while (std::nextafter(retainedAt, rejectedAt) != rejectedAt) {
        const double middle = retainedAt + (rejectedAt - retainedAt) / 2;
        (rejected(middle) ? rejectedAt : retainedAt) = middle;
    }
    EXPECT_EQ(Kept(with(retainedAt), 0.25), KeptByDefinition(with(retainedAt), 0.25));
    EXPECT_EQ(Kept(with(rejectedAt), 0.25), KeptByDefinition(with(rejectedAt), 0.25));
}

TEST(RejectOutliersDecisions, NotANumberOrInfinityTakesTheSameDecisions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> cases = {
        {0.1, 0.2, nan, 0.3, 0.1, 0.2, 9.0, 0.1},
        {0.1, 0.2, inf, 0.3, 0.1, 0.2, 0.2, 0.1},
        {nan, nan, nan, nan},
    };
    for (const auto& residuals : cases) EXPECT_EQ(Kept(residuals, 1.0), KeptByDefinition(residuals, 1.0));
}

}  // namespace
