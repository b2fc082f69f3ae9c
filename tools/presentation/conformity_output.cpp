/*
 * Shows how a recommended matrix stands against its limits under two decision rules, as one line
 * of text and as a JSON list. Both walk the same LimitConformity entries and put the simple and
 * the guarded verdict side by side.
 */
#include "presentation/conformity_output.h"

#include <fmt/format.h>

#include "presentation/json_output.h"

namespace gyracal::cli {

std::string FormatConformity(const Recommendation& r) {
    // No entries means there is nothing to state, so not even the introduction is printed.
    if (r.conformity.empty()) return std::string();
    std::string out = fmt::format("  conformity (decided by {}; guarded acceptance, w = U, beside it):", r.decision_rule);
    // A space before the first entry and "; " before the later ones, so the line needs no trimming
    // at its end.
    const char* separator = " ";
    for (const LimitConformity& c : r.conformity) {
        out += fmt::format("{}{} {}, guarded {} (P beyond limit {:.2g})", separator, c.id, c.simple_zone, c.zone,
                           c.probability_beyond_limit);
        separator = "; ";
    }
    return out + "\n";
}

// Mind the field names: `simple_zone` belongs to simple acceptance, while the plain `zone` is the
// guarded verdict. They are kept apart here in two nested objects. An empty input gives an empty
// array, not null.
nlohmann::json ConformityJson(const std::vector<LimitConformity>& conformity) {
    nlohmann::json list = nlohmann::json::array();
    for (const LimitConformity& c : conformity) {
        list.push_back({{"id", c.id},
                        {"test", c.name},
                        {"unit", c.unit},
                        {"figure", JsonNumber(c.figure)},
                        {"limit", JsonNumber(c.limit)},
                        {"standard_uncertainty", JsonNumber(c.standard)},
                        {"coverage_factor", JsonNumber(c.coverage_factor)},
                        {"degrees_of_freedom", JsonNumber(c.degrees_of_freedom)},
                        {"simple", {{"rule", "simple acceptance"}, {"accepted", c.simple_accepted}, {"zone", c.simple_zone}}},
                        {"guarded",
                         {{"rule", "guarded acceptance"},
                          {"guard_band", JsonNumber(c.guard_band)},
                          {"acceptance_limit", JsonNumber(c.acceptance_limit)},
                          {"accepted", c.guarded_accepted},
                          {"zone", c.zone}}},
                        {"probability_beyond_limit", JsonNumber(c.probability_beyond_limit)}});
    }
    return list;
}

}  // namespace gyracal::cli
