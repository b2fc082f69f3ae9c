/*
 * Builds the JSON of a session: SessionJson turns each update into an object through UpdateJson
 * and adds the target, the finished flag and the message. The page's script reads these keys by
 * name, so a renamed key has to change there too. Both U figures come from UncertaintyMm and
 * UncertaintyDeg, whose NaN for a missing uncertainty becomes null here.
 */
#include "session/session_json.h"

#include <cmath>

namespace gyracal::cli::session {

namespace {

// The library prints a non-finite number as null anyway; converting it here makes the value in
// memory null as well.
nlohmann::json Number(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(); }

nlohmann::json Triple(const Vector3& v) { return {Number(v[0]), Number(v[1]), Number(v[2])}; }

}  // namespace

nlohmann::json UpdateJson(const SessionUpdate& u) {
    // Made an array from the start, so that no planes gives [] and not null, which the page could
    // not map over.
    nlohmann::json residuals = nlohmann::json::array();
    for (std::size_t p = 0; p < u.residuals.size(); ++p)
        residuals.push_back({{"plane", p + 1},
                             {"samples", u.residuals[p].samples},
                             {"rms_mm", Number(u.residuals[p].rmsMm)},
                             {"normal", Triple(u.residuals[p].normal)}});
    const Recommendation& r = u.recommendation;
    return {{"number", u.number},
            {"planes", u.planes},
            {"samples", u.samples},
            {"seconds", u.secondsIn},
            {"engine_ms", u.engineMs},
            {"prediction_ms", u.predictionMs},
            {"result", static_cast<int>(u.result)},
            {"recommendation",
             {{"matrix", MatrixWord(r.choice)},
              {"usable", r.usable},
              {"verdict", r.verdict},
              {"reason", r.reason},
              {"coverage_factor", Number(r.coverage_factor)}}},
            {"u_mm", Number(UncertaintyMm(u))},
            {"u_deg", Number(UncertaintyDeg(u))},
            {"rank", u.rank},
            {"parameters", u.parameters},
            {"weakest", u.weakest},
            {"unobservable", u.unobservable},
            {"next", {{"found", u.next.found}, {"normal", Triple(u.next.normal)}, {"point", Triple(u.next.point)}, {"text", u.next.text}}},
            {"ahead_mm", Number(u.aheadMm)},
            {"residuals", residuals},
            {"target_reached", u.targetReached},
            {"advice", u.advice}};
}

nlohmann::json SessionJson(const std::vector<SessionUpdate>& updates, const Target& target, bool finished,
                           const std::string& message) {
    nlohmann::json list = nlohmann::json::array();
    for (const SessionUpdate& u : updates) list.push_back(UpdateJson(u));
    // A target that is not set becomes null, and the page draws its target line only when u_mm is
    // not null.
    return {{"updates", list},
            {"target", {{"u_mm", target.translationMm ? nlohmann::json(*target.translationMm) : nlohmann::json()},
                        {"u_deg", target.rotationDeg ? nlohmann::json(*target.rotationDeg) : nlohmann::json()}}},
            {"finished", finished},
            {"message", message}};
}

}  // namespace gyracal::cli::session
