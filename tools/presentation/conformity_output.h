#ifndef GYRACAL_TOOLS_PRESENTATION_CONFORMITY_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_CONFORMITY_OUTPUT_H

// The recommended matrix's limits under simple and guarded acceptance, as the tool shows them.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "gyracal/recommendation.h"

namespace gyracal::cli {

// "  conformity (decided by simple acceptance; guarded: w = U): rotation pass, guarded pass
// (P beyond limit 1e-09); ..." one line, or nothing without an uncertainty.
std::string FormatConformity(const Recommendation& recommendation);

nlohmann::json ConformityJson(const std::vector<LimitConformity>& conformity);

}  // namespace gyracal::cli

#endif
