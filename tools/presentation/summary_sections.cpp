/*
 * Builds the text lines and JSON fields for result codes, warnings, written files and geometry.
 * Each function works from its arguments alone: AddResultJson writes into the caller's object, and
 * the others return a new value.
 */
#include "presentation/summary_sections.h"

#include <fmt/format.h>

#include "presentation/cli_constants.h"
#include "presentation/json_output.h"
#include "presentation/result_codes.h"

namespace gyracal::cli {

std::string ResultLine(int resultCode) {
    return fmt::format("result {} {}: {}\n", resultCode, ResultCodeName(resultCode), ResultCodeMeaning(resultCode));
}

std::string WarningsAndFilesText(const std::vector<std::string>& warnings, const std::vector<std::string>& files) {
    std::string out;
    if (!warnings.empty()) {
        out += "\nwarnings:\n";
        for (const auto& warning : warnings) out += "  - " + warning + "\n";
    }
    // Unlike the warnings' heading, this one is printed even when `files` is empty.
    out += "\nfiles written:\n";
    for (const auto& file : files) out += "  " + file + "\n";
    return out;
}

void AddResultJson(int resultCode, nlohmann::json& summary) {
    summary["result_code"] = resultCode;
    summary["result_name"] = ResultCodeName(resultCode);
    summary["result_meaning"] = ResultCodeMeaning(resultCode);
    summary["accepted"] = IsAcceptedResult(resultCode);
}

nlohmann::json RotationJson(const AxisAngle& rotation) {
    return {{"axis", JsonVector(rotation.axis)},
            {"angle_rad", JsonNumber(rotation.angleRad)},
            {"angle_deg", JsonNumber(rotation.angleRad * kDegreesPerRadian)}};
}

nlohmann::json TranslationJson(const Matrix4& transform) {
    // The matrix is stored row by row, so the last column of its first three rows sits at 3, 7 and
    // 11.
    return JsonVector({transform[3], transform[7], transform[11]});
}

}  // namespace gyracal::cli
