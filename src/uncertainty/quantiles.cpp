/*
 * Evaluates the chi-squared, Fisher and normal distribution functions and inverts the first two
 * numerically. Chi-squared values come from the incomplete gamma function, Fisher values from the
 * incomplete beta function. Each quantile hands its own distribution function to one shared
 * bisection, and no state is kept between calls.
 */
#include "uncertainty/quantiles.h"

#include <cmath>
#include <limits>

#include "core/incomplete_beta.h"

namespace gyracal::uncertainty {

namespace {

constexpr int kMaxTerms = 500;
constexpr double kEpsilon = 1e-16;
constexpr double kTiny = 1e-300;
constexpr int kBisections = 200;

// The regularised lower incomplete gamma function P(a, x): its series below a + 1, else one minus
// the continued fraction of the upper one (modified Lentz).
double RegularizedGamma(double a, double x) {
    if (!(x > 0.0)) return 0.0;
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0) {
        double term = 1.0 / a;
        double sum = term;
        for (int n = 1; n < kMaxTerms; ++n) {
            term *= x / (a + n);
            sum += term;
            // Here x < a + 1, so each factor x / (a + n) is below 1 and the terms shrink.
            if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
        }
        return sum * std::exp(logPrefix);
    }
    // This branch has x >= a + 1, so b starts at 2 or more and 1 / b is finite.
    double b = x + 1.0 - a;
    double c = 1.0 / kTiny;
    double d = 1.0 / b;
    double h = d;
    for (int n = 1; n < kMaxTerms; ++n) {
        const double an = -n * (n - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < kEpsilon) break;
    }
    return 1.0 - std::exp(logPrefix) * h;
}

// The x in [0, ∞) where an increasing distribution function reaches `probability`.
template <typename Cdf>
double Invert(Cdf cdf, double probability) {
    // Written negated so that NaN is rejected along with 0 and 1.
    if (!(probability > 0.0 && probability < 1.0)) return std::numeric_limits<double>::quiet_NaN();
    double low = 0.0;
    // Doubled until it brackets the answer: for chi-squared with 1 degree of freedom at 0.95 it
    // goes 1, 2, 4, and bisection closes on about 3.84.
    double high = 1.0;
    while (cdf(high) < probability && high < 1e300) high *= 2.0;
    for (int i = 0; i < kBisections && high - low > 1e-15 * high; ++i) {
        const double middle = 0.5 * (low + high);
        (cdf(middle) < probability ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

}  // namespace

double ChiSquaredCdf(double x, double dof) { return RegularizedGamma(0.5 * dof, 0.5 * x); }

double ChiSquaredQuantile(double probability, double dof) {
    return Invert([dof](double x) { return ChiSquaredCdf(x, dof); }, probability);
}

double FisherCdf(double x, double d1, double d2) {
    if (!(x > 0.0)) return 0.0;
    // With d2 infinite the beta argument below would collapse to 0; in that limit d1·x is
    // chi-squared with d1 degrees of freedom.
    if (std::isinf(d2)) return ChiSquaredCdf(d1 * x, d1);
    return RegularizedBeta(0.5 * d1, 0.5 * d2, d1 * x / (d1 * x + d2));
}

double FisherQuantile(double probability, double d1, double d2) {
    return Invert([d1, d2](double x) { return FisherCdf(x, d1, d2); }, probability);
}

// erfc keeps small lower-tail values that 1 + erf would lose to cancellation.
double NormalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

}  // namespace gyracal::uncertainty
