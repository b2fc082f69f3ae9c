/*
 * Fits a model's 4 or 6 parameters by alternating Ceres solves with fresh estimates of the
 * residual scale. FitRobustly runs one round of solves over all the residuals, marks those too far
 * out for the scale it settled on, and runs a second round without them if there are any. Each
 * solve sees the model through one cost block that applies the Huber loss residual by residual.
 * The parameter vector is updated in place, so every solve starts where the one before it ended.
 * Linearize then takes the plain residuals and derivatives, without the loss.
 */
#include "lsq/robust_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <ceres/ceres.h>

#include "lsq/refinement_constants.h"
#include "lsq/robust_statistics.h"

namespace gyracal::refinement {

namespace {

// All residuals of the model in one block, each passed through the Huber loss by itself:
// r̃ = sign(r)·√ρ(r²), so that Σ r̃² is the robust cost Σ ρ(r²) exactly, with the analytic
// derivative ∂r̃ = ρ′(r²)·r / r̃ · ∂r. One block instead of one per residual spares the solver
// its bookkeeping per residual, which would cost more than the residuals themselves.
// Rejected residuals stay in the block as zeros, so that the block keeps its size.
template <int P>
class RobustModelCost final : public ceres::SizedCostFunction<ceres::DYNAMIC, P> {
public:
    RobustModelCost(const RefinementModel& model, double lossThreshold, const std::vector<char>& rejected)
        : model_(model), loss_(lossThreshold), rejected_(rejected) {
        // The residual count is known only at run time, and Ceres needs it before the block joins
        // a problem.
        this->set_num_residuals(model.ResidualCount());
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
        double* jacobian = (jacobians != nullptr && jacobians[0] != nullptr) ? jacobians[0] : nullptr;
        const int m = model_.ResidualCount();
        for (int i = 0; i < m; ++i) {
            if (!rejected_.empty() && rejected_[static_cast<std::size_t>(i)] != 0) {
                residuals[i] = 0.0;
                // Ceres hands over the Jacobian uninitialised, so a rejected residual must write
                // its zero row too.
                if (jacobian != nullptr) std::fill(jacobian + i * P, jacobian + (i + 1) * P, 0.0);
                continue;
            }
            double r = 0.0;
            double row[P];
            model_.Evaluate(parameters[0], i, &r, jacobian != nullptr ? row : nullptr);
            // A non-finite residual fails the whole evaluation, which keeps NaN out of the normal
            // equations; Ceres turns down a trial step that fails this way.
            if (!std::isfinite(r)) return false;
            double rho[3];
            loss_.Evaluate(r * r, rho);
            const double robust = std::copysign(std::sqrt(rho[0]), r);
            residuals[i] = robust;
            if (jacobian == nullptr) continue;
            // At r = 0 the loss is quadratic: r̃ = r and the factor is 1.
            const double factor = robust != 0.0 ? rho[1] * r / robust : 1.0;
            // With threshold 1 and r = 3, ρ = 2·3 − 1 = 5 and ρ′ = 1/3, so the residual becomes √5
            // ≈ 2.236 and its row is scaled by 1/2.236 ≈ 0.447.
            for (int k = 0; k < P; ++k) jacobian[i * P + k] = factor * row[k];
        }
        return true;
    }

private:
    // Held by reference, as is the rejection list: both must outlive the problem that owns this
    // cost, which is local to Solve.
    const RefinementModel& model_;
    ceres::HuberLoss loss_;
    const std::vector<char>& rejected_;
};

// Ceres wants the parameter block size at compile time, hence one instance per supported count;
// any count other than 4 is taken as 6.
ceres::CostFunction* NewRobustCost(const RefinementModel& model, double lossThreshold, const std::vector<char>& rejected) {
    if (model.ParameterCount() == 4) return new RobustModelCost<4>(model, lossThreshold, rejected);
    return new RobustModelCost<6>(model, lossThreshold, rejected);
}

// The robust σ of the residuals that are not rejected.
double LossSigma(const RefinementModel& model, const double* parameters, const std::vector<char>& rejected) {
    std::vector<double> residuals = ModelResiduals(model, parameters);
    if (!rejected.empty()) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < residuals.size(); ++i) {
            // Compacts in place, which is safe because kept never passes i: {5, 9, 7} with the
            // middle one rejected becomes {5, 7}.
            if (rejected[i] == 0) residuals[kept++] = residuals[i];
        }
        residuals.resize(kept);
    }
    const double sigma = RobustSigma(residuals);
    // The floor keeps the Huber threshold above zero when the residuals are all but equal, and
    // stands in for the NaN that an empty list gives.
    return std::isfinite(sigma) ? std::max(sigma, kSmallestScaleMm) : kSmallestScaleMm;
}

SolverFigures Solve(const RefinementModel& model, std::vector<double>& parameters, double lossThreshold,
                    const std::vector<char>& rejected) {
    ceres::Problem problem;
    // The problem takes ownership of the cost. The loss argument stays null because Ceres would
    // apply a loss to the squared norm of the whole block, not to each residual.
    problem.AddResidualBlock(NewRobustCost(model, lossThreshold, rejected), nullptr, parameters.data());

    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
    options.max_num_iterations = kMaxSolverIterations;
    options.function_tolerance = kFunctionTolerance;
    options.gradient_tolerance = kGradientTolerance;
    options.parameter_tolerance = kParameterTolerance;
    // Ceres spreads its evaluation over residual blocks, and there is only one here.
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;

    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    SolverFigures figures;
    figures.passes = 1;
    figures.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
    // Running out of iterations does not count as converged, though the parameters keep what the
    // solve reached.
    figures.converged = summary.termination_type == ceres::CONVERGENCE;
    figures.termination = summary.message;
    figures.initialCost = summary.initial_cost;
    figures.finalCost = summary.final_cost;
    return figures;
}

}  // namespace

std::vector<double> ModelResiduals(const RefinementModel& model, const double* parameters) {
    std::vector<double> residuals(static_cast<std::size_t>(model.ResidualCount()));
    for (int i = 0; i < model.ResidualCount(); ++i) model.Evaluate(parameters, i, &residuals[static_cast<std::size_t>(i)], nullptr);
    return residuals;
}

namespace {

// Solves until the loss scale (and the model's weights) settle, at most kMaxScalePasses times.
void SettleScale(RefinementModel& model, std::vector<double>& parameters, bool robust, RobustFitOutcome& outcome,
                 int& iterations) {
    const double previous = outcome.sigmaMm;
    for (int pass = 0; pass < kMaxScalePasses; ++pass) {
        const bool weightsMoved = model.EstimateWeights(parameters.data());
        model.Rebase(parameters.data());
        // Measured after the weights and the base are updated, so that the scale belongs to the
        // model the next solve will see.
        const double sigma = LossSigma(model, parameters.data(), outcome.rejected);
        const double last = pass == 0 ? previous : outcome.sigmaMm;
        const bool scaleSettled = std::fabs(sigma - last) <= kScaleSettledShare * last;
        // Leaves before the new scale is stored, so sigmaMm and the threshold remain those the
        // last solve used. The first pass always solves.
        if (pass > 0 && scaleSettled && !weightsMoved) break;
        outcome.sigmaMm = sigma;
        // An infinite threshold keeps every residual in the quadratic part of the loss, which
        // makes the solve plain least squares.
        outcome.lossThresholdMm = robust ? kHuberTuning * sigma : std::numeric_limits<double>::infinity();
        outcome.solver = Solve(model, parameters, outcome.lossThresholdMm, outcome.rejected);
        iterations += outcome.solver.iterations;
        outcome.solver.passes += 1;
        if (!std::isfinite(outcome.solver.finalCost)) break;
    }
}

}  // namespace

RobustFitOutcome FitRobustly(RefinementModel& model, std::vector<double>& parameters, bool robust) {
    RobustFitOutcome outcome;
    int iterations = 0;
    int passes = 0;
    SettleScale(model, parameters, robust, outcome, iterations);
    passes = outcome.solver.passes;
    if (robust && std::isfinite(outcome.solver.finalCost)) {
        model.Rebase(parameters.data());
        const std::vector<double> residuals = ModelResiduals(model, parameters.data());
        const double limit = kRejectionSigmas * outcome.sigmaMm;
        std::vector<char> rejected(residuals.size(), 0);
        int count = 0;
        for (std::size_t i = 0; i < residuals.size(); ++i) {
            // A residual exactly at the limit stays; a NaN fails the comparison and is rejected.
            if (std::fabs(residuals[i]) <= limit) continue;
            rejected[i] = 1;
            ++count;
        }
        if (count > 0) {
            outcome.rejected = std::move(rejected);
            outcome.rejectedCount = count;
            outcome.solver.passes = 0;
            // Starts from the first round's solution. The rejections are not revisited afterwards,
            // so a rejected residual does not come back even if the new fit passes close to it.
            SettleScale(model, parameters, robust, outcome, iterations);
            passes += outcome.solver.passes;
        }
    }
    outcome.solver.passes = passes;
    // Each solve replaces the solver figures, so the total over both rounds is put back here,
    // while the costs and termination are the last solve's.
    outcome.solver.iterations = iterations;
    model.Rebase(parameters.data());
    return outcome;
}

Linearization Linearize(const RefinementModel& model, const double* parameters, const std::vector<char>& rejected) {
    Linearization lin;
    lin.rejected = rejected;
    lin.residualCount = model.ResidualCount();
    lin.parameterCount = model.ParameterCount();
    lin.clusterCount = model.ClusterCount();
    lin.groupCount = model.GroupCount();
    const auto m = static_cast<std::size_t>(lin.residualCount);
    const auto p = static_cast<std::size_t>(lin.parameterCount);
    lin.residuals.resize(m);
    lin.jacobian.resize(m * p);
    lin.clusters.resize(m);
    lin.groups.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        // Row i starts at i·p, for example at 12 for i = 2 and p = 6. Rejected residuals are
        // filled in as well; InfluenceOf leaves them out.
        model.Evaluate(parameters, static_cast<int>(i), &lin.residuals[i], &lin.jacobian[i * p]);
        lin.clusters[i] = model.ClusterOf(static_cast<int>(i));
        lin.groups[i] = model.GroupOf(static_cast<int>(i));
    }
    return lin;
}

}  // namespace gyracal::refinement
