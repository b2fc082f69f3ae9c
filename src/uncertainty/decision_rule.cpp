/*
 * Judges a figure against an upper limit shifted by a guard band, then takes the risk from a
 * normal or Student t distribution centred on the figure. DecideUpperLimit draws its probability
 * from Below, while GuardBandForRisk inverts the normal tail to give a band that a caller can pass
 * in. The functions share no state.
 */
#include "uncertainty/decision_rule.h"

#include <cmath>

#include "core/incomplete_beta.h"
#include "uncertainty/quantiles.h"

namespace gyracal::uncertainty {

namespace {

// P(true value ≤ x) about y with standard uncertainty u.
double Below(double x, double y, double u, double dof) {
    // A zero, negative or NaN u leaves a step at y. Equality counts as below, so a figure exactly
    // on the limit then has probability 0 of lying beyond it.
    if (!(u > 0.0)) return x >= y ? 1.0 : 0.0;
    const double z = (x - y) / u;
    if (dof > 0.0 && std::isfinite(dof)) {
        // Student's t: P(T ≤ z) = 1 − ½·I_{ν/(ν+z²)}(ν/2, ½) for z ≥ 0.
        const double tail = 0.5 * RegularizedBeta(0.5 * dof, 0.5, dof / (dof + z * z));
        return z >= 0.0 ? 1.0 - tail : tail;
    }
    return NormalCdf(z);
}

}  // namespace

const char* ConformityName(Conformity conformity) {
    switch (conformity) {
        case Conformity::Pass: return "pass";
        case Conformity::ConditionalPass: return "conditional pass";
        case Conformity::ConditionalFail: return "conditional fail";
        case Conformity::Fail: return "fail";
    }
    return "fail";
}

const char* DecisionRuleName(DecisionRule rule) {
    return rule == DecisionRule::GuardedAcceptance ? "guarded acceptance" : "simple acceptance";
}

LimitDecision DecideUpperLimit(double figure, double limit, double standard, double coverageFactor, DecisionRule rule,
                               double guardBand, double dof) {
    LimitDecision d;
    d.rule = rule;
    d.figure = figure;
    d.limit = limit;
    d.standard = standard;
    d.coverageFactor = coverageFactor;
    const double expanded = coverageFactor * standard;
    // The zones always use the guard band a guarded rule would use.
    const double zoneBand = guardBand >= 0.0 ? guardBand : expanded;
    // With limit 10, standard 0.5, factor 2, guardBand −1 and a normal distribution, the zone band
    // is 1. A figure of 9.5 is accepted by the simple rule at risk 0.16 and rejected by the
    // guarded one at risk 0.84; its zone is conditional pass under both.
    d.guardBand = rule == DecisionRule::GuardedAcceptance ? zoneBand : 0.0;
    d.acceptanceLimit = limit - d.guardBand;
    d.accepted = figure <= d.acceptanceLimit;
    if (figure <= limit - zoneBand) {
        d.zone = Conformity::Pass;
    } else if (figure <= limit) {
        d.zone = Conformity::ConditionalPass;
    } else if (figure < limit + zoneBand) {
        d.zone = Conformity::ConditionalFail;
    } else {
        d.zone = Conformity::Fail;
    }
    d.probabilityBeyondLimit = 1.0 - Below(limit, figure, standard, dof);
    d.risk = d.accepted ? d.probabilityBeyondLimit : 1.0 - d.probabilityBeyondLimit;
    return d;
}

double GuardBandForRisk(double standard, double targetRisk) {
    // z with 1 − Φ(z) = risk: Φ is increasing, bisect on [0, 40].
    double low = 0.0, high = 40.0;
    // The halvings go on until the bracket is as narrow as doubles allow. A target of 0.5 or more
    // drives z to 0.
    for (int i = 0; i < 200; ++i) {
        const double middle = 0.5 * (low + high);
        (1.0 - NormalCdf(middle) > targetRisk ? low : high) = middle;
    }
    return 0.5 * (low + high) * standard;
}

}  // namespace gyracal::uncertainty
