// Each limit of the recommended matrix stated under a named decision rule with the risk it leaves.
// The run's grading stays the decision (simple acceptance); guarded acceptance is stated beside it.

#include "api/recommendation_conformity.h"

#include <cmath>
#include <string>

#include "core/math_constants.h"
#include "uncertainty/decision_rule.h"

namespace gyracal {

namespace {

enum class FigureKind { None, Angle, Distance };

FigureKind KindOf(const std::string& id) {
    if (id == "rotation" || id == "mean_angle") return FigureKind::Angle;
    if (id == "translation" || id == "mean_distance") return FigureKind::Distance;
    return FigureKind::None;
}

// The standard uncertainty of a figure in its own unit. Distances: the largest displacement of a
// point of the working volume at k = 1 where the joint region gives one (it holds the rotation's
// lever arm), never less than the translation's own.
double StandardOf(const Recommendation& r, FigureKind kind, const std::string& unit) {
    if (kind == FigureKind::Angle) {
        const double deg = r.standard.rotation_deg;
        return unit == "rad" ? deg * kPi / 180.0 : deg;
    }
    double mm = r.standard.translation_mm;
    const JointRegion& j = r.joint_region;
    if (j.available && j.coverage_factor > 0.0) mm = std::fmax(mm, j.largest_displacement_mm / j.coverage_factor);
    return mm;
}

}  // namespace

std::vector<LimitConformity> ConformityOf(const Recommendation& r) {
    std::vector<LimitConformity> out;
    if (!r.has_uncertainty) return out;
    using namespace uncertainty;
    for (const GradeCheck& check : r.grade) {
        const FigureKind kind = KindOf(check.id);
        if (kind == FigureKind::None || !check.tested) continue;
        if (!std::isfinite(check.figure) || !std::isfinite(check.limit)) continue;
        LimitConformity c;
        c.id = check.id;
        c.name = check.name;
        c.unit = check.unit;
        c.figure = check.figure;
        c.limit = check.limit;
        c.standard = StandardOf(r, kind, check.unit);
        c.coverage_factor = r.coverage_factor;
        c.degrees_of_freedom = r.degrees_of_freedom;
        const LimitDecision guarded =
            DecideUpperLimit(c.figure, c.limit, c.standard, c.coverage_factor, DecisionRule::GuardedAcceptance, -1.0,
                             c.degrees_of_freedom);
        // The run's own check is the simple decision: the basic translation check also asks that the
        // distances came closer than before, which a bare comparison with the limit does not.
        c.simple_accepted = check.passed;
        c.simple_zone = check.passed ? "pass" : "fail";
        c.guard_band = guarded.guardBand;
        c.acceptance_limit = guarded.acceptanceLimit;
        c.guarded_accepted = guarded.accepted && check.passed;
        c.zone = ConformityName(guarded.zone);
        c.probability_beyond_limit = guarded.probabilityBeyondLimit;
        out.push_back(c);
    }
    return out;
}

}  // namespace gyracal
