/*
 * Shows an uncertainty budget and a joint region, as short text and as JSON. Each of the two
 * structures carries its own `available` flag, which is tested before its other fields are used:
 * the text then skips that part and the JSON becomes null. The text gives the shares and the
 * region's main figures, while the JSON carries the full detail for each source and each
 * correlation.
 */
#include "presentation/budget_output.h"

#include <cmath>

#include <fmt/format.h>

#include "presentation/json_output.h"

namespace gyracal::cli {

namespace {

// Starts from an explicit array so that an empty vector gives [] and not null, which a
// default-constructed json value would be.
nlohmann::json Numbers(const std::vector<double>& values) {
    nlohmann::json list = nlohmann::json::array();
    for (double v : values) list.push_back(JsonNumber(v));
    return list;
}

}  // namespace

// The two parts are independent: a region can be printed without a budget and the other way round,
// and the result is empty when neither is available.
std::string FormatBudgetShort(const UncertaintyBudget& budget, const JointRegion& region) {
    std::string s;
    if (budget.available) {
        s += "  budget (share of each parameter's variance; the rest are correlations):\n";
        s += fmt::format("    {:<16}", "");
        // Eight columns for a parameter name equal the seven digits plus percent sign of the cells
        // below. The empty 16-column field stands above the source names.
        for (std::size_t k = 0; k < budget.parameters.size(); ++k) s += fmt::format("{:>8}", budget.parameters[k]);
        s += "\n";
        for (const BudgetSource& source : budget.sources) {
            s += fmt::format("    {:<16}", source.name);
            // A share is stored as a fraction: 0.253 prints as 25.3%. The shares in a column need
            // not add up to 100 %, because correlations between sources make up the rest.
            for (double share : source.share) s += fmt::format("{:>7.1f}%", 100.0 * share);
            s += "\n";
        }
    }
    // The probability is a fraction too, so 0.95 is printed as "95 %".
    if (region.available) {
        s += fmt::format("  joint {:.0f} % region of all {} parameters: k = {:.3g} ({}, {:.3g} degrees of freedom); "
                         "a point of the working volume moves at most {:.3g} mm\n",
                         100.0 * region.probability, region.dimension, region.coverage_factor, region.distribution,
                         region.dof, region.largest_displacement_mm);
    }
    return s;
}

nlohmann::json BudgetJson(const UncertaintyBudget& budget) {
    if (!budget.available) return nullptr;
    nlohmann::json sources = nlohmann::json::array();
    for (const BudgetSource& s : budget.sources) {
        sources.push_back({{"id", s.id},
                           {"name", s.name},
                           {"description", s.description},
                           {"input_uncertainty", JsonNumber(s.input_uncertainty)},
                           {"input_unit", s.input_unit},
                           {"covariance", Numbers(s.covariance)},
                           {"variance", Numbers(s.variance)},
                           {"uncertainty", Numbers(s.uncertainty)},
                           {"sensitivity", Numbers(s.sensitivity)},
                           {"share", Numbers(s.share)},
                           {"dof", Numbers(s.dof)}});
    }
    // Correlations belong to a pair of sources, so they are listed apart from the sources, with
    // `first` and `second` naming the pair.
    nlohmann::json correlations = nlohmann::json::array();
    for (const BudgetCorrelation& c : budget.correlations) {
        correlations.push_back({{"first", c.first},
                                {"second", c.second},
                                {"covariance", Numbers(c.covariance)},
                                {"variance", Numbers(c.variance)},
                                {"correlation", Numbers(c.correlation)}});
    }
    // Parameter names and units are plain text and go in as they are; the figures pass through
    // JsonNumber, alone or by way of Numbers.
    return {{"parameters", budget.parameters},
            {"units", budget.units},
            {"total_uncertainty", Numbers(budget.total_uncertainty)},
            {"total_dof", Numbers(budget.total_dof)},
            {"closure", JsonNumber(budget.closure)},
            {"sources", sources},
            {"correlations", correlations}};
}

// Unlike the text line, this also says where the largest displacement occurs and which volume was
// considered.
nlohmann::json JointRegionJson(const JointRegion& region) {
    if (!region.available) return nullptr;
    return {{"probability", JsonNumber(region.probability)},
            {"dimension", region.dimension},
            {"dof", JsonNumber(region.dof)},
            {"coverage_factor", JsonNumber(region.coverage_factor)},
            {"distribution", region.distribution},
            {"largest_displacement_mm", JsonNumber(region.largest_displacement_mm)},
            {"at_point_mm", JsonVector(region.at_point_mm)},
            {"volume_min_mm", JsonVector(region.volume_min_mm)},
            {"volume_max_mm", JsonVector(region.volume_max_mm)}};
}

}  // namespace gyracal::cli
