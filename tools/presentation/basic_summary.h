#ifndef GYRACAL_TOOLS_PRESENTATION_BASIC_SUMMARY_H
#define GYRACAL_TOOLS_PRESENTATION_BASIC_SUMMARY_H

#include <nlohmann/json.hpp>

#include <string>

#include "commands/basic_run.h"

namespace gyracal::cli {

// The summary a person reads at a glance, and the same content as one JSON object for scripts.
// `matrixForms`: the recommended matrix also as a quaternion, Euler angles, axis-angle and inverse.
std::string FormatBasicSummary(const BasicRunOutcome& run, bool matrixForms = false);
nlohmann::json BasicSummaryJson(const BasicRunOutcome& run);

}  // namespace gyracal::cli

#endif
