// The decision rule against published worked examples of guarded acceptance and the zones and
// risks they state.

#include "uncertainty/decision_rule.h"

#include <gtest/gtest.h>

namespace gyracal::uncertainty {
namespace {

struct ZoneCase {
    double figure;
    Conformity zone;
    bool guardedAccepts;
    double beyondLimit;  // P(true value > L), from the normal table
};

// ISO 14253-1 style example (conformance zone reduced by U): an upper tolerance limit of
// 10.0 µm, U = 1.2 µm (k = 2, u = 0.6 µm). Guarded acceptance accepts up to 8.8 µm; 8.8 to 10.0 is
// conditional pass, 10.0 to 11.2 conditional fail, beyond 11.2 fail. The probabilities beyond the
// limit are 1 − Φ((10 − y)/0.6): y = 8.5: 1 − Φ(2.5) = 0.00621; 8.8: 1 − Φ(2) = 0.02275;
// 9.5: 1 − Φ(0.8333) = 0.2023; 10.5: Φ(0.8333) = 0.7977; 11.5: Φ(2.5) = 0.99379.
TEST(DecisionRule, GuardedAcceptanceOnAnUpperToleranceLimit) {
    const ZoneCase cases[] = {
        {8.5, Conformity::Pass, true, 0.00621},           {8.8, Conformity::Pass, true, 0.02275},
        {9.5, Conformity::ConditionalPass, false, 0.2023}, {10.5, Conformity::ConditionalFail, false, 0.7977},
        {11.5, Conformity::Fail, false, 0.99379},
    };
    for (const ZoneCase& c : cases) {
        const LimitDecision guarded = DecideUpperLimit(c.figure, 10.0, 0.6, 2.0, DecisionRule::GuardedAcceptance);
        EXPECT_EQ(guarded.zone, c.zone) << c.figure;
        EXPECT_EQ(guarded.accepted, c.guardedAccepts) << c.figure;
        EXPECT_NEAR(guarded.acceptanceLimit, 8.8, 1e-12);
        EXPECT_NEAR(guarded.probabilityBeyondLimit, c.beyondLimit, 5e-5) << c.figure;
        // The risk is of a false accept when accepted, of a false reject when not.
        EXPECT_NEAR(guarded.risk, c.guardedAccepts ? c.beyondLimit : 1.0 - c.beyondLimit, 5e-5) << c.figure;
        // Simple acceptance keeps the limit itself and the same zones.
        const LimitDecision simple = DecideUpperLimit(c.figure, 10.0, 0.6, 2.0, DecisionRule::SimpleAcceptance);
        EXPECT_EQ(simple.accepted, c.figure <= 10.0) << c.figure;
        EXPECT_EQ(simple.zone, c.zone) << c.figure;
    }
}

// ILAC-G8:2019, §4.2: simple acceptance (w = 0) leaves up to 50 % probability of false accept (a
// figure on the limit); guarded acceptance with w = U (k = 2) up to 2.5 % (1 − Φ(2) = 2.28 % on the
// acceptance limit); a guard band of 1.645 u gives the 5 % of a one-sided 95 % rule (JCGM 106 §9.3.3).
TEST(DecisionRule, RiskAtTheAcceptanceLimitOfEachRule) {
    const double u = 0.25;
    const LimitDecision simple = DecideUpperLimit(3.0, 3.0, u, 2.0, DecisionRule::SimpleAcceptance);
    EXPECT_TRUE(simple.accepted);
    EXPECT_NEAR(simple.risk, 0.5, 1e-12);
    const LimitDecision guarded = DecideUpperLimit(3.0 - 2.0 * u, 3.0, u, 2.0, DecisionRule::GuardedAcceptance);
    EXPECT_TRUE(guarded.accepted);
    EXPECT_NEAR(guarded.risk, 0.02275, 1e-5);
    EXPECT_LT(guarded.risk, 0.025);
    EXPECT_NEAR(GuardBandForRisk(u, 0.05), 1.6449 * u, 1e-4 * u);
    const double w = GuardBandForRisk(u, 0.05);
    const LimitDecision target = DecideUpperLimit(3.0 - w, 3.0, u, 2.0, DecisionRule::GuardedAcceptance, w);
    EXPECT_NEAR(target.risk, 0.05, 1e-9);
    // Few degrees of freedom: Student's t has the heavier tail (t₅ beyond 2: 0.0510).
    const LimitDecision few = DecideUpperLimit(3.0 - 2.0 * u, 3.0, u, 2.0, DecisionRule::GuardedAcceptance, -1.0, 5.0);
    EXPECT_NEAR(few.risk, 0.0510, 1e-4);
}

}  // namespace
}  // namespace gyracal::uncertainty
