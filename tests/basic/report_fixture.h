#ifndef GYRACAL_TESTS_REPORTS_REPORT_FIXTURE_H
#define GYRACAL_TESTS_REPORTS_REPORT_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "basic/GyraCalibration.h"

namespace gyracal::testing {

constexpr double kSmrRadius = 19.05;

// A calibration object with no samples (its input file does not exist) and the identity as current
// matrix, ready to be filled by hand. Construct it inside a ScratchDirectory.
std::unique_ptr<GyraCalibration> MakeEmptyCalibration();

void SetInputPath(GyraCalibration& calibration, const std::string& path);

// Three samples; the middle one is not valid. Without end points the end-point arrays stay zero.
void FillThreeSamples(GyraCalibration& calibration, bool withEndPoints);

// The fields the basic report and the summary row read, with values whose text is easy to check.
void FillReportFields(GyraCalibration& calibration);

// The file with line ends as '\n', whatever the platform writes for a text line end.
std::string ReadText(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace gyracal::testing

#endif
