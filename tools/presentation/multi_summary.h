#ifndef GYRACAL_TOOLS_PRESENTATION_MULTI_SUMMARY_H
#define GYRACAL_TOOLS_PRESENTATION_MULTI_SUMMARY_H

#include <nlohmann/json.hpp>

#include <string>

#include "commands/multi_run.h"

namespace gyracal::cli {

// `matrixForms`: the recommended matrix also as a quaternion, Euler angles, axis-angle and inverse.
std::string FormatMultiSummary(const MultiRunOutcome& run, bool matrixForms = false);
nlohmann::json MultiSummaryJson(const MultiRunOutcome& run);

}  // namespace gyracal::cli

#endif
