/*
 * Declares the two renderings of one multi-file calibration outcome, text and JSON, which the
 * caller chooses between.
 */
#ifndef GYRACAL_TOOLS_PRESENTATION_MULTI_SUMMARY_H
#define GYRACAL_TOOLS_PRESENTATION_MULTI_SUMMARY_H

#include <nlohmann/json.hpp>

#include <string>

#include "commands/multi_run.h"

namespace gyracal::cli {

std::string FormatMultiSummary(const MultiRunOutcome& run);
nlohmann::json MultiSummaryJson(const MultiRunOutcome& run);

}  // namespace gyracal::cli

#endif
