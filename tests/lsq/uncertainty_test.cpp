// The components the refinement's uncertainty is made of, on designs whose answers are known in closed
// form: the Student t coverage factor, Welch–Satterthwaite, the bias-reduced cluster sandwich with
// its Bell–McCaffrey degrees of freedom, and the offset shared by a group.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "lsq/covariance.h"
#include "lsq/refinement_constants.h"
#include "lsq/student_t.h"
#include "simulation/random.h"

namespace gyracal::refinement {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct QuantileCase {
    double coverage;
    double dof;
    double expected;
    double tolerance;
};

// Published two-sided quantiles: t at 95 % to six digits, and the k = 2 coverage (95.45 %) of the
// GUM's table G.2 to its two decimals.
TEST(StudentT, CoverageFactorsMatchPublishedQuantiles) {
    const QuantileCase cases[] = {
        {0.95, 1.0, 12.706205, 1e-5},  {0.95, 2.0, 4.302653, 1e-6},   {0.95, 5.0, 2.570582, 1e-6},
        {0.95, 10.0, 2.228139, 1e-6},  {0.95, 30.0, 2.042272, 1e-6},  {0.95, 1e9, 1.959964, 1e-6},
        {kCoverageProbability, 1.0, 13.97, 0.005}, {kCoverageProbability, 2.0, 4.53, 0.005},
        {kCoverageProbability, 3.0, 3.31, 0.005},  {kCoverageProbability, 5.0, 2.65, 0.005},
        {kCoverageProbability, 10.0, 2.28, 0.005}, {kCoverageProbability, 50.0, 2.05, 0.005},
        {kCoverageProbability, kInfinity, 2.0, 1e-9},
    };
    for (const QuantileCase& c : cases) {
        EXPECT_NEAR(StudentCoverageFactor(c.coverage, c.dof), c.expected, c.tolerance) << c.coverage << " " << c.dof;
    }
    // A real number of degrees of freedom lies between its neighbours.
    const double k = StudentCoverageFactor(0.95, 2.5);
    EXPECT_LT(k, StudentCoverageFactor(0.95, 2.0));
    EXPECT_GT(k, StudentCoverageFactor(0.95, 3.0));
    EXPECT_DOUBLE_EQ(StudentCdf(0.0, 3.0), 0.5);
    EXPECT_NEAR(StudentCdf(-1.7, 4.0) + StudentCdf(1.7, 4.0), 1.0, 1e-15);
}

struct SatterthwaiteCase {
    const char* name;
    std::vector<double> variances;
    std::vector<double> dofs;
    double expected;
};

TEST(Satterthwaite, CombinesTheDegreesOfFreedomOfASum) {
    const SatterthwaiteCase cases[] = {
        {"one component keeps its own", {2.0}, {7.0}, 7.0},
        {"two equal components add theirs", {1.0, 1.0}, {5.0, 5.0}, 10.0},
        {"a component with no variance counts for nothing", {1.0, 0.0}, {5.0, 1.0}, 5.0},
        {"an exact component adds variance but no uncertainty", {1.0, 1.0}, {4.0, kInfinity}, 16.0},
        {"nothing uncertain", {1.0}, {kInfinity}, kInfinity},
        {"a dominant component with few sets the sum", {9.0, 1.0}, {2.0, 1000.0}, 100.0 / (81.0 / 2.0 + 1.0 / 1000.0)},
    };
    for (const SatterthwaiteCase& c : cases) EXPECT_DOUBLE_EQ(SatterthwaiteDof(c.variances, c.dofs), c.expected) << c.name;
}

// Four parameters, each the mean of its own block of rows: the rotation (parameter 0) and the
// translation (1 to 3) are means of independent rows, and their uncertainty is known exactly.
struct BlockDesign {
    Linearization lin;
    std::vector<std::vector<double>> blockResiduals;
};

// `groups` groups of `perGroup` rows per block, every row its own cluster; y = offset + noise,
// residuals about the block means.
BlockDesign MakeBlocks(int groups, int perGroup, double offsetSigma, double noiseSigma, simulation::Random& random,
                       bool groupIsBlock = false) {
    BlockDesign design;
    Linearization& lin = design.lin;
    lin.parameterCount = 4;
    const int perBlock = groups * perGroup;
    for (int b = 0; b < 4; ++b) {
        std::vector<double> y;
        for (int g = 0; g < groups; ++g) {
            const double offset = random.Gaussian(offsetSigma);
            for (int j = 0; j < perGroup; ++j) {
                y.push_back(offset + random.Gaussian(noiseSigma));
                lin.groups.push_back(groupIsBlock ? b : b * groups + g);
            }
        }
        double mean = 0.0;
        for (double v : y) mean += v / perBlock;
        for (double& v : y) v -= mean;
        for (double v : y) {
            lin.residuals.push_back(v);
            for (int k = 0; k < 4; ++k) lin.jacobian.push_back(k == b ? 1.0 : 0.0);
            lin.clusters.push_back(static_cast<int>(lin.clusters.size()));
        }
        design.blockResiduals.push_back(y);
    }
    lin.residualCount = static_cast<int>(lin.residuals.size());
    lin.clusterCount = lin.residualCount;
    lin.groupCount = groupIsBlock ? 4 : 4 * groups;
    return design;
}

TEST(ClusterSandwich, BiasReducedVarianceOfAMeanAndBellMcCaffreyDegreesOfFreedom) {
    simulation::Random random(5);
    const int K = 12;
    BlockDesign design = MakeBlocks(1, K, 0.0, 1.0, random);
    for (int& g : design.lin.groups) g = -1;
    design.lin.groupCount = 0;
    const CovarianceEstimate e = EstimateCovariance(design.lin, kInfinity, 1);
    ASSERT_FALSE(e.singular);
    for (int b = 0; b < 4; ++b) {
        double squares = 0.0;
        for (double r : design.blockResiduals[static_cast<std::size_t>(b)]) squares += r * r;
        // CR2 of a mean is s²/K: the residuals' squares over K(K − 1).
        EXPECT_NEAR(e.robust[static_cast<std::size_t>(5 * b)], squares / (K * (K - 1.0)), 1e-12) << b;
    }
    EXPECT_NEAR(e.rotationDof, K - 1.0, 1e-9);
    EXPECT_NEAR(e.translationDof, 3.0 * (K - 1.0), 1e-9);
    EXPECT_EQ(e.groupOffset.groupCount, 0);
}

// y = u_g + e with u ~ N(0, τ²): the offset variance estimate is unbiased with the blocks' means
// removed, and its degrees of freedom are the groups less the four means.
TEST(GroupOffset, EstimateIsUnbiasedAndRestsOnGroupsLessParameters) {
    simulation::Random random(11);
    const int groups = 5, perGroup = 10, replications = 400;
    const double tau = 2.0, sigma = 1.0;
    double sum = 0.0;
    for (int r = 0; r < replications; ++r) {
        const BlockDesign design = MakeBlocks(groups, perGroup, tau, sigma, random);
        const CovarianceEstimate e = EstimateCovariance(design.lin, kInfinity, 1);
        ASSERT_TRUE(e.groupOffset.estimable);
        EXPECT_EQ(e.groupOffset.groupCount, 4 * groups);
        EXPECT_EQ(e.groupOffset.sharedGroupCount, 4 * groups);
        EXPECT_NEAR(e.groupOffset.dof, 4.0 * (groups - 1), 1e-9);
        sum += e.groupOffset.variance;
    }
    EXPECT_NEAR(sum / replications, tau * tau, 0.06 * tau * tau);
}

TEST(GroupOffset, AnOffsetTheParametersAbsorbCannotBeTold) {
    simulation::Random random(3);
    const BlockDesign design = MakeBlocks(3, 10, 1.0, 1.0, random, true);
    const CovarianceEstimate e = EstimateCovariance(design.lin, kInfinity, 1);
    EXPECT_FALSE(e.groupOffset.estimable);
    EXPECT_EQ(e.groupOffset.sharedGroupCount, 4);
    EXPECT_EQ(e.groupOffset.variance, 0.0);
}

}  // namespace
}  // namespace gyracal::refinement
