#ifndef GYRACAL_TOOLS_PRESENTATION_RECOMMENDATION_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_RECOMMENDATION_OUTPUT_H

// The run's recommendation as the tool shows it: the summary's first line, the recommended 4×4,
// its JSON object and the exit status a script reads. Rendered from the engine's value only.

#include <nlohmann/json.hpp>

#include <string>

#include "gyracal/recommendation.h"

namespace gyracal::cli {

// "usable: the least-squares matrix meets the limits, U (k=2) ...; calibration result 3
// TROVA_CALIB_FAILED", one line: the verdict first, the calibration's result code beside it.
std::string RecommendationHeadline(const Recommendation& recommendation, int resultCode);

// The recommended matrix with its name, frames, reason and uncertainty, several lines; with `forms`
// also as a quaternion, Euler angles, axis and angle, and its inverse.
std::string FormatRecommendation(const Recommendation& recommendation, bool forms = false);

nlohmann::json RecommendationJson(const Recommendation& recommendation);
nlohmann::json GradeJson(const std::vector<GradeCheck>& grade);

// 0 usable (8 when usable but the exported function's caller got no translation); 9 the result
// code accepts a matrix that may not be used; else the result code's status (3, 5, 6, 7).
int ExitStatusForRun(const Recommendation& recommendation, int resultCode, bool translationLimited);

}  // namespace gyracal::cli

#endif
