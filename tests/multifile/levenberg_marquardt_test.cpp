#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <newmat/newmat.h>

#include "core/run_status.h"
#include "multifile/levenberg_marquardt.h"

namespace {

using gyracal::RefinementModel;
using gyracal::RefinementStop;
using gyracal::RefinementSummary;
using gyracal::RefineWithModel;

// Test models: the parameters are plain numbers here, the solver does not care what they mean.

// y = ((p0 − 1)³, 0): Gauss–Newton closes only a third of the distance per step, so χ² falls below
// its threshold while the steps are still large.
class CubicModel final : public RefinementModel {
public:
    void Evaluate(const std::vector<double>& p, std::vector<double>& values) override {
        const double r = p[0] - 1.0;
        values.assign({r * r * r, 0.0});
    }
};

// y = (ε (p0 − c), 1): a shallow slope makes the gradient small from the start although the
// parameter is far from its optimum; the constant keeps χ² away from zero. (The gain ratio's
// λ·h term outweighs the tiny curvature, so no step is taken before the gradient rule fires.)
class ShallowModel final : public RefinementModel {
public:
    void Evaluate(const std::vector<double>& p, std::vector<double>& values) override {
        values.assign({1e-4 * (p[0] - 1000.0), 1.0});
    }
};

// Three values from all six parameters, linear, with a constant floor: converges in a few steps
// onto parameters that are all away from zero.
class LinearModel final : public RefinementModel {
public:
    void Evaluate(const std::vector<double>& p, std::vector<double>& values) override {
        values.assign({(p[0] - 1.0) + 2.0 * (p[3] - 4.0), (p[1] - 2.0) - (p[4] - 5.0) + 0.5 * (p[2] - 3.0),
                       (p[5] - 6.0) + 0.3});
    }
};

// A cliff just below the start: every step the linear model proposes lands beyond it, so every
// step is rejected while the gradient and the steps stay above their thresholds.
class CliffModel final : public RefinementModel {
public:
    void Evaluate(const std::vector<double>& p, std::vector<double>& values) override {
        values.assign({p[0] >= 0.0 ? 1.0 + 0.001 * p[0] : 1e6, 0.0});
    }
};

class ConstantModel final : public RefinementModel {
public:
    explicit ConstantModel(std::vector<double> values) : values_(std::move(values)) {}
    void Evaluate(const std::vector<double>&, std::vector<double>& values) override { values = values_; }

private:
    std::vector<double> values_;
};

struct Outcome {
    bool result = false;
    RefinementSummary summary;
    std::vector<double> parameters;
    std::string output;
    float progressAdded = 0.0f;
};

Outcome Refine(RefinementModel& model, int objective, std::vector<double> start) {
    Outcome run;
    run.parameters = std::move(start);
    gyracal::SetRunProgress(0.0f);
    testing::internal::CaptureStdout();
    run.result = RefineWithModel(model, objective, run.parameters, &run.summary);
    run.output = testing::internal::GetCapturedStdout();
    run.progressAdded = gyracal::GetRunProgress();
    return run;
}

float ProgressAfter(int iterations) {
    float progress = 0.0f;
    for (int i = 0; i < iterations; ++i) progress = static_cast<float>(static_cast<double>(progress) + 0.0025);
    return progress;
}

// Every rule ends the run with its own message once; none before the third iteration.
TEST(LevenbergMarquardt, EachStoppingRuleEndsTheRunWithItsMessage) {
    CubicModel cubic;
    ShallowModel shallow;
    LinearModel linear;
    CliffModel cliff;
    struct Case {
        const char* name;
        RefinementModel* model;
        int objective;
        std::vector<double> start;
        RefinementStop stop;
        std::string output;
    };
    const Case cases[] = {
        {"chi-square", &cubic, 2, {0, 0, 0, 5, -7, 2}, RefinementStop::ChiSquare, " *** converge in chi-square ***\n"},
        {"gradient", &shallow, 2, {0, 0, 0, 0, 0, 0}, RefinementStop::Gradient,
         " *** Your Initial Guess is Extremely Close to Optimal ***\n **** Convergence in r.h.s.  ****\n"},
        {"parameters", &linear, 3, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5}, RefinementStop::Parameters,
         " *** Convergence in Parameters ***\n"},
        {"iteration limit", &cliff, 2, {5e-5, 0, 0, 0, 0, 0}, RefinementStop::IterationLimit,
         " **** Max number of iterations reached ***\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Refine(*c.model, c.objective, c.start);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.summary.stop, c.stop);
        EXPECT_EQ(run.output, c.output);
        EXPECT_GE(run.summary.iterations, 3);
        EXPECT_LE(run.summary.iterations, 200);
        EXPECT_LE(run.summary.finalChiSquare, run.summary.initialChiSquare);
        EXPECT_EQ(run.progressAdded, ProgressAfter(run.summary.iterations));
        // One evaluation for the weights, 2k + 1 per set of normal equations, one per trial step.
        const int k = c.objective == 2 ? 3 : 6;
        EXPECT_EQ(run.summary.modelEvaluations,
                  1 + (2 * k + 1) * (1 + run.summary.acceptedSteps) + run.summary.iterations);
    }
}

TEST(LevenbergMarquardt, WeightsMakeTheStartingChiSquareDependOnTheModelLengthOnly) {
    LinearModel linear;
    CubicModel cubic;
    EXPECT_DOUBLE_EQ(Refine(linear, 3, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5}).summary.initialChiSquare, 2.0);
    EXPECT_DOUBLE_EQ(Refine(cubic, 2, {0, 0, 0, 0, 0, 0}).summary.initialChiSquare, 3.0);
}

TEST(LevenbergMarquardt, ConvergedRunsReachTheOptimum) {
    CubicModel cubic;
    const Outcome chi = Refine(cubic, 2, {0, 0, 0, 5, -7, 2});
    EXPECT_NEAR(chi.parameters[0], 1.0, 0.35);
    // Objective 2 moves the rotation only: the translation comes back bit for bit.
    EXPECT_EQ(chi.parameters[3], 5.0);
    EXPECT_EQ(chi.parameters[4], -7.0);
    EXPECT_EQ(chi.parameters[5], 2.0);

    LinearModel linear;
    const Outcome run = Refine(linear, 3, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5});
    std::vector<double> y;
    linear.Evaluate(run.parameters, y);
    EXPECT_NEAR(y[0], 0.0, 1e-6);
    EXPECT_NEAR(y[1], 0.0, 1e-6);
    EXPECT_NEAR(y[2], 0.0, 1e-6);
}

TEST(LevenbergMarquardt, RejectedStepsLeaveTheParametersAndCapTheDamping) {
    CliffModel cliff;
    const Outcome run = Refine(cliff, 2, {5e-5, 0, 0, 0, 0, 0});
    EXPECT_EQ(run.summary.iterations, 200);
    EXPECT_EQ(run.summary.acceptedSteps, 0);
    EXPECT_EQ(run.parameters, (std::vector<double>{5e-5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(run.summary.finalDamping, 10000000.0);
    EXPECT_EQ(run.summary.finalChiSquare, run.summary.initialChiSquare);
    EXPECT_EQ(run.progressAdded, ProgressAfter(200));
}

TEST(LevenbergMarquardt, DecisionBoundaries) {
    EXPECT_FALSE(gyracal::GainRatioAccepts(0.01));
    EXPECT_TRUE(gyracal::GainRatioAccepts(std::nextafter(0.01, 1.0)));
    EXPECT_FALSE(gyracal::GainRatioAccepts(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(gyracal::DampingAfterAcceptedStep(0.01), 0.01 / 9.0);
    EXPECT_EQ(gyracal::DampingAfterAcceptedStep(0.0000005), 0.0000001);
    EXPECT_EQ(gyracal::DampingAfterAcceptedStep(0.0000001), 0.0000001);
    EXPECT_EQ(gyracal::DampingAfterRejectedStep(0.01), 0.01 * 11.0);
    EXPECT_EQ(gyracal::DampingAfterRejectedStep(1000000.0), 10000000.0);
    EXPECT_EQ(gyracal::DampingAfterRejectedStep(10000000.0), 10000000.0);
}

TEST(LevenbergMarquardt, PerfectStartAndBadArgumentsChangeNothing) {
    ConstantModel zeros({0.0, 0.0, 0.0});
    const std::vector<double> start{0.1, 0.2, 0.3, 4, 5, 6};
    const Outcome perfect = Refine(zeros, 3, start);
    EXPECT_TRUE(perfect.result);
    EXPECT_EQ(perfect.parameters, start);
    EXPECT_EQ(perfect.summary.stop, RefinementStop::NotRun);
    EXPECT_EQ(perfect.summary.iterations, 0);
    EXPECT_EQ(perfect.summary.modelEvaluations, 1);
    EXPECT_EQ(perfect.progressAdded, 0.0f);
    EXPECT_EQ(perfect.output, "");

    EXPECT_FALSE(Refine(zeros, 1, start).result);
    EXPECT_FALSE(Refine(zeros, 3, {1, 2, 3}).result);
}

TEST(LevenbergMarquardt, NotANumberModelRaisesFromTheDecomposition) {
    // No angle residual at all makes the model 0/0; the run must not go on with it. The exported
    // function turns the matrix library's exception into a failed run.
    ConstantModel nan({std::numeric_limits<double>::quiet_NaN(), 0.5});
    std::vector<double> p{0.1, 0.2, 0.3, 4, 5, 6};
    testing::internal::CaptureStdout();
    EXPECT_ANY_THROW(RefineWithModel(nan, 2, p));
    testing::internal::GetCapturedStdout();
}

TEST(LevenbergMarquardt, NormalEquationsByCentralDifferences) {
    LinearModel linear;
    std::vector<double> p{1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    const std::vector<double> before = p;
    NEWMAT::ColumnVector target(3);
    target = 0.0;
    NEWMAT::ColumnVector weights(3);
    weights << 2.0 << 2.0 << 2.0;
    const std::vector<double> dp{0.00001, 0.00001, 0.00001, 0.00001, 0.00001, 0.0};  // tz held
    gyracal::NormalEquations normal;
    int evaluations = 0;
    gyracal::BuildNormalEquations(linear, p, target, weights, dp, normal, evaluations);

    EXPECT_EQ(p, before);
    EXPECT_EQ(evaluations, 1 + 2 * 5);
    // ŷ = (1.5, 0.25, 0.8); J rows (1 0 0 2 0 0), (0 1 0.5 0 −1 0), (0 0 0 0 0 0) with tz held.
    EXPECT_DOUBLE_EQ(normal.yHat(1), 1.5);
    EXPECT_DOUBLE_EQ(normal.yHat(2), 0.25);
    EXPECT_DOUBLE_EQ(normal.yHat(3), 0.8);
    EXPECT_DOUBLE_EQ(normal.chiSquare, 2.0 * (1.5 * 1.5 + 0.25 * 0.25 + 0.8 * 0.8));
    const double expectedJtWJ[6][6] = {{2, 0, 0, 4, 0, 0}, {0, 2, 1, 0, -2, 0}, {0, 1, 0.5, 0, -1, 0},
                                       {4, 0, 0, 8, 0, 0}, {0, -2, -1, 0, 2, 0}, {0, 0, 0, 0, 0, 0}};
    const double expectedJtWdy[6] = {-3.0, -0.5, -0.25, -6.0, 0.5, 0.0};
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(normal.JtWdy(j + 1), expectedJtWdy[j], 1e-9) << j;
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(normal.JtWJ(j + 1, k + 1), expectedJtWJ[j][k], 1e-9) << j << k;
    }
    EXPECT_EQ(normal.JtWdy(6), 0.0);
    EXPECT_EQ(normal.JtWJ(6, 6), 0.0);
}

}  // namespace
