#include "lsq/robust_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <ceres/ceres.h>
#include <newmat/newmat.h>
#include <newmat/newmatap.h>

#include "lsq/refinement_constants.h"
#include "lsq/robust_statistics.h"

namespace gyracal::refinement {

namespace {

// All residuals of the model in one block, each passed through the Huber loss by itself:
// r̃ = sign(r)·√ρ(r²), so that Σ r̃² is the robust cost Σ ρ(r²) exactly, with the analytic
// derivative ∂r̃ = ρ′(r²)·r / r̃ · ∂r. One block instead of one per residual spares the solver
// its bookkeeping per residual, which would cost more than the residuals themselves.
template <int P>
class RobustModelCost final : public ceres::SizedCostFunction<ceres::DYNAMIC, P> {
public:
    RobustModelCost(const RefinementModel& model, double lossThreshold) : model_(model), loss_(lossThreshold) {
        this->set_num_residuals(model.ResidualCount());
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
        double* jacobian = (jacobians != nullptr && jacobians[0] != nullptr) ? jacobians[0] : nullptr;
        const int m = model_.ResidualCount();
        for (int i = 0; i < m; ++i) {
            double r = 0.0;
            double row[P];
            model_.Evaluate(parameters[0], i, &r, jacobian != nullptr ? row : nullptr);
            if (!std::isfinite(r)) return false;
            double rho[3];
            loss_.Evaluate(r * r, rho);
            const double robust = std::copysign(std::sqrt(rho[0]), r);
            residuals[i] = robust;
            if (jacobian == nullptr) continue;
            // At r = 0 the loss is quadratic: r̃ = r and the factor is 1.
            const double factor = robust != 0.0 ? rho[1] * r / robust : 1.0;
            for (int k = 0; k < P; ++k) jacobian[i * P + k] = factor * row[k];
        }
        return true;
    }

private:
    const RefinementModel& model_;
    ceres::HuberLoss loss_;
};

ceres::CostFunction* NewRobustCost(const RefinementModel& model, double lossThreshold) {
    if (model.ParameterCount() == 4) return new RobustModelCost<4>(model, lossThreshold);
    return new RobustModelCost<6>(model, lossThreshold);
}

double LossSigma(const RefinementModel& model, const double* parameters) {
    const double sigma = RobustSigma(ModelResiduals(model, parameters));
    return std::isfinite(sigma) ? std::max(sigma, kSmallestScaleMm) : kSmallestScaleMm;
}

SolverFigures Solve(const RefinementModel& model, std::vector<double>& parameters, double lossThreshold) {
    ceres::Problem problem;
    problem.AddResidualBlock(NewRobustCost(model, lossThreshold), nullptr, parameters.data());

    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
    options.max_num_iterations = kMaxSolverIterations;
    options.function_tolerance = kFunctionTolerance;
    options.gradient_tolerance = kGradientTolerance;
    options.parameter_tolerance = kParameterTolerance;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;

    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    SolverFigures figures;
    figures.passes = 1;
    figures.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
    figures.converged = summary.termination_type == ceres::CONVERGENCE;
    figures.termination = summary.message;
    figures.initialCost = summary.initial_cost;
    figures.finalCost = summary.final_cost;
    return figures;
}

// A = V·diag(d)·Uᵀ of a symmetric p × p matrix inverted through its singular values; false when it
// is singular to working precision.
bool InvertSymmetric(const NEWMAT::Matrix& A, NEWMAT::Matrix& inverse) {
    NEWMAT::DiagonalMatrix D;
    NEWMAT::Matrix U, V;
    NEWMAT::SVD(A, D, U, V);
    const int p = A.Nrows();
    double largest = 0.0;
    for (int k = 1; k <= p; ++k) largest = std::max(largest, D(k));
    NEWMAT::DiagonalMatrix Dinv(p);
    for (int k = 1; k <= p; ++k) {
        if (!(D(k) > kSingularShare * largest)) return false;
        Dinv(k) = 1.0 / D(k);
    }
    inverse = V * Dinv * U.t();
    return true;
}

std::vector<double> RowMajor(const NEWMAT::Matrix& M) {
    std::vector<double> values(static_cast<std::size_t>(M.Nrows() * M.Ncols()));
    for (int r = 1; r <= M.Nrows(); ++r) {
        for (int c = 1; c <= M.Ncols(); ++c) values[static_cast<std::size_t>((r - 1) * M.Ncols() + c - 1)] = M(r, c);
    }
    return values;
}

// Condition number of the Jacobian as the loss weighs it, with every column scaled to unit length
// so that the units of the parameters (rad, mm) do not count.
double ScaledConditionNumber(const Linearization& lin, double lossThreshold) {
    const int m = lin.residualCount;
    const int p = lin.parameterCount;
    NEWMAT::Matrix J(m, p);
    for (int i = 0; i < m; ++i) {
        const double r = std::fabs(lin.residuals[static_cast<std::size_t>(i)]);
        const double weight = r > lossThreshold ? std::sqrt(lossThreshold / r) : 1.0;
        for (int k = 0; k < p; ++k) J(i + 1, k + 1) = weight * lin.jacobian[static_cast<std::size_t>(i * p + k)];
    }
    for (int k = 1; k <= p; ++k) {
        const double length = std::sqrt(J.Column(k).SumSquare());
        if (length > 0.0) J.Column(k) *= 1.0 / length;
    }
    NEWMAT::DiagonalMatrix D;
    NEWMAT::SVD(J, D);
    double largest = 0.0;
    double smallest = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= p; ++k) {
        largest = std::max(largest, D(k));
        smallest = std::min(smallest, D(k));
    }
    return smallest > 0.0 ? largest / smallest : std::numeric_limits<double>::infinity();
}

}  // namespace

std::vector<double> ModelResiduals(const RefinementModel& model, const double* parameters) {
    std::vector<double> residuals(static_cast<std::size_t>(model.ResidualCount()));
    for (int i = 0; i < model.ResidualCount(); ++i) model.Evaluate(parameters, i, &residuals[static_cast<std::size_t>(i)], nullptr);
    return residuals;
}

RobustFitOutcome FitRobustly(RefinementModel& model, std::vector<double>& parameters) {
    RobustFitOutcome outcome;
    int iterations = 0;
    for (int pass = 0; pass < kMaxScalePasses; ++pass) {
        const bool weightsMoved = model.EstimateWeights(parameters.data());
        model.Rebase(parameters.data());
        const double sigma = LossSigma(model, parameters.data());
        const bool scaleSettled = std::fabs(sigma - outcome.sigmaMm) <= kScaleSettledShare * outcome.sigmaMm;
        if (pass > 0 && scaleSettled && !weightsMoved) break;
        outcome.sigmaMm = sigma;
        outcome.lossThresholdMm = kHuberTuning * sigma;
        outcome.solver = Solve(model, parameters, outcome.lossThresholdMm);
        iterations += outcome.solver.iterations;
        outcome.solver.passes = pass + 1;
        if (!std::isfinite(outcome.solver.finalCost)) break;
    }
    outcome.solver.iterations = iterations;
    model.Rebase(parameters.data());
    return outcome;
}

Linearization Linearize(const RefinementModel& model, const double* parameters) {
    Linearization lin;
    lin.residualCount = model.ResidualCount();
    lin.parameterCount = model.ParameterCount();
    lin.clusterCount = model.ClusterCount();
    const auto m = static_cast<std::size_t>(lin.residualCount);
    const auto p = static_cast<std::size_t>(lin.parameterCount);
    lin.residuals.resize(m);
    lin.jacobian.resize(m * p);
    lin.clusters.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        model.Evaluate(parameters, static_cast<int>(i), &lin.residuals[i], &lin.jacobian[i * p]);
        lin.clusters[i] = model.ClusterOf(static_cast<int>(i));
    }
    return lin;
}

CovarianceEstimate EstimateCovariance(const Linearization& lin, double lossThreshold) {
    CovarianceEstimate estimate;
    const int m = lin.residualCount;
    const int p = lin.parameterCount;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    estimate.formal.assign(static_cast<std::size_t>(p * p), nan);
    estimate.robust.assign(static_cast<std::size_t>(p * p), nan);
    estimate.breadInverse.assign(static_cast<std::size_t>(p * p), nan);
    if (m <= p) return estimate;

    NEWMAT::Matrix A(p, p);
    A = 0.0;
    double inlierSquares = 0.0;
    std::vector<double> scores(static_cast<std::size_t>(lin.clusterCount * p), 0.0);
    for (int i = 0; i < m; ++i) {
        const double r = lin.residuals[static_cast<std::size_t>(i)];
        const double* row = &lin.jacobian[static_cast<std::size_t>(i * p)];
        const bool inlier = WithinLoss(r, lossThreshold);
        const double psi = inlier ? r : std::copysign(lossThreshold, r);
        double* score = &scores[static_cast<std::size_t>(lin.clusters[static_cast<std::size_t>(i)] * p)];
        for (int a = 0; a < p; ++a) score[a] += psi * row[a];
        if (!inlier) continue;
        ++estimate.inlierCount;
        inlierSquares += r * r;
        for (int a = 0; a < p; ++a) {
            for (int b = 0; b < p; ++b) A(a + 1, b + 1) += row[a] * row[b];
        }
    }
    estimate.conditionNumber = ScaledConditionNumber(lin, lossThreshold);

    NEWMAT::Matrix Ainv;
    if (estimate.inlierCount <= p || !InvertSymmetric(A, Ainv)) return estimate;

    NEWMAT::Matrix meat(p, p);
    meat = 0.0;
    int clustersSeen = 0;
    for (int g = 0; g < lin.clusterCount; ++g) {
        const double* s = &scores[static_cast<std::size_t>(g * p)];
        bool any = false;
        for (int a = 0; a < p; ++a) any = any || s[a] != 0.0;
        if (any) ++clustersSeen;
        for (int a = 0; a < p; ++a) {
            for (int b = 0; b < p; ++b) meat(a + 1, b + 1) += s[a] * s[b];
        }
    }
    const double sigma2 = inlierSquares / static_cast<double>(estimate.inlierCount - p);
    const NEWMAT::Matrix formal = sigma2 * Ainv;
    // The usual small-sample factor of the cluster-robust covariance (Stata's CR1).
    const double G = static_cast<double>(std::max(clustersSeen, 2));
    const double factor = G / (G - 1.0) * static_cast<double>(m - 1) / static_cast<double>(m - p);
    const NEWMAT::Matrix robust = factor * (Ainv * meat * Ainv);

    estimate.singular = false;
    estimate.formal = RowMajor(formal);
    estimate.robust = RowMajor(robust);
    estimate.breadInverse = RowMajor(Ainv);
    return estimate;
}

}  // namespace gyracal::refinement
