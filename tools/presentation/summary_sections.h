#ifndef GYRACAL_TOOLS_PRESENTATION_SUMMARY_SECTIONS_H
#define GYRACAL_TOOLS_PRESENTATION_SUMMARY_SECTIONS_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "presentation/matrix_text.h"

namespace gyracal::cli {

// Pieces both calibrations' summaries share, so a result code or a warning reads the same in each.

// "result CODE NAME: meaning", one line.
std::string ResultLine(int resultCode);
// The warnings (when there are any) and the files written, the summary's last sections.
std::string WarningsAndFilesText(const std::vector<std::string>& warnings, const std::vector<std::string>& files);

// result_code, result_name, result_meaning and accepted, set on `summary`.
void AddResultJson(int resultCode, nlohmann::json& summary);
// Axis, angle in radians and in degrees.
nlohmann::json RotationJson(const AxisAngle& rotation);
// The translation column of a transform.
nlohmann::json TranslationJson(const Matrix4& transform);

}  // namespace gyracal::cli

#endif
