#include "simulation/random.h"

#include <algorithm>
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

double Random::Noise(double sd, double dof) {
    if (sd == 0.0) return 0.0;
    if (dof <= 0.0) return Gaussian(sd);
    const int nu = std::max(3, static_cast<int>(std::lround(dof)));
    const double z = Normal();
    double squares = 0.0;
    for (int k = 0; k < nu; ++k) {
        const double n = Normal();
        squares += n * n;
    }
    // t has the variance ν/(ν − 2): scaled back to one.
    return sd * z / std::sqrt(squares / nu) * std::sqrt((nu - 2.0) / nu);
}

}  // namespace gyracal::simulation
