#ifndef GYRACAL_TOOLS_PLOTS_PLAN_PLOTS_H
#define GYRACAL_TOOLS_PLOTS_PLAN_PLOTS_H

#include <string>

#include "gyracal/plan.h"
#include "plots/gnuplot.h"

namespace gyracal::cli {

// plan.svg: the predicted standard and expanded uncertainty of each parameter, and the worst-case
// displacement with each candidate plane added (the current plan's as a line).
PlotFiles WritePlanPlots(const std::string& folder, const Prediction& prediction);

}  // namespace gyracal::cli

#endif
