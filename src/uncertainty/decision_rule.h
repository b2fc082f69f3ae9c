#ifndef GYRACAL_UNCERTAINTY_DECISION_RULE_H
#define GYRACAL_UNCERTAINTY_DECISION_RULE_H

// Conformity of a measured figure with an upper limit under a named decision rule, with the risk
// the decision leaves: the probability that the true value lies beyond the limit, from a normal
// (or, with finite degrees of freedom, Student t) distribution of the true value about the
// measured one with the figure's standard uncertainty.
//
//   simple acceptance    accept when y ≤ L (guard band 0: the risk at the limit is 50 %)
//   guarded acceptance   accept when y ≤ L − w, w = U by default (k = 2: ≤ 2.3 % at the
//                        acceptance limit), or w chosen for a target probability of false accept
// Beside either decision, the four zones: pass (y ≤ L − w), conditional pass (L − w < y ≤ L),
// conditional fail (L < y < L + w), fail (y ≥ L + w).

#include <string>

namespace gyracal::uncertainty {

enum class Conformity { Pass, ConditionalPass, ConditionalFail, Fail };

// "pass", "conditional pass", "conditional fail", "fail".
const char* ConformityName(Conformity conformity);

enum class DecisionRule { SimpleAcceptance, GuardedAcceptance };

// "simple acceptance", "guarded acceptance".
const char* DecisionRuleName(DecisionRule rule);

struct LimitDecision {
    DecisionRule rule = DecisionRule::SimpleAcceptance;
    double figure = 0.0;          // y
    double limit = 0.0;           // L (upper)
    double standard = 0.0;        // u(y)
    double coverageFactor = 2.0;  // k of U = k·u
    double guardBand = 0.0;       // w
    double acceptanceLimit = 0.0; // L − w
    bool accepted = false;
    Conformity zone = Conformity::Pass;
    // P(true value > L | y): the probability of a false accept when accepted.
    double probabilityBeyondLimit = 0.0;
    // The risk of this decision: of a false accept when accepted, of a false reject when not.
    double risk = 0.0;
};

// The decision on y against the upper limit L with standard uncertainty u. `dof` ≤ 0 or infinite:
// normal. Guarded acceptance with guardBand < 0 takes w = k·u (= U).
LimitDecision DecideUpperLimit(double figure, double limit, double standard, double coverageFactor, DecisionRule rule,
                               double guardBand = -1.0, double dof = 0.0);

// The guard band for which a figure on the acceptance limit has `targetRisk` probability of lying
// beyond the limit: w = z·u with P(Z > z) = targetRisk (normal).
double GuardBandForRisk(double standard, double targetRisk);

}  // namespace gyracal::uncertainty

#endif
