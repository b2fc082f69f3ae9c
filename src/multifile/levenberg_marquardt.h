#ifndef GYRACAL_FITTING_LEVENBERG_MARQUARDT_H
#define GYRACAL_FITTING_LEVENBERG_MARQUARDT_H

// Damped least-squares refinement of the six transform parameters of a multi-file run: Marquardt's
// diagonal scaling, a central-difference Jacobian, a gain-ratio test against the χ² saved before the
// last accepted step, and four stopping rules. The solver sees its model only through
// RefinementModel, so the context's residual model and small test models drive the same code.

#include <vector>

#include <newmat/newmat.h>

#include "multifile/MultiFileCalibration.h"

namespace gyracal {

// How a refinement ended.
enum class RefinementStop {
    NotRun,          // the starting model vector was all zeros (weights undefined) or the objective
                     // unknown: nothing was iterated and the parameters are as they came in
    Parameters,      // largest |hⱼ / pⱼ| below 0.001 (100 for pⱼ = 0) or largest |hⱼ| below 0.00001
    ChiSquare,       // χ² / m below 0.01
    Gradient,        // largest |JᵀWΔy| below 0.001
    IterationLimit   // 200 iterations without any of the rules above firing
};

// What a refinement did, for tests and diagnostics.
struct RefinementSummary {
    int iterations = 0;
    int acceptedSteps = 0;
    int modelEvaluations = 0;
    double initialChiSquare = 0.0;   // χ² of the starting parameters (the weights make it |m − 5|)
    double finalChiSquare = 0.0;     // χ² the run ended with (the saved one after a rejection)
    double finalDamping = 0.0;       // λ after the last iteration
    bool initialGuessNearOptimal = false;  // the starting gradient was already below its threshold
    RefinementStop stop = RefinementStop::NotRun;
};

// The model vector as a function of the six parameters. Evaluate replaces `values`; an
// implementation should reuse its own buffers, since the solver calls it 2k + 2 times per
// accepted step.
class RefinementModel {
public:
    virtual ~RefinementModel() = default;
    virtual void Evaluate(const std::vector<double>& parameters, std::vector<double>& values) = 0;
};

// The normal equations of the weighted least-squares problem at one parameter vector.
struct NormalEquations {
    NEWMAT::Matrix JtWJ;          // 6×6, Σᵢ wᵢ Jᵢⱼ Jᵢₖ
    NEWMAT::ColumnVector JtWdy;   // 6, Σᵢ wᵢ Jᵢⱼ (targetᵢ − ŷᵢ)
    double chiSquare = 0.0;       // Σᵢ wᵢ (targetᵢ − ŷᵢ)²
    NEWMAT::ColumnVector yHat;    // m, the model vector at p
};

// Evaluates the model and its central-difference Jacobian at p (perturbed in place, restored before
// return) and forms the normal equations. A parameter with dpⱼ = 0 keeps a zero Jacobian column and
// costs no evaluation. `evaluations` is increased by the number of model evaluations made.
void BuildNormalEquations(RefinementModel& model, std::vector<double>& p, const NEWMAT::ColumnVector& target,
                          const NEWMAT::ColumnVector& weights, const std::vector<double>& dp,
                          NormalEquations& normal, int& evaluations);

// Refines `parameters` (six values) with objective 2 (rotation only; model: mean angle, spread) or
// 3 (all six; model: mean distance, mean angle, spread). Writes its messages to standard output and
// advances the run progress by 0.0025 per iteration. Returns true, or false for an unknown objective
// or a parameter vector that is not six long (nothing changed then). Matrix-library exceptions (an
// SVD that does not converge, for instance on not-a-number weights) pass through to the caller.
bool RefineWithModel(RefinementModel& model, int objective, std::vector<double>& parameters,
                     RefinementSummary* summary = nullptr);

// Refines the context's parameters against its residual model over the kept samples.
bool RefineParameters(MultiFileCalibration& context, int objective, RefinementSummary* summary = nullptr);

// The single decisions of one iteration, named so that their boundaries can be checked on their
// own: a step is taken only for a gain ratio strictly above the threshold; λ shrinks after an
// accepted step and grows after a rejected one, within its bounds.
bool GainRatioAccepts(double gainRatio);
double DampingAfterAcceptedStep(double lambda);
double DampingAfterRejectedStep(double lambda);

}  // namespace gyracal

#endif
