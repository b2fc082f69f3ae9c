#ifndef GYRACAL_TOOLS_PRESENTATION_BASIC_GRADE_H
#define GYRACAL_TOOLS_PRESENTATION_BASIC_GRADE_H

#include <vector>

#include "commands/basic_report_reader.h"
#include "commands/basic_run.h"

namespace gyracal::cli {

// Repeats the comparisons of the basic grading on the report's figures and says, for each test,
// what was compared with what. The library's result code stays the verdict; report values carry
// ten significant digits, so a comparison that is equal to the last digit may read either way.
std::vector<GradeCheck> ExplainBasicGrade(const BasicReportFigures& figures, bool hasEndPoints);

}  // namespace gyracal::cli

#endif
