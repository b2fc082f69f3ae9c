#ifndef GYRACAL_TOOLS_PLOTS_MULTI_PLOTS_H
#define GYRACAL_TOOLS_PLOTS_MULTI_PLOTS_H

#include "commands/multi_run.h"
#include "plots/gnuplot.h"

namespace gyracal::cli {

// For a multi-file run: the run's distance residual of every grid sample per file under the starting
// and the refined matrix (absent where the run made no such evaluation, as after a rejection by the
// tolerance), and each file's spread against the tolerance.
PlotFiles WriteMultiPlots(const MultiRunOutcome& run);

}  // namespace gyracal::cli

#endif
