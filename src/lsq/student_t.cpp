#include "lsq/student_t.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gyracal::refinement {

namespace {

constexpr int kMaxFractionTerms = 300;
constexpr double kFractionEpsilon = 1e-15;
constexpr double kTiny = 1e-300;
constexpr int kBisectionSteps = 200;
// Beyond this many degrees of freedom the t and normal quantiles agree to better than 1e-7.
constexpr double kNormalDof = 1e7;
constexpr double kSmallestDof = 1e-3;

// The continued fraction of the regularised incomplete beta function (modified Lentz).
double BetaFraction(double a, double b, double x) {
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kMaxFractionTerms; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < kFractionEpsilon) break;
    }
    return h;
}

// I_x(a, b).
double RegularizedBeta(double a, double b, double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double logFront = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    // The fraction converges fast on the side of the mean; the other side by symmetry.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * BetaFraction(a, b, x) / a;
    return 1.0 - front * BetaFraction(b, a, 1.0 - x) / b;
}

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
