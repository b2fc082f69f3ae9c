#include "lsq/student_t.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/incomplete_beta.h"

namespace gyracal::refinement {

namespace {

constexpr int kBisectionSteps = 200;
// Beyond this many degrees of freedom the t and normal quantiles agree to better than 1e-7.
constexpr double kNormalDof = 1e7;
constexpr double kSmallestDof = 1e-3;

double NormalCdf(double t) { return 0.5 * std::erfc(-t / std::sqrt(2.0)); }

}  // namespace

double StudentCdf(double t, double dof) {
    if (std::isnan(t) || std::isnan(dof)) return std::numeric_limits<double>::quiet_NaN();
    if (dof >= kNormalDof) return NormalCdf(t);
    const double x = dof / (dof + t * t);
    const double tail = 0.5 * RegularizedBeta(0.5 * dof, 0.5, x);
    return t > 0.0 ? 1.0 - tail : tail;
}

double StudentCoverageFactor(double coverage, double dof) {
    if (!(coverage > 0.0 && coverage < 1.0) || std::isnan(dof)) return std::numeric_limits<double>::quiet_NaN();
    const double nu = std::max(dof, kSmallestDof);
    const double target = 0.5 * (1.0 + coverage);
    // Bracket, then bisect: the CDF is monotone and cheap, and the answer is needed once per refinement.
    double low = 0.0;
    double high = 1.0;
    while (StudentCdf(high, nu) < target && high < 1e300) high *= 2.0;
    for (int i = 0; i < kBisectionSteps && high - low > 1e-13 * high; ++i) {
        const double middle = 0.5 * (low + high);
        if (StudentCdf(middle, nu) < target) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return 0.5 * (low + high);
}

}  // namespace gyracal::refinement
