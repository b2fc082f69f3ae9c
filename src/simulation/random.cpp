#include "simulation/random.h"

#include <cmath>

#include "core/math_constants.h"

namespace gyracal::simulation {

double Random::Normal() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    // Unit() can be 0, whose logarithm is not finite: draw again (once in 2⁵³ draws).
    double u = 0.0;
    while (u <= 0.0) u = Unit();
    const double v = Unit();
    const double radius = std::sqrt(-2.0 * std::log(u));
    spare_ = radius * std::sin(2.0 * kPi * v);
    hasSpare_ = true;
    return radius * std::cos(2.0 * kPi * v);
}

}  // namespace gyracal::simulation
