#ifndef GYRACAL_UNCERTAINTY_SYMMETRIC_EIGEN_H
#define GYRACAL_UNCERTAINTY_SYMMETRIC_EIGEN_H

// Eigen-decomposition of the small symmetric matrices (at most 6 × 6) the uncertainty tools work
// with. Done here by cyclic Jacobi rotations rather than through the matrix library, whose
// process-wide state would make every call take the engine's lock.

#include <vector>

namespace gyracal::uncertainty {

struct SymmetricEigen {
    int size = 0;
    std::vector<double> values;   // ascending
    std::vector<double> vectors;  // column k (row-major size × size: element (r, k) at r·size + k) for values[k]
};

// The decomposition of the symmetric size × size matrix `m` (row-major; only its symmetric part
// counts). Values that are not finite give not-a-number eigenvalues.
SymmetricEigen Decompose(const std::vector<double>& m, int size);

// V·diag(f(λ))·Vᵀ with f(λ) = 1/λ for λ above `floor` × the largest |λ|, else 0: the inverse on the
// directions the matrix fixes. `rank` (when given) counts them.
std::vector<double> PseudoInverse(const SymmetricEigen& eigen, double floor, int* rank = nullptr);

}  // namespace gyracal::uncertainty

#endif
