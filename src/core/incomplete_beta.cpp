#include "core/incomplete_beta.h"

#include <cmath>
#include <math.h>

namespace gyracal {

namespace {

constexpr int kMaxFractionTerms = 300;
constexpr double kFractionEpsilon = 1e-15;
constexpr double kTiny = 1e-300;

// The continued fraction of the regularised incomplete beta function (modified Lentz).
double BetaFraction(double a, double b, double x) {
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    // A denominator near zero is replaced by a tiny number, so the reciprocal below stays finite.
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kMaxFractionTerms; ++m) {
        const double m2 = 2.0 * m;
        // Each pass applies two coefficients, first the even one and then the odd one; convergence
        // is judged after the second.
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

// std::lgamma stores the sign of the gamma function in the C library's global `signgam`, a write
// that races between threads comparing calibrations at once. The reentrant form gives the same
// value and keeps the sign local; the Windows C library has no reentrant form.
double LogGamma(double x) {
#if defined(_WIN32)
    return std::lgamma(x);
#else
    int sign = 0;
    return lgamma_r(x, &sign);
#endif
}

}  // namespace

double RegularizedBeta(double a, double b, double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double logFront = LogGamma(a + b) - LogGamma(a) - LogGamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    // The fraction converges fast on the side of the mean; the other side by symmetry.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * BetaFraction(a, b, x) / a;
    return 1.0 - front * BetaFraction(b, a, 1.0 - x) / b;
}

}  // namespace gyracal
