#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <newmat/newmat.h>

#include "multifile/levenberg_marquardt.h"
#include "support/message_log.h"

namespace {

using gyracal::lm::Objective;
using gyracal::lm::Options;
using RefinementModel = gyracal::lm::Model;
using RefinementStop = gyracal::lm::Stop;
using RefinementSummary = gyracal::lm::Summary;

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

// A solve whose messages and progress are kept, the progress added up as the run status adds it.
Outcome Refine(RefinementModel& model, int objective, std::vector<double> start, const Options& options = Options()) {
    Outcome run;
    run.parameters = std::move(start);
    gyracal::testing::MessageLog log;
    gyracal::lm::Feedback feedback;
    feedback.messages = &log.observer();
    feedback.onIteration = [&log](double increment) { log.observer().AddProgress(increment); };
    run.result = gyracal::lm::Solve(model, static_cast<Objective>(objective), run.parameters, options, feedback,
                                    &run.summary);
    run.output = log.lines();
    run.progressAdded = log.observer().progress();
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
    const Options o;
    EXPECT_FALSE(gyracal::lm::GainRatioAccepts(0.01, o));
    EXPECT_TRUE(gyracal::lm::GainRatioAccepts(std::nextafter(0.01, 1.0), o));
    EXPECT_FALSE(gyracal::lm::GainRatioAccepts(std::numeric_limits<double>::quiet_NaN(), o));
    EXPECT_EQ(gyracal::lm::DampingAfterAcceptedStep(0.01, o), 0.01 / 9.0);
    EXPECT_EQ(gyracal::lm::DampingAfterAcceptedStep(0.0000005, o), 0.0000001);
    EXPECT_EQ(gyracal::lm::DampingAfterAcceptedStep(0.0000001, o), 0.0000001);
    EXPECT_EQ(gyracal::lm::DampingAfterRejectedStep(0.01, o), 0.01 * 11.0);
    EXPECT_EQ(gyracal::lm::DampingAfterRejectedStep(1000000.0, o), 10000000.0);
    EXPECT_EQ(gyracal::lm::DampingAfterRejectedStep(10000000.0, o), 10000000.0);
}

// y = (p0 − c, 10): linear in one parameter, so each step is the Gauss–Newton step divided by
// (1 + λ) and leaves λ/(1 + λ) of the residual; the constant keeps χ² above its threshold.
class OffsetModel final : public RefinementModel {
public:
    explicit OffsetModel(double c) : c_(c) {}
    void Evaluate(const std::vector<double>& p, std::vector<double>& values) override {
        values.assign({p[0] - c_, 10.0});
    }

private:
    double c_;
};

// The parameter rule ends the solve once the largest step relative to its parameter is below
// 0.001. From p0 = c + 10 the third step is 10 · Π (λₖ/(1 + λₖ)) / (1 + λ₃) with λ = 0.01, 0.01/9,
// 0.01/81; c is chosen to make it 0.95 or 1.05 thousandths of p0. (The other parameters have no
// slope and take no step; the gradient is far below its threshold by then, so a solve the
// parameter rule does not end stops on the gradient, in the same iteration.)
TEST(LevenbergMarquardt, RelativeStepRuleAtATenthOfAPerMille) {
    double lambda = 0.01, residual = 10.0, step = 0.0;
    for (int k = 0; k < 3; ++k) {
        step = residual / (1.0 + lambda);
        residual -= step;
        lambda /= 9.0;
    }
    ASSERT_GT(step, 1e-4);  // far above the absolute rule's 1e-5
    const struct {
        double relativeStep;
        RefinementStop stop;
    } cases[] = {{0.00095, RefinementStop::Parameters}, {0.00105, RefinementStop::Gradient}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relativeStep);
        const double offset = step / c.relativeStep - residual;  // p0 after the third step is c + residual
        OffsetModel model(offset);
        const Outcome run = Refine(model, 2, {offset + 10.0, 0.5, 0.5, 0.5, 0.5, 0.5});
        EXPECT_EQ(run.summary.stop, c.stop);
        EXPECT_EQ(run.summary.iterations, 3);
        EXPECT_EQ(run.summary.acceptedSteps, 3);
        EXPECT_NEAR(run.parameters[0] - offset, residual, 1e-9);
    }
}

// Settings that would make the method meaningless are refused, by IsValid with a reason and by a
// solve, which then changes nothing.
TEST(LevenbergMarquardt, InvalidOptionsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        void (*spoil)(Options&, double);
    } cases[] = {
        {"zero perturbation", [](Options& o, double) { o.relative_perturbation = 0.0; }},
        {"starting damping above its bound", [](Options& o, double) { o.starting_damping = 1e8; }},
        {"damping bound not a number", [](Options& o, double n) { o.smallest_damping = n; }},
        {"divisor of 1", [](Options& o, double) { o.damping_divisor_on_accept = 1.0; }},
        {"negative threshold", [](Options& o, double) { o.gradient_threshold = -0.001; }},
        {"threshold not a number", [](Options& o, double n) { o.chi_square_per_value_threshold = n; }},
        {"no iteration", [](Options& o, double) { o.max_iterations = 0; }},
        {"negative progress", [](Options& o, double) { o.progress_per_iteration = -0.0025; }},
    };
    std::string why;
    EXPECT_TRUE(Options().IsValid(&why));
    LinearModel linear;
    const std::vector<double> start{1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        c.spoil(options, nan);
        why.clear();
        EXPECT_FALSE(options.IsValid(&why));
        EXPECT_FALSE(why.empty());
        const Outcome run = Refine(linear, 3, start, options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.parameters, start);
        EXPECT_EQ(run.summary.modelEvaluations, 0);
    }
}

// The settings are the solve's, not fixed values: a shorter iteration limit and another progress
// step are followed.
TEST(LevenbergMarquardt, OptionsGovernTheIterationLimitAndTheProgress) {
    CliffModel cliff;
    Options options;
    options.max_iterations = 7;
    options.progress_per_iteration = 0.125;
    const Outcome run = Refine(cliff, 2, {5e-5, 0, 0, 0, 0, 0}, options);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.summary.stop, RefinementStop::IterationLimit);
    EXPECT_EQ(run.summary.iterations, 7);
    EXPECT_EQ(run.progressAdded, 0.875f);
    EXPECT_EQ(run.output, " **** Max number of iterations reached ***\n");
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
    EXPECT_ANY_THROW(gyracal::lm::Solve(nan, Objective::AngleAndSpread, p, Options(), gyracal::lm::Feedback()));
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
    gyracal::lm::NormalEquations normal;
    int evaluations = 0;
    gyracal::lm::BuildNormalEquations(linear, p, target, weights, dp, normal, evaluations);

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
