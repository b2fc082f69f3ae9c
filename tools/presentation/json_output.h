#ifndef GYRACAL_TOOLS_PRESENTATION_JSON_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_JSON_OUTPUT_H

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>

#include "presentation/matrix_text.h"

namespace gyracal::cli {

// Numbers as JSON numbers; NaN and infinity (which JSON cannot hold) as null.
nlohmann::json JsonNumber(double value);
nlohmann::json JsonMatrix(const Matrix4& matrix);   // 16 numbers, row-major
nlohmann::json JsonMatrix(const std::optional<Matrix4>& matrix);
nlohmann::json JsonVector(const std::array<double, 3>& v);

// One object, pretty-printed, on standard output.
void PrintJson(const nlohmann::json& object);

}  // namespace gyracal::cli

#endif
