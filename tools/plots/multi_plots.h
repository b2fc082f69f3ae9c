#ifndef GYRACAL_TOOLS_PLOTS_MULTI_PLOTS_H
#define GYRACAL_TOOLS_PLOTS_MULTI_PLOTS_H

#include "commands/multi_run.h"
#include "plots/gnuplot.h"

namespace gyracal::cli {

// For a multi-file run: the distance residual of every grid sample per file under the starting and
// the refined matrix, and each file's spread against the tolerance. The residuals are the tool's own
// recomputation (its plane fit is a total least-squares fit), close to the library's own.
PlotFiles WriteMultiPlots(const MultiRunOutcome& run);

}  // namespace gyracal::cli

#endif
