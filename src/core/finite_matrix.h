#ifndef GYRACAL_CORE_FINITE_MATRIX_H
#define GYRACAL_CORE_FINITE_MATRIX_H

#include <algorithm>
#include <cmath>

#include "gyracal/run_common.h"

namespace gyracal {

// True when all 16 elements of a row-major 4×4 are finite numbers.
inline bool FiniteMatrix(const double* matrix) {
    return std::all_of(matrix, matrix + 16, [](double value) { return std::isfinite(value); });
}
inline bool FiniteMatrix(const Matrix4& matrix) { return FiniteMatrix(matrix.data()); }

}  // namespace gyracal

#endif
