#include "multifile/levenberg_marquardt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include <newmat/newmatap.h>

#include "core/run_status.h"
#include "multifile/levenberg_marquardt_constants.h"
#include "multifile/residual_model.h"

namespace gyracal {

namespace {

constexpr const char* kInitialGuessMessage = " *** Your Initial Guess is Extremely Close to Optimal ***\n";
constexpr const char* kParametersMessage = " *** Convergence in Parameters ***\n";
constexpr const char* kChiSquareMessage = " *** converge in chi-square ***\n";
constexpr const char* kGradientMessage = " **** Convergence in r.h.s.  ****\n";
constexpr const char* kIterationLimitMessage = " **** Max number of iterations reached ***\n";

void Say(const char* message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
}

int ModelLength(int objective) {
    if (objective == lm::kObjectiveAngleAndSpread) return lm::kModelLengthAngleAndSpread;
    if (objective == lm::kObjectiveDistanceAngleAndSpread) return lm::kModelLengthDistanceAngleAndSpread;
    return 0;
}

// Evaluates the model into `buffer` and hands it over as an m-vector. A model that delivers fewer
// values than m leaves the rest not-a-number, which the solver cannot mistake for convergence.
void EvaluateInto(RefinementModel& model, const std::vector<double>& p, std::vector<double>& buffer,
                  NEWMAT::ColumnVector& out, int& evaluations) {
    model.Evaluate(p, buffer);
    ++evaluations;
    for (int i = 0; i < out.Nrows(); ++i) {
        out(i + 1) = static_cast<std::size_t>(i) < buffer.size() ? buffer[static_cast<std::size_t>(i)]
                                                                  : std::numeric_limits<double>::quiet_NaN();
    }
}

// Δyᵀ (w ∘ Δy), the same expression for the normal equations and for a trial step, so that the two
// χ² of one gain ratio are rounded alike.
double WeightedChiSquare(const NEWMAT::ColumnVector& dy, const NEWMAT::ColumnVector& weights) {
    const NEWMAT::ColumnVector weighted = NEWMAT::SP(weights, dy);
    return (dy.t() * weighted).AsScalar();
}

// The model of a multi-file context: the residuals of the kept samples condensed into the
// objective's model vector. The residual lists live as long as the refinement, so an evaluation
// allocates nothing once they have grown to size.
class ContextModel final : public RefinementModel {
public:
    ContextModel(const MultiFileCalibration& context, int objective) : context_(context), objective_(objective) {}

    void Evaluate(const std::vector<double>& parameters, std::vector<double>& values) override {
        // Cleared here so that a context that refuses to compute (inconsistent counts) yields empty
        // lists, not the previous evaluation's, and therefore not-a-number model values.
        distanceResiduals_.clear();
        angleResiduals_.clear();
        double distanceStd = std::numeric_limits<double>::quiet_NaN();
        (void)ComputeResiduals(context_, parameters, true, distanceResiduals_, angleResiduals_, distanceStd);
        ModelValues(objective_, distanceResiduals_, angleResiduals_, distanceStd, values);
    }

private:
    const MultiFileCalibration& context_;
    int objective_;
    std::vector<double> distanceResiduals_;
    std::vector<double> angleResiduals_;
};

}  // namespace

bool GainRatioAccepts(double gainRatio) { return gainRatio > lm::kGainRatioAcceptance; }

double DampingAfterAcceptedStep(double lambda) {
    return std::max(lambda / lm::kDampingDivisorOnAccept, lm::kSmallestDamping);
}

double DampingAfterRejectedStep(double lambda) {
    return std::min(lambda * lm::kDampingFactorOnReject, lm::kLargestDamping);
}

void BuildNormalEquations(RefinementModel& model, std::vector<double>& p, const NEWMAT::ColumnVector& target,
                          const NEWMAT::ColumnVector& weights, const std::vector<double>& dp,
                          NormalEquations& normal, int& evaluations) {
    const int m = target.Nrows();
    std::vector<double> buffer;
    NEWMAT::ColumnVector yHat(m);
    NEWMAT::ColumnVector yPlus(m);
    NEWMAT::ColumnVector yMinus(m);
    EvaluateInto(model, p, buffer, yHat, evaluations);

    NEWMAT::Matrix J(m, lm::kParameterCount);
    J = 0.0;
    const std::vector<double> saved = p;
    for (int j = 0; j < lm::kParameterCount; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        const double delta = dp[jj] * (1.0 + std::fabs(p[jj]));
        p[jj] = saved[jj] + delta;
        if (delta != 0.0) {
            EvaluateInto(model, p, buffer, yPlus, evaluations);
            p[jj] = saved[jj] - delta;
            EvaluateInto(model, p, buffer, yMinus, evaluations);
            for (int i = 1; i <= m; ++i) J(i, j + 1) = (yPlus(i) - yMinus(i)) / delta * 0.5;
        }
        p = saved;
    }

    const NEWMAT::ColumnVector dy = target - yHat;
    NEWMAT::Matrix weightedJ(m, lm::kParameterCount);
    for (int i = 1; i <= m; ++i) {
        for (int k = 1; k <= lm::kParameterCount; ++k) weightedJ(i, k) = J(i, k) * weights(i);
    }
    normal.JtWJ = J.t() * weightedJ;
    normal.JtWdy = J.t() * NEWMAT::SP(weights, dy);
    normal.chiSquare = WeightedChiSquare(dy, weights);
    normal.yHat = yHat;
}

bool RefineWithModel(RefinementModel& model, int objective, std::vector<double>& parameters,
                     RefinementSummary* summary) {
    RefinementSummary local;
    RefinementSummary& report = summary != nullptr ? *summary : local;
    report = RefinementSummary{};

    const int m = ModelLength(objective);
    if (m == 0 || parameters.size() != static_cast<std::size_t>(lm::kParameterCount)) return false;

    NEWMAT::ColumnVector target(m);
    target = 0.0;
    std::vector<double> p = parameters;

    std::vector<double> buffer;
    NEWMAT::ColumnVector y0(m);
    EvaluateInto(model, p, buffer, y0, report.modelEvaluations);
    bool allZero = true;
    for (int i = 1; i <= m; ++i) allZero = allZero && y0(i) == 0.0;
    if (allZero) return true;  // a perfect start leaves the weights undefined: nothing to refine

    // Equal weights that make the starting χ² |m − 6 + 1|, so the chi-square rule judges how far
    // the model came down relative to where it started.
    const NEWMAT::ColumnVector dy0 = target - y0;
    const double weight = std::fabs(static_cast<double>(m - lm::kParameterCount + 1) / dy0.SumSquare());
    NEWMAT::ColumnVector weights(m);
    weights = weight;

    std::vector<double> dp(static_cast<std::size_t>(lm::kParameterCount), 0.0);
    const int freeCount = objective == lm::kObjectiveAngleAndSpread ? lm::kRotationParameterCount
                                                                     : lm::kParameterCount;
    for (int j = 0; j < freeCount; ++j) dp[static_cast<std::size_t>(j)] = lm::kRelativePerturbation;

    NormalEquations normal;
    BuildNormalEquations(model, p, target, weights, dp, normal, report.modelEvaluations);
    report.initialChiSquare = normal.chiSquare;
    if (normal.JtWdy.MaximumAbsoluteValue() < lm::kGradientThreshold) {
        report.initialGuessNearOptimal = true;
        Say(kInitialGuessMessage);
    }

    double lambda = lm::kStartingDamping;
    double chiSquare = normal.chiSquare;
    double chiSquareSaved = chiSquare;
    std::vector<double> pTry(p.size());
    NEWMAT::ColumnVector yTry(m);
    NEWMAT::DiagonalMatrix D;
    NEWMAT::DiagonalMatrix Dinv(lm::kParameterCount);
    NEWMAT::Matrix U;
    NEWMAT::Matrix V;

    for (int iteration = 1;; ++iteration) {
        report.iterations = iteration;
        AddRunProgress(lm::kProgressPerIteration);

        NEWMAT::Matrix A = normal.JtWJ;
        for (int j = 1; j <= lm::kParameterCount; ++j) A(j, j) = normal.JtWJ(j, j) * (1.0 + lambda);

        // Pseudo-inverse: directions without curvature (the held parameters) get no step.
        NEWMAT::SVD(A, D, U, V);
        for (int j = 1; j <= lm::kParameterCount; ++j) Dinv(j) = D(j) != 0.0 ? 1.0 / D(j) : 0.0;
        const NEWMAT::ColumnVector h = V * Dinv * U.t() * normal.JtWdy;

        for (int j = 0; j < lm::kParameterCount; ++j) pTry[static_cast<std::size_t>(j)] = p[static_cast<std::size_t>(j)] + h(j + 1);
        EvaluateInto(model, pTry, buffer, yTry, report.modelEvaluations);
        const double chiSquareTry = WeightedChiSquare(target - yTry, weights);
        const double rho = (chiSquare - chiSquareTry) /
                           (2.0 * h.t() * (lambda * h + normal.JtWdy)).AsScalar();

        if (GainRatioAccepts(rho)) {
            chiSquareSaved = chiSquare;
            p = pTry;
            BuildNormalEquations(model, p, target, weights, dp, normal, report.modelEvaluations);
            chiSquare = normal.chiSquare;
            lambda = DampingAfterAcceptedStep(lambda);
            ++report.acceptedSteps;
        } else {
            // Measured against the χ² from before the last acceptance, as the method prescribes.
            chiSquare = chiSquareSaved;
            lambda = DampingAfterRejectedStep(lambda);
        }

        if (iteration >= lm::kFirstIterationAllowedToStop) {
            double largestRelativeStep = 0.0;
            double largestStep = 0.0;
            for (int j = 0; j < lm::kParameterCount; ++j) {
                const double pj = p[static_cast<std::size_t>(j)];
                const double step = std::fabs(h(j + 1));
                const double relative = pj != 0.0 ? std::fabs(h(j + 1) / pj) : lm::kRelativeStepOfZeroParameter;
                largestRelativeStep = std::max(largestRelativeStep, relative);
                largestStep = std::max(largestStep, step);
            }
            if (largestRelativeStep < lm::kRelativeStepThreshold || largestStep < lm::kAbsoluteStepThreshold) {
                report.stop = RefinementStop::Parameters;
                Say(kParametersMessage);
                break;
            }
            if (chiSquare / m < lm::kChiSquarePerValueThreshold) {
                report.stop = RefinementStop::ChiSquare;
                Say(kChiSquareMessage);
                break;
            }
            if (normal.JtWdy.MaximumAbsoluteValue() < lm::kGradientThreshold) {
                report.stop = RefinementStop::Gradient;
                Say(kGradientMessage);
                break;
            }
        }
        if (iteration == lm::kMaxIterations) {
            report.stop = RefinementStop::IterationLimit;
            Say(kIterationLimitMessage);
            break;
        }
    }

    report.finalChiSquare = normal.chiSquare;
    report.finalDamping = lambda;
    parameters = p;
    return true;
}

bool RefineParameters(MultiFileCalibration& context, int objective, RefinementSummary* summary) {
    ContextModel model(context, objective);
    return RefineWithModel(model, objective, context.parameters, summary);
}

}  // namespace gyracal
