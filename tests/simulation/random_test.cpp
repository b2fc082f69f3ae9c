// The simulators' random numbers. Data sets, test figures and the documentation's examples are made from
// these streams, so a change to any of them is caught here first.

#include "simulation/random.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

using gyracal::simulation::Random;

// splitmix64's published test vector for seed 1234567.
constexpr std::uint64_t kReferenceStream[] = {6457827717110365317ULL, 3203168211198807973ULL,
                                              9817491932198370423ULL, 4593380528125082431ULL,
                                              16408922859458223821ULL};

TEST(Random, SeedGivesTheReferenceStream) {
    Random random(1234567);
    for (std::uint64_t expected : kReferenceStream) EXPECT_EQ(random.Next(), expected);

    // A double is the top 53 bits of one draw; Uniform and Chance use one draw each too.
    Random a(1234567), b(1234567);
    EXPECT_EQ(a.Unit(), static_cast<double>(kReferenceStream[0] >> 11) / 9007199254740992.0);
    EXPECT_EQ(a.Uniform(-2.0, 6.0), -2.0 + 8.0 * (static_cast<double>(kReferenceStream[1] >> 11) / 9007199254740992.0));
    EXPECT_EQ(a.Chance(0.5), static_cast<double>(kReferenceStream[2] >> 11) / 9007199254740992.0 < 0.5);
    EXPECT_FALSE(a.Chance(0.0));
    EXPECT_TRUE(a.Chance(1.0));
    for (int k = 0; k < 5; ++k) b.Next();
    EXPECT_EQ(a.Next(), b.Next());
}

// Normals come in pairs from two draws, and a zero deviation draws nothing: switching a noise off
// must not shift what the rest of a data set is made from.
TEST(Random, NormalsUseTwoDrawsPerPairAndZeroNoiseDrawsNone) {
    Random a(42), b(42);
    const double first = a.Normal();
    const double second = a.Normal();
    EXPECT_NE(first, second);
    b.Next();
    b.Next();
    EXPECT_EQ(a.Next(), b.Next());

    EXPECT_EQ(a.Gaussian(0.0), 0.0);
    EXPECT_EQ(a.Next(), b.Next());

    Random c(42);
    EXPECT_EQ(c.Gaussian(0.25), 0.25 * first);
    EXPECT_EQ(c.Gaussian(-3.0), -3.0 * second);
}

TEST(Random, SampleMomentsMatchTheirDistributions) {
    constexpr int kCount = 200000;
    Random random(2024);
    double sum = 0.0, sumOfSquares = 0.0;
    int withinOneSigma = 0;
    for (int i = 0; i < kCount; ++i) {
        const double x = random.Normal();
        sum += x;
        sumOfSquares += x * x;
        if (std::fabs(x) < 1.0) ++withinOneSigma;
    }
    const double mean = sum / kCount;
    // Five standard errors of each estimate.
    EXPECT_NEAR(mean, 0.0, 5.0 / std::sqrt(kCount));
    EXPECT_NEAR(std::sqrt(sumOfSquares / kCount - mean * mean), 1.0, 5.0 * std::sqrt(0.5 / kCount));
    EXPECT_NEAR(static_cast<double>(withinOneSigma) / kCount, 0.682689, 5.0 * std::sqrt(0.2166 / kCount));

    double uniformSum = 0.0;
    double low = 1.0, high = 0.0;
    for (int i = 0; i < kCount; ++i) {
        const double u = random.Unit();
        uniformSum += u;
        low = std::fmin(low, u);
        high = std::fmax(high, u);
    }
    EXPECT_NEAR(uniformSum / kCount, 0.5, 5.0 * std::sqrt(1.0 / 12.0 / kCount));
    EXPECT_GE(low, 0.0);
    EXPECT_LT(high, 1.0);
}

}  // namespace
