#ifndef GYRACAL_TOOLS_PLOTS_BASIC_PLOTS_H
#define GYRACAL_TOOLS_PLOTS_BASIC_PLOTS_H

#include "commands/basic_run.h"
#include "plots/gnuplot.h"

namespace gyracal::cli {

// For a graded basic run: each sample's start/end point-to-plane distance as read and after the
// rotation (what the distance filter judged, with its band), after calibration against the
// 19.05 mm line, and a histogram of the calibrated deviations. Files go to the output folder.
PlotFiles WriteBasicPlots(const BasicRunOutcome& run);

}  // namespace gyracal::cli

#endif
