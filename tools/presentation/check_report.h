#ifndef GYRACAL_TOOLS_PRESENTATION_CHECK_REPORT_H
#define GYRACAL_TOOLS_PRESENTATION_CHECK_REPORT_H

// What `gyracal check` prints about an input file, from the library's own readers: the figures, where
// reading stops and the findings, one line each.

#include <string>
#include <vector>

#include "gyracal/readers.h"

namespace gyracal::cli {

// "line L, column C"; empty when the line is 0 (a finding about the file as a whole).
std::string DescribeWhere(long long line, long long column);

std::string FormatMeasurementFile(const MeasurementFile& file);
std::string FormatScanFile(const ScanFile& file);
std::string FormatPlaneFile(const PlaneFile& file);

// The problems of a scan or a plane file, one sentence each, as the report lists them.
std::vector<std::string> ScanFileProblems(const ScanFile& file);
std::vector<std::string> PlaneFileProblems(const PlaneFile& file);

}  // namespace gyracal::cli

#endif
