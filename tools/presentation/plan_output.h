#ifndef GYRACAL_TOOLS_PRESENTATION_PLAN_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_PLAN_OUTPUT_H

#include <nlohmann/json.hpp>

#include <string>

#include "gyracal/plan.h"
#include "presentation/plan_file.h"

namespace gyracal::cli {

// The prediction for a person: the uncertainties per axis, the covariance, the worst point of the
// working volume, the weakest direction, the next best plane and what makes the plan weak.
std::string FormatPrediction(const PlanRequest& request, const Prediction& prediction);
nlohmann::json PredictionJson(const PlanRequest& request, const Prediction& prediction);

}  // namespace gyracal::cli

#endif
