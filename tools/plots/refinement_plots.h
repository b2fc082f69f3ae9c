#ifndef GYRACAL_TOOLS_PLOTS_REFINEMENT_PLOTS_H
#define GYRACAL_TOOLS_PLOTS_REFINEMENT_PLOTS_H

#include <string>
#include <vector>

#include "plots/gnuplot.h"

namespace gyracal::cli {

// The residuals of the calibrated and the refined matrix, one per residual of a `kind` ("basic" or
// "multi") refinement, over their index (a robust y range, what lies beyond it drawn at its edge,
// a large run's residuals reduced to their extremes) with the ±`limit` lines (mm; NaN: none), and
// as histograms over the same range.
PlotFiles WriteRefinementPlots(const std::string& folder, const std::string& kind,
                               const std::vector<double>& calibratedResiduals,
                               const std::vector<double>& refinedResiduals, double limit);

}  // namespace gyracal::cli

#endif
