/*
 * Turns a claimed rate or spread into the limit a reduced study is held to, and picks its seeds.
 * The binomial limits add up probabilities from one end of the counts until the allowed tail is
 * used up; the spread limits map a normal quantile, found by bisection, to a ratio of standard
 * deviations.
 */
#include "lsq/study_bounds.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace gyracal::study {

int StudyWindow() {
    const char* text = std::getenv("GYRACAL_STUDY_WINDOW");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    // Trailing text as in 12x, or a number from 100000 up, also falls back to window 0.
    return *end == '\0' && w >= 0 && w < 100000 ? static_cast<int>(w) : 0;
}

int FirstSeedOf(int first, int seeds) { return first + StudyWindow() * seeds; }

namespace {

double BinomialProbability(int n, int k, double p) {
    // At p = 0 or 1 the logarithms below could give 0 times infinity, so the certain outcomes are
    // answered directly.
    if (p <= 0.0) return k == 0 ? 1.0 : 0.0;
    if (p >= 1.0) return k == n ? 1.0 : 0.0;
    const double logChoose = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
    return std::exp(logChoose + k * std::log(p) + (n - k) * std::log1p(-p));
}

}  // namespace

int BinomialLeast(int n, double p, double alpha) {
    double below = 0.0;  // P(X < c)
    for (int c = 0; c <= n; ++c) {
        const double next = below + BinomialProbability(n, c, p);
        // With n = 2, p = 0.5 and alpha = 0.3, the sum is 0.25 at c = 0 and 0.75 at c = 1, so 1 is
        // returned.
        if (next > alpha) return c;
        below = next;
    }
    return n;
}

int BinomialMost(int n, double p, double alpha) {
    double above = 0.0;  // P(X > c)
    for (int c = n; c >= 0; --c) {
        const double next = above + BinomialProbability(n, c, p);
        if (next > alpha) return c;
        above = next;
    }
    return 0;
}

double NormalUpperQuantile(double alpha) {
    // Bisection on the upper tail ½ erfc(z/√2): slow, exact enough, and without tables.
    double low = -10.0, high = 10.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (0.5 * std::erfc(mid / std::sqrt(2.0)) > alpha ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

namespace {

double SigmaRatio(int n, double z) {
    // n must be at least 2, as nu = 0 would divide by zero.
    const double nu = n - 1.0;
    const double a = 2.0 / (9.0 * nu);
    const double cube = 1.0 - a + z * std::sqrt(a);
    return std::sqrt(cube * cube * cube);
}

}  // namespace

double SigmaRatioLow(int n, double alpha) { return SigmaRatio(n, -NormalUpperQuantile(alpha)); }
double SigmaRatioHigh(int n, double alpha) { return SigmaRatio(n, NormalUpperQuantile(alpha)); }

}  // namespace gyracal::study
