#include "presentation/json_output.h"

#include <cmath>
#include <iostream>

namespace gyracal::cli {

nlohmann::json JsonNumber(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

nlohmann::json JsonMatrix(const Matrix4& matrix) {
    nlohmann::json values = nlohmann::json::array();
    for (double v : matrix) values.push_back(JsonNumber(v));
    return values;
}

nlohmann::json JsonMatrix(const std::optional<Matrix4>& matrix) {
    if (!matrix) return nullptr;
    return JsonMatrix(*matrix);
}

nlohmann::json JsonVector(const std::array<double, 3>& v) {
    return nlohmann::json::array({JsonNumber(v[0]), JsonNumber(v[1]), JsonNumber(v[2])});
}

void PrintJson(const nlohmann::json& object) {
    // A folder or a token in a file need not be valid UTF-8: such bytes become U+FFFD rather than
    // cost the user the JSON of a run that completed.
    std::cout << object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    std::cout.flush();
}

}  // namespace gyracal::cli
