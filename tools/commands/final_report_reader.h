#ifndef GYRACAL_TOOLS_COMMANDS_FINAL_REPORT_READER_H
#define GYRACAL_TOOLS_COMMANDS_FINAL_REPORT_READER_H

#include <optional>
#include <string>

#include "presentation/matrix_text.h"

namespace gyracal::cli {

// One evaluation of a transform over a set of samples, as the final report lists it.
struct EvaluationFigures {
    double meanDistanceMm = 0.0;
    double meanAngleDeg = 0.0;
    double distanceStdMm = 0.0;
};

struct FinalReportFigures {
    EvaluationFigures startAll;     // starting matrix, every sample of the grid
    EvaluationFigures startKept;    // starting matrix, samples that survived the outlier rejection
    EvaluationFigures refinedAll;
    EvaluationFigures refinedKept;
    Matrix4 refinedTransform{};
    AxisAngle rotation;
};

std::optional<FinalReportFigures> ReadFinalReport(const std::string& path, std::string* error);

}  // namespace gyracal::cli

#endif
