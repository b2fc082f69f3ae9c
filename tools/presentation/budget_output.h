#ifndef GYRACAL_TOOLS_PRESENTATION_BUDGET_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_BUDGET_OUTPUT_H

// The uncertainty budget and the joint region as the tool shows them: a few lines of the text
// summary and their JSON (which the HTML report and the certificate take as well).

#include <string>

#include <nlohmann/json.hpp>

#include "gyracal/budget.h"

namespace gyracal::cli {

// "  budget (share of each parameter's variance): ..." and the joint region's line; empty when
// there is no budget.
std::string FormatBudgetShort(const UncertaintyBudget& budget, const JointRegion& region);

nlohmann::json BudgetJson(const UncertaintyBudget& budget);
nlohmann::json JointRegionJson(const JointRegion& region);

}  // namespace gyracal::cli

#endif
