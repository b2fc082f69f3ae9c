#ifndef GYRACAL_TOOLS_PLOTS_REFINEMENT_PLOTS_H
#define GYRACAL_TOOLS_PLOTS_REFINEMENT_PLOTS_H

#include <string>
#include <vector>

#include "plots/gnuplot.h"

namespace gyracal::cli {

// The residuals of the calibrated and the refined matrix, one per residual of a `kind` ("basic" or
// "multi") refinement, over their index and as histograms; `residualGroups` says which part of a
// sample (basic) or which file (multi) each belongs to.
PlotFiles WriteRefinementPlots(const std::string& folder, const std::string& kind,
                               const std::vector<double>& calibratedResiduals,
                               const std::vector<double>& refinedResiduals, const std::vector<int>& residualGroups);

}  // namespace gyracal::cli

#endif
