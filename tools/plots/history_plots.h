#ifndef GYRACAL_TOOLS_PLOTS_HISTORY_PLOTS_H
#define GYRACAL_TOOLS_PLOTS_HISTORY_PLOTS_H

#include <string>

#include "plots/gnuplot.h"
#include "presentation/history_output.h"

namespace gyracal::cli {

// history.svg: a control chart per parameter — each run's change from the reference with its own
// expanded uncertainty as an error bar, the reference's band around zero, flagged runs in red.
PlotFiles WriteHistoryPlots(const std::string& folder, const HistoryTable& table);

}  // namespace gyracal::cli

#endif
