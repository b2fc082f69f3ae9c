#ifndef GYRACAL_TOOLS_PRESENTATION_REFINEMENT_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_REFINEMENT_OUTPUT_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "commands/basic_run.h"
#include "commands/multi_run.h"
#include "plots/gnuplot.h"
#include "presentation/matrix_text.h"

namespace gyracal::cli {

// What `--refine` adds to a basic or multi-file run: the library's least-squares refinement of the
// same data from the calibrated matrix, its report file and (with --plot) a picture of the residuals
// of both matrices.
struct RefinementAddition {
    bool ran = false;                  // the refinement was called (false: `error` says why not)
    bool refined = false;              // it returned figures
    std::string error;
    std::string kind;                  // "basic" or "multi"
    Matrix4 calibrated{};               // what the calibration gave (the refinement's start)
    Matrix4 refinedMatrix{};
    int status = 0;
    std::string message;
    std::string verdict;
    std::string termination;
    int samples = 0, residualCount = 0, clusters = 0, downweighted = 0, iterations = 0, passes = 0;
    bool converged = false;
    double calibratedRmsMm = 0.0, refinedRmsMm = 0.0, robustSigmaMm = 0.0, lossThresholdMm = 0.0;
    double directionWeightMm = 0.0;
    double rotationStdDeg = 0.0, rotationExpandedDeg = 0.0, formalRotationStdDeg = 0.0;
    double translationStdMm = 0.0, translationExpandedMm = 0.0, formalTranslationStdMm = 0.0;
    double rotationAxesStdDeg[3] = {0.0, 0.0, 0.0};
    double translationAxesStdMm[3] = {0.0, 0.0, 0.0};
    double conditionNumber = 0.0;
    double differenceAngleDeg = 0.0, differenceDistanceMm = 0.0;
    bool withinUncertainty = false;
    std::vector<double> calibratedResiduals, refinedResiduals;
    std::vector<int> residualGroups;
    std::string reportPath;
    std::string logPath;
    PlotFiles plots;
    std::vector<std::string> filesWritten;
};

// Refines a finished run in its output folder, writes the refinement report there and, when asked,
// the residual pictures. Never throws; a run without a matrix, or a build without the refinement,
// gives `error`.
RefinementAddition RefineBasicRun(const BasicRunOutcome& run, bool plot);
RefinementAddition RefineMultiRun(const MultiRunOutcome& run, bool plot);

// The calibrated and the refined result side by side, for the end of the summary.
std::string FormatRefinement(const RefinementAddition& refinement);
nlohmann::json RefinementJson(const RefinementAddition& refinement);

}  // namespace gyracal::cli

#endif
