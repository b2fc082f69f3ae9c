#ifndef GYRACAL_TOOLS_PRESENTATION_REFINEMENT_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_REFINEMENT_OUTPUT_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "commands/basic_run.h"
#include "commands/multi_run.h"
#include "gyracal/refinement.h"
#include "plots/gnuplot.h"

namespace gyracal::cli {

// What `--refine` adds to a basic or multi-file run: the run's least-squares refinement of its own
// data from the calibrated matrix, its report file and (with --plot) a picture of the residuals of
// both matrices.
struct RefinementAddition {
    bool ran = false;          // the refinement worked on the run's data (false: `error` says why not)
    bool refined = false;      // it gave figures
    std::string error;
    std::string kind;          // "basic" or "multi"
    Refinement result;         // the run's refinement; its start_matrix is the calibrated matrix
    std::string reportPath;
    std::string logPath;
    PlotFiles plots;
    std::vector<std::string> filesWritten;
};

// The refinement a run made (asked for with its request's `refine`), with its report and log written
// into the run's output folder and, when asked, the residual pictures. A run without a matrix, or a
// build without the refinement, gives `error`.
RefinementAddition RefinementOf(const BasicRunOutcome& run, bool plot);
RefinementAddition RefinementOf(const MultiRunOutcome& run, bool plot);

// For a refinement whose uncertainty rests on few groups (basic: planes, multi-file: files): a
// warning for the run's warnings, where it is seen before the figures it qualifies.
std::optional<std::string> FewGroupsWarning(const RefinementAddition& refinement);

// The calibrated and the refined result side by side, for the end of the summary.
std::string FormatRefinement(const RefinementAddition& refinement);
nlohmann::json RefinementJson(const RefinementAddition& refinement);

}  // namespace gyracal::cli

#endif
