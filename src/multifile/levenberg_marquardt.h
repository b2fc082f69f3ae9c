#ifndef GYRACAL_FITTING_LEVENBERG_MARQUARDT_H
#define GYRACAL_FITTING_LEVENBERG_MARQUARDT_H

// Damped least-squares refinement of six transform parameters: Marquardt's diagonal scaling, a
// central-difference Jacobian, a gain-ratio test against the χ² saved before the last accepted
// step, and four stopping rules. The solver sees its model only through lm::Model and knows nothing
// of files or samples, so the multi-file residual model and small test models drive the same code.

#include <functional>
#include <string>
#include <vector>

#include <newmat/newmat.h>

#include "core/run_observer.h"
#include "multifile/levenberg_marquardt_constants.h"

namespace gyracal::lm {

// What the model vector holds; the values are the ones the multi-file driver has always passed.
enum class Objective {
    AngleAndSpread = 2,          // (mean angle, distance spread); frees the rotation only
    DistanceAngleAndSpread = 3   // (mean distance, mean angle, spread); frees all six parameters
};

// Length of the objective's model vector, 0 for a value outside the enumeration.
int ModelLength(Objective objective);

// The settings of one solve. The defaults are the method's fixed values; every figure is compared
// in the units of the parameters (rad, mm) and of the model values (mm, degrees).
struct Options {
    // Perturbation of a free parameter for the central-difference Jacobian, relative to (1 + |p|),
    // so that it stays meaningful for parameters near zero.
    double relative_perturbation = 0.00001;

    // λ at the start, and how it moves: divided after an accepted step, multiplied after a rejected
    // one, kept within its bounds.
    double starting_damping = 0.01;
    double damping_divisor_on_accept = 9.0;
    double damping_factor_on_reject = 11.0;
    double smallest_damping = 0.0000001;
    double largest_damping = 10000000.0;
    // A step is taken only when its gain ratio ρ is strictly above this.
    double gain_ratio_acceptance = 0.01;

    // Largest |JᵀWΔy| below which the start is reported as near optimal and the gradient rule fires.
    double gradient_threshold = 0.001;
    // The parameter rule: largest |hⱼ / pⱼ| below the first, or largest |hⱼ| below the second.
    double relative_step_threshold = 0.001;
    double absolute_step_threshold = 0.00001;
    // Stands in for |hⱼ / pⱼ| when pⱼ is zero, so that such a parameter never passes the relative test.
    double relative_step_of_zero_parameter = 100.0;
    // The chi-square rule: χ² per model value below this.
    double chi_square_per_value_threshold = 0.01;

    // No stopping rule may fire before this iteration; the solve ends at max_iterations regardless.
    int first_iteration_allowed_to_stop = 3;
    int max_iterations = 200;

    // Handed to the iteration callback once per iteration (two passes of 200 make 1.0).
    double progress_per_iteration = 0.0025;

    // False, with `why` set when it is not null, when a setting would make the method meaningless
    // (a negative or non-finite threshold, damping bounds out of order, no iteration).
    bool IsValid(std::string* why) const;
};

// How a solve ended.
enum class Stop {
    NotRun,          // unknown objective, wrong parameter count, invalid options, or a starting model
                     // vector of zeros (weights undefined): nothing was iterated
    Parameters,      // the step became small
    ChiSquare,       // χ² per model value below its threshold
    Gradient,        // largest |JᵀWΔy| below its threshold
    IterationLimit,  // max_iterations without any of the rules above firing
    Requested        // Feedback::stopRequested said yes: the parameters are left as they were
};

// What a solve did.
struct Summary {
    int iterations = 0;
    int acceptedSteps = 0;
    int modelEvaluations = 0;
    double initialChiSquare = 0.0;   // χ² of the starting parameters (the weights make it |m − 5|)
    double finalChiSquare = 0.0;     // χ² the solve ended with (the saved one after a rejection)
    double finalDamping = 0.0;       // λ after the last iteration
    bool initialGuessNearOptimal = false;  // the starting gradient was already below its threshold
    Stop stop = Stop::NotRun;
};

// The model vector as a function of the six parameters. Evaluate replaces `values`; an
// implementation should reuse its own buffers, since the solver calls it 2k + 2 times per
// accepted step.
class Model {
public:
    virtual ~Model() = default;
    virtual void Evaluate(const std::vector<double>& parameters, std::vector<double>& values) = 0;
    // values[i] = the model vector of parameters[i], for i < count, with every effect (messages
    // included) as `count` calls of Evaluate in that order would have; a model may evaluate them
    // side by side.
    virtual void EvaluateBatch(const std::vector<double>* parameters, std::vector<double>* values, int count) {
        for (int i = 0; i < count; ++i) Evaluate(parameters[i], values[i]);
    }
};

// Where a solve reports as it goes; either may be left empty.
struct Feedback {
    // Receives the convergence messages, each a whole line.
    const RunObserver* messages = nullptr;
    // Called at the start of every iteration with Options::progress_per_iteration.
    std::function<void(double increment)> onIteration;
    // Asked right after onIteration; true ends the solve at once (Stop::Requested), so that a run
    // its caller wants stopped does not finish a pass of up to 200 iterations first.
    std::function<bool()> stopRequested;
};

// The normal equations of the weighted least-squares problem at one parameter vector.
struct NormalEquations {
    NEWMAT::Matrix JtWJ;          // 6×6, Σᵢ wᵢ Jᵢⱼ Jᵢₖ
    NEWMAT::ColumnVector JtWdy;   // 6, Σᵢ wᵢ Jᵢⱼ (targetᵢ − ŷᵢ)
    double chiSquare = 0.0;       // Σᵢ wᵢ (targetᵢ − ŷᵢ)²
    NEWMAT::ColumnVector yHat;    // m, the model vector at p
};

// Evaluates the model and its central-difference Jacobian at p (in one EvaluateBatch: the centre,
// then +δ and −δ of each free parameter) and forms the normal equations; p is left as it was. A
// parameter with dpⱼ = 0 keeps a zero Jacobian column and costs no evaluation. `evaluations` is increased by the number of model evaluations made.
void BuildNormalEquations(Model& model, std::vector<double>& p, const NEWMAT::ColumnVector& target,
                          const NEWMAT::ColumnVector& weights, const std::vector<double>& dp,
                          NormalEquations& normal, int& evaluations);

// Refines `parameters` (six values) against the objective's model vector, towards zero. Returns
// true, or false for an unknown objective, a parameter vector that is not six long or invalid
// options (nothing changed then). Matrix-library exceptions (an SVD that does not converge, for
// instance on not-a-number weights) pass through to the caller.
bool Solve(Model& model, Objective objective, std::vector<double>& parameters, const Options& options,
           const Feedback& feedback, Summary* summary = nullptr);

// The single decisions of one iteration, named so that their boundaries can be checked on their
// own: a step is taken only for a gain ratio strictly above the threshold; λ shrinks after an
// accepted step and grows after a rejected one, within its bounds.
bool GainRatioAccepts(double gainRatio, const Options& options);
double DampingAfterAcceptedStep(double lambda, const Options& options);
double DampingAfterRejectedStep(double lambda, const Options& options);

}  // namespace gyracal::lm

#endif
