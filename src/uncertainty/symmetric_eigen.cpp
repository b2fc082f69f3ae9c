/*
 * Diagonalises a small symmetric matrix by repeated plane rotations and builds a thresholded
 * inverse from the result. Decompose comes first; PseudoInverse relies on its layout, with
 * eigenvectors in columns matched to the eigenvalues. Neither function keeps state between calls.
 */
#include "uncertainty/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace gyracal::uncertainty {

namespace {

// Sweeps of Jacobi rotations; 6 × 6 matrices converge in well under ten.
constexpr int kMaxSweeps = 60;

}  // namespace

SymmetricEigen Decompose(const std::vector<double>& m, int size) {
    SymmetricEigen eigen;
    eigen.size = size;
    const auto n = static_cast<std::size_t>(size);
    std::vector<double> a(n * n, 0.0), v(n * n, 0.0);
    bool finite = m.size() >= n * n;
    for (std::size_t r = 0; r < n && finite; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            // Averaging with the transpose removes small asymmetries from rounding, since the
            // rotations below assume a symmetric matrix.
            a[r * n + c] = 0.5 * (m[r * n + c] + m[c * n + r]);
            finite = finite && std::isfinite(a[r * n + c]);
        }
        v[r * n + r] = 1.0;
    }
    if (!finite) {
        eigen.values.assign(n, std::numeric_limits<double>::quiet_NaN());
        eigen.vectors = v;
        return eigen;
    }
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        double off = 0.0, diagonal = 0.0;
        for (std::size_t r = 0; r < n; ++r) {
            diagonal += a[r * n + r] * a[r * n + r];
            for (std::size_t c = r + 1; c < n; ++c) off += a[r * n + c] * a[r * n + c];
        }
        // Both sums are of squares, so 1e-30 means off-diagonal entries about 1e-15 times the
        // diagonal ones, near double precision.
        if (off <= 1e-30 * diagonal || off == 0.0) break;
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                if (apq == 0.0) continue;
                const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
                // The smaller of the two possible tangents is chosen, which keeps the turn within
                // 45° and helps convergence. For [[2, 1], [1, 2]], theta is 0 and t is 1, and the
                // diagonal becomes 1 and 3.
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = v[k * n + p], vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - s * vkq;
                    v[k * n + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted instead of values, so that each eigenvector column can follow its
    // eigenvalue.
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return a[x * n + x] < a[y * n + y]; });
    eigen.values.resize(n);
    eigen.vectors.assign(n * n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        eigen.values[k] = a[order[k] * n + order[k]];
        for (std::size_t r = 0; r < n; ++r) eigen.vectors[r * n + k] = v[r * n + order[k]];
    }
    return eigen;
}

std::vector<double> PseudoInverse(const SymmetricEigen& eigen, double floor, int* rank) {
    const auto n = static_cast<std::size_t>(eigen.size);
    std::vector<double> inverse(n * n, 0.0);
    double largest = 0.0;
    for (double value : eigen.values) largest = std::max(largest, std::fabs(value));
    int kept = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double value = eigen.values[k];
        // Negated comparisons also reject NaN. Negative eigenvalues are dropped too, and a zero
        // matrix gives a zero inverse with rank 0. With a floor of 1e-10, eigenvalues 0, 1 and 4
        // give rank 2 and the factors 1 and 0.25.
        if (!(value > floor * largest) || !(largest > 0.0)) continue;
        ++kept;
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t c = 0; c < n; ++c) {
                inverse[r * n + c] += eigen.vectors[r * n + k] * eigen.vectors[c * n + k] / value;
            }
        }
    }
    if (rank != nullptr) *rank = kept;
    return inverse;
}

}  // namespace gyracal::uncertainty
