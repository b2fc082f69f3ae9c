/*
 * Drives a model vector towards zero by repeated damped steps. Solve evaluates the start, derives
 * equal weights from it, then loops: it damps the normal equations, finds a step through a
 * singular value decomposition, evaluates the trial point once and accepts or rejects it by gain
 * ratio. BuildNormalEquations runs before the loop and after an accepted step, so `normal` belongs
 * to the current p throughout, while a rejection changes only λ and the reference χ². The caller's
 * parameters are written at the final exit alone, so an earlier return or an exception leaves them
 * unchanged.
 */
#include "multifile/levenberg_marquardt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <newmat/newmatap.h>

namespace gyracal::lm {

namespace {

// Each text carries its own newline, because Say passes it on as it stands.
constexpr const char* kInitialGuessMessage = " *** Your Initial Guess is Extremely Close to Optimal ***\n";
constexpr const char* kParametersMessage = " *** Convergence in Parameters ***\n";
constexpr const char* kChiSquareMessage = " *** converge in chi-square ***\n";
constexpr const char* kGradientMessage = " **** Convergence in r.h.s.  ****\n";
constexpr const char* kIterationLimitMessage = " **** Max number of iterations reached ***\n";

void Say(const Feedback& feedback, const char* message) {
    if (feedback.messages != nullptr) feedback.messages->Write(message);
}

// The finiteness test is needed besides the comparison: not-a-number fails both, but +infinity
// would pass `value >= least`.
bool FiniteAtLeast(double value, double least) { return std::isfinite(value) && value >= least; }

// Always returns false, so that a check in IsValid can record its reason and fail in one return
// statement.
bool Refuse(std::string* why, const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
}

// Hands one evaluation's values over as an m-vector. A model that delivers fewer values than m
// leaves the rest not-a-number, which the solver cannot mistake for convergence.
void TakeValues(const std::vector<double>& buffer, NEWMAT::ColumnVector& out, int& evaluations) {
    // Counting here rather than at the model call gives single and batched evaluations one shared
    // count: a batch of 13 points adds 13 as its outputs are taken over one by one.
    ++evaluations;
    for (int i = 0; i < out.Nrows(); ++i) {
        out(i + 1) = static_cast<std::size_t>(i) < buffer.size() ? buffer[static_cast<std::size_t>(i)]
                                                                  : std::numeric_limits<double>::quiet_NaN();
    }
}

// The caller owns `buffer`, so one allocation can serve the trial evaluations of all iterations.
void EvaluateInto(Model& model, const std::vector<double>& p, std::vector<double>& buffer,
                  NEWMAT::ColumnVector& out, int& evaluations) {
    model.Evaluate(p, buffer);
    TakeValues(buffer, out, evaluations);
}

// Δyᵀ (w ∘ Δy), the same expression for the normal equations and for a trial step, so that the two
// χ² of one gain ratio are rounded alike.
double WeightedChiSquare(const NEWMAT::ColumnVector& dy, const NEWMAT::ColumnVector& weights) {
    // SP multiplies element by element, which spares an m × m diagonal weight matrix.
    const NEWMAT::ColumnVector weighted = NEWMAT::SP(weights, dy);
    return (dy.t() * weighted).AsScalar();
}

}  // namespace

// There is no default case, so a compiler can warn when a new objective is not handled. The 0 for
// a value outside the enumeration is what makes Solve refuse it.
int ModelLength(Objective objective) {
    switch (objective) {
        case Objective::AngleAndSpread: return kModelLengthAngleAndSpread;
        case Objective::DistanceAngleAndSpread: return kModelLengthDistanceAngleAndSpread;
    }
    return 0;
}

// The first setting that fails ends the check, so `why` names one reason. Conditions are negated
// as a whole because comparisons with not-a-number are false: a not-a-number starting_damping
// fails the range test without a finiteness test of its own.
bool Options::IsValid(std::string* why) const {
    if (!(std::isfinite(relative_perturbation) && relative_perturbation > 0.0))
        return Refuse(why, "relative_perturbation must be a finite number above 0");
    if (!(std::isfinite(smallest_damping) && smallest_damping > 0.0 && std::isfinite(largest_damping) &&
          smallest_damping <= starting_damping && starting_damping <= largest_damping))
        return Refuse(why, "the damping bounds must be finite and hold 0 < smallest <= starting <= largest");
    // With a factor of exactly 1 a rejected step would leave both p and λ as they were, and the
    // next iteration would try the same step again.
    if (!(std::isfinite(damping_divisor_on_accept) && damping_divisor_on_accept > 1.0 &&
          std::isfinite(damping_factor_on_reject) && damping_factor_on_reject > 1.0))
        return Refuse(why, "the damping divisor and factor must be finite numbers above 1");
    if (!std::isfinite(gain_ratio_acceptance)) return Refuse(why, "gain_ratio_acceptance must be finite");
    if (!FiniteAtLeast(gradient_threshold, 0.0) || !FiniteAtLeast(relative_step_threshold, 0.0) ||
        !FiniteAtLeast(absolute_step_threshold, 0.0) || !FiniteAtLeast(relative_step_of_zero_parameter, 0.0) ||
        !FiniteAtLeast(chi_square_per_value_threshold, 0.0))
        return Refuse(why, "the stopping thresholds must be finite numbers of at least 0");
    if (first_iteration_allowed_to_stop < 1 || max_iterations < 1)
        return Refuse(why, "first_iteration_allowed_to_stop and max_iterations must be at least 1");
    if (!FiniteAtLeast(progress_per_iteration, 0.0))
        return Refuse(why, "progress_per_iteration must be a finite number of at least 0");
    return true;
}

// A not-a-number ratio compares false and so counts as a rejection. That is how a trial point with
// missing model values is turned down.
bool GainRatioAccepts(double gainRatio, const Options& options) { return gainRatio > options.gain_ratio_acceptance; }

// With the defaults, one accepted step takes λ from 0.01 to about 0.0011; the sixth in a row would
// give about 1.9e-8 and is held at 1e-7. The floor keeps λ above zero, from where no
// multiplication could raise it again.
double DampingAfterAcceptedStep(double lambda, const Options& options) {
    return std::max(lambda / options.damping_divisor_on_accept, options.smallest_damping);
}

// With the defaults, one rejection takes λ from 0.01 to 0.11; the ninth in a row would give about
// 2.4e7 and is held at 1e7.
double DampingAfterRejectedStep(double lambda, const Options& options) {
    return std::min(lambda * options.damping_factor_on_reject, options.largest_damping);
}

void BuildNormalEquations(Model& model, std::vector<double>& p, const NEWMAT::ColumnVector& target,
                          const NEWMAT::ColumnVector& weights, const std::vector<double>& dp,
                          NormalEquations& normal, int& evaluations) {
    const int m = target.Nrows();
    // The centre and every perturbation handed to the model at once, in the order the derivative
    // has always evaluated them (centre, then +δ and −δ per free parameter), so a model that
    // evaluates them side by side says its messages in that order too.
    std::vector<std::vector<double>> points;
    // Room for the centre and two points for each of six parameters, 13 in all; with only the
    // rotation free, 7 are used.
    points.reserve(1 + 2 * kParameterCount);
    points.push_back(p);
    int freeColumns[kParameterCount];
    double deltas[kParameterCount];
    int free = 0;
    for (int j = 0; j < kParameterCount; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        // With dp = 0.00001, a parameter at 0 moves by 0.00001 and one at 99 by 0.001. A held
        // parameter has dp = 0, which makes the product exactly zero, so the equality test below
        // is enough to skip it.
        const double delta = dp[jj] * (1.0 + std::fabs(p[jj]));
        if (delta == 0.0) continue;
        // Free parameters are packed without gaps; this remembers which Jacobian column the packed
        // index stands for.
        freeColumns[free] = j;
        deltas[free] = delta;
        ++free;
        points.push_back(p);
        points.back()[jj] = p[jj] + delta;
        points.push_back(p);
        points.back()[jj] = p[jj] - delta;
    }
    std::vector<std::vector<double>> outputs(points.size());
    model.EvaluateBatch(points.data(), outputs.data(), static_cast<int>(points.size()));

    NEWMAT::ColumnVector yHat(m);
    NEWMAT::ColumnVector yPlus(m);
    NEWMAT::ColumnVector yMinus(m);
    // Outputs are read in the order the points were pushed: the centre at 0, then the plus and
    // minus points of packed parameter k at 1 + 2k and 2 + 2k. Both places must change together.
    TakeValues(outputs[0], yHat, evaluations);
    NEWMAT::Matrix J(m, kParameterCount);
    // The loop below visits free parameters only, so the columns of held ones get their zeros
    // here.
    J = 0.0;
    for (int k = 0; k < free; ++k) {
        TakeValues(outputs[static_cast<std::size_t>(1 + 2 * k)], yPlus, evaluations);
        TakeValues(outputs[static_cast<std::size_t>(2 + 2 * k)], yMinus, evaluations);
        const int j = freeColumns[k];
        // The two points lie 2δ apart, hence the half: values 5.0002 and 4.9998 with δ = 0.0001
        // give 0.0004 / 0.0001 × 0.5 = 2.
        for (int i = 1; i <= m; ++i) J(i, j + 1) = (yPlus(i) - yMinus(i)) / deltas[k] * 0.5;
    }

    const NEWMAT::ColumnVector dy = target - yHat;
    NEWMAT::Matrix weightedJ(m, kParameterCount);
    for (int i = 1; i <= m; ++i) {
        for (int k = 1; k <= kParameterCount; ++k) weightedJ(i, k) = J(i, k) * weights(i);
    }
    normal.JtWJ = J.t() * weightedJ;
    normal.JtWdy = J.t() * NEWMAT::SP(weights, dy);
    normal.chiSquare = WeightedChiSquare(dy, weights);
    normal.yHat = yHat;
}

bool Solve(Model& model, Objective objective, std::vector<double>& parameters, const Options& options,
           const Feedback& feedback, Summary* summary) {
    Summary local;
    Summary& report = summary != nullptr ? *summary : local;
    // Clears what an earlier solve left in a reused summary, and comes before the refusals so that
    // they too report NotRun.
    report = Summary{};

    const int m = ModelLength(objective);
    if (m == 0 || parameters.size() != static_cast<std::size_t>(kParameterCount) || !options.IsValid(nullptr))
        return false;

    NEWMAT::ColumnVector target(m);
    target = 0.0;
    std::vector<double> p = parameters;

    std::vector<double> buffer;
    NEWMAT::ColumnVector y0(m);
    // The weights depend on these values, so this evaluation comes first. The same point is
    // evaluated again as the centre of the first batch and counted both times.
    EvaluateInto(model, p, buffer, y0, report.modelEvaluations);
    bool allZero = true;
    for (int i = 1; i <= m; ++i) allZero = allZero && y0(i) == 0.0;
    if (allZero) return true;  // a perfect start leaves the weights undefined: nothing to refine

    // Equal weights that make the starting χ² |m − 6 + 1|, so the chi-square rule judges how far
    // the model came down relative to where it started.
    const NEWMAT::ColumnVector dy0 = target - y0;
    // For m = 3 the numerator is |3 − 6 + 1| = 2: a start of (0, 0, 2) has a square sum of 4, so
    // the weight is 0.5 and the starting χ² is 2. For m = 2 the starting χ² is 3.
    const double weight = std::fabs(static_cast<double>(m - kParameterCount + 1) / dy0.SumSquare());
    NEWMAT::ColumnVector weights(m);
    weights = weight;

    std::vector<double> dp(static_cast<std::size_t>(kParameterCount), 0.0);
    const int freeCount = objective == Objective::AngleAndSpread ? kRotationParameterCount : kParameterCount;
    // Entries left at 0 hold their parameters fixed; the rotation comes first in p, so a count is
    // enough to select it.
    for (int j = 0; j < freeCount; ++j) dp[static_cast<std::size_t>(j)] = options.relative_perturbation;

    NormalEquations normal;
    BuildNormalEquations(model, p, target, weights, dp, normal, report.modelEvaluations);
    report.initialChiSquare = normal.chiSquare;
    // This only reports. The loop still runs, and the gradient rule can end it from
    // first_iteration_allowed_to_stop onwards.
    if (normal.JtWdy.MaximumAbsoluteValue() < options.gradient_threshold) {
        report.initialGuessNearOptimal = true;
        Say(feedback, kInitialGuessMessage);
    }

    double lambda = options.starting_damping;
    double chiSquare = normal.chiSquare;
    double chiSquareSaved = chiSquare;
    std::vector<double> pTry(p.size());
    NEWMAT::ColumnVector yTry(m);
    NEWMAT::DiagonalMatrix D;
    NEWMAT::DiagonalMatrix Dinv(kParameterCount);
    NEWMAT::Matrix U;
    NEWMAT::Matrix V;

    for (int iteration = 1;; ++iteration) {
        report.iterations = iteration;
        if (feedback.onIteration) feedback.onIteration(options.progress_per_iteration);
        if (feedback.stopRequested && feedback.stopRequested()) {
            // p is dropped here, accepted steps included, so the caller keeps the parameters it
            // passed in.
            report.stop = Stop::Requested;
            report.finalChiSquare = normal.chiSquare;
            report.finalDamping = lambda;
            return true;
        }

        NEWMAT::Matrix A = normal.JtWJ;
        // Scaling the diagonal instead of adding λ to it leaves a held parameter's zero entry at
        // zero.
        for (int j = 1; j <= kParameterCount; ++j) A(j, j) = normal.JtWJ(j, j) * (1.0 + lambda);

        // Pseudo-inverse: directions without curvature (the held parameters) get no step.
        NEWMAT::SVD(A, D, U, V);
        for (int j = 1; j <= kParameterCount; ++j) Dinv(j) = D(j) != 0.0 ? 1.0 / D(j) : 0.0;
        const NEWMAT::ColumnVector h = V * Dinv * U.t() * normal.JtWdy;

        for (int j = 0; j < kParameterCount; ++j) pTry[static_cast<std::size_t>(j)] = p[static_cast<std::size_t>(j)] + h(j + 1);
        EvaluateInto(model, pTry, buffer, yTry, report.modelEvaluations);
        const double chiSquareTry = WeightedChiSquare(target - yTry, weights);
        // The numerator is the actual drop in χ², the denominator the drop expected from h; a
        // trial that raises χ² above the reference makes ρ negative when that expectation is
        // positive.
        const double rho = (chiSquare - chiSquareTry) /
                           (2.0 * h.t() * (lambda * h + normal.JtWdy)).AsScalar();

        if (GainRatioAccepts(rho, options)) {
            // The old χ² must be saved before the rebuilt equations replace it, since a later
            // rejection goes back to it.
            chiSquareSaved = chiSquare;
            p = pTry;
            BuildNormalEquations(model, p, target, weights, dp, normal, report.modelEvaluations);
            chiSquare = normal.chiSquare;
            lambda = DampingAfterAcceptedStep(lambda, options);
            ++report.acceptedSteps;
        } else {
            // Measured against the χ² from before the last acceptance, as the method prescribes.
            chiSquare = chiSquareSaved;
            lambda = DampingAfterRejectedStep(lambda, options);
        }

        if (iteration >= options.first_iteration_allowed_to_stop) {
            double largestRelativeStep = 0.0;
            double largestStep = 0.0;
            for (int j = 0; j < kParameterCount; ++j) {
                const double pj = p[static_cast<std::size_t>(j)];
                const double step = std::fabs(h(j + 1));
                // One parameter at exactly zero contributes 100 by default and so blocks the
                // relative test; the absolute test on the largest step can still end the solve.
                const double relative = pj != 0.0 ? std::fabs(h(j + 1) / pj) : options.relative_step_of_zero_parameter;
                largestRelativeStep = std::max(largestRelativeStep, relative);
                largestStep = std::max(largestStep, step);
            }
            if (largestRelativeStep < options.relative_step_threshold || largestStep < options.absolute_step_threshold) {
                report.stop = Stop::Parameters;
                Say(feedback, kParametersMessage);
                break;
            }
            if (chiSquare / m < options.chi_square_per_value_threshold) {
                report.stop = Stop::ChiSquare;
                Say(feedback, kChiSquareMessage);
                break;
            }
            if (normal.JtWdy.MaximumAbsoluteValue() < options.gradient_threshold) {
                report.stop = Stop::Gradient;
                Say(feedback, kGradientMessage);
                break;
            }
        }
        // Tested after the rules, so a rule that fires in the last permitted iteration is the one
        // reported. The loop has no condition of its own and relies on this exit.
        if (iteration >= options.max_iterations) {
            report.stop = Stop::IterationLimit;
            Say(feedback, kIterationLimitMessage);
            break;
        }
    }

    // Read from `normal` because it matches p; after a rejection `chiSquare` holds the earlier
    // reference value instead.
    report.finalChiSquare = normal.chiSquare;
    report.finalDamping = lambda;
    parameters = p;
    return true;
}

}  // namespace gyracal::lm
