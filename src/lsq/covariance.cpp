#include "lsq/covariance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <newmat/newmat.h>
#include <newmat/newmatap.h>

#include "lsq/refinement_constants.h"

namespace gyracal::refinement {

namespace {

using NEWMAT::DiagonalMatrix;
using NEWMAT::Matrix;
using NEWMAT::SymmetricMatrix;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kTranslationCount = 3;

Matrix Zero(int rows, int columns) {
    Matrix M(rows, columns);
    M = 0.0;
    return M;
}

Matrix FromRowMajor(const double* values, int p) {
    Matrix M(p, p);
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) M(r + 1, c + 1) = values[r * p + c];
    }
    return M;
}

std::vector<double> RowMajor(const Matrix& M) {
    std::vector<double> values(static_cast<std::size_t>(M.Nrows() * M.Ncols()));
    for (int r = 1; r <= M.Nrows(); ++r) {
        for (int c = 1; c <= M.Ncols(); ++c) values[static_cast<std::size_t>((r - 1) * M.Ncols() + c - 1)] = M(r, c);
    }
    return values;
}

// M += a·bᵀ for p-vectors.
void AddOuter(Matrix& M, const double* a, const double* b, int p) {
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) M(r + 1, c + 1) += a[r] * b[c];
    }
}

// aᵀ·M·b.
double Bilinear(const double* a, const Matrix& M, const double* b, int p) {
    double sum = 0.0;
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) sum += a[r] * M(r + 1, c + 1) * b[c];
    }
    return sum;
}

double TraceOfProduct(const Matrix& A, const Matrix& B) {
    double sum = 0.0;
    for (int r = 1; r <= A.Nrows(); ++r) {
        for (int c = 1; c <= A.Ncols(); ++c) sum += A(r, c) * B(c, r);
    }
    return sum;
}

// The eigenvalues and eigenvectors of a symmetric matrix, from which its functions are formed.
struct SymmetricEigen {
    DiagonalMatrix values;
    Matrix vectors;

    explicit SymmetricEigen(const Matrix& S) {
        const int p = S.Nrows();
        SymmetricMatrix symmetric(p);
        for (int r = 1; r <= p; ++r) {
            for (int c = 1; c <= r; ++c) symmetric(r, c) = 0.5 * (S(r, c) + S(c, r));
        }
        NEWMAT::EigenValues(symmetric, values, vectors);
    }

    // V·diag(f(λ))·Vᵀ.
    template <typename F>
    Matrix Function(F f) const {
        DiagonalMatrix mapped(values.Nrows());
        for (int k = 1; k <= values.Nrows(); ++k) mapped(k) = f(values(k));
        return vectors * mapped * vectors.t();
    }
};

template <typename F>
Matrix SymmetricFunction(const Matrix& S, F f) {
    return SymmetricEigen(S).Function(f);
}

// The inverse of a symmetric positive semi-definite matrix through its singular values; false
// when it is singular to working precision.
bool InvertSymmetric(const Matrix& A, Matrix& inverse) {
    DiagonalMatrix D;
    Matrix U, V;
    NEWMAT::SVD(A, D, U, V);
    const int p = A.Nrows();
    double largest = 0.0;
    for (int k = 1; k <= p; ++k) largest = std::max(largest, D(k));
    DiagonalMatrix Dinv(p);
    for (int k = 1; k <= p; ++k) {
        if (!(D(k) > kSingularShare * largest)) return false;
        Dinv(k) = 1.0 / D(k);
    }
    inverse = V * Dinv * U.t();
    return true;
}

// Condition number of the Jacobian as the loss weighs it, with every column scaled to unit length
// so that the units of the parameters (rad, mm) do not count.
double ScaledConditionNumber(const Linearization& lin, double lossThreshold) {
    const int m = lin.residualCount;
    const int p = lin.parameterCount;
    Matrix J(m, p);
    for (int i = 0; i < m; ++i) {
        const double r = std::fabs(lin.residuals[static_cast<std::size_t>(i)]);
        const bool rejected = !lin.rejected.empty() && lin.rejected[static_cast<std::size_t>(i)] != 0;
        const double weight = rejected ? 0.0 : r > lossThreshold ? std::sqrt(lossThreshold / r) : 1.0;
        for (int k = 0; k < p; ++k) J(i + 1, k + 1) = weight * lin.jacobian[static_cast<std::size_t>(i * p + k)];
    }
    for (int k = 1; k <= p; ++k) {
        const double length = std::sqrt(J.Column(k).SumSquare());
        if (length > 0.0) J.Column(k) *= 1.0 / length;
    }
    DiagonalMatrix D;
    NEWMAT::SVD(J, D);
    double largest = 0.0;
    double smallest = kInfinity;
    for (int k = 1; k <= p; ++k) {
        largest = std::max(largest, D(k));
        smallest = std::min(smallest, D(k));
    }
    return smallest > 0.0 ? largest / smallest : kInfinity;
}

// The parameters of the two summaries.
std::vector<int> RotationSet(int rotationCount) {
    std::vector<int> set;
    for (int k = 0; k < rotationCount; ++k) set.push_back(k);
    return set;
}

std::vector<int> TranslationSet(int p) {
    std::vector<int> set;
    for (int k = p - kTranslationCount; k < p; ++k) set.push_back(k);
    return set;
}

double SummaryVariance(const std::vector<double>& covariance, int p, const std::vector<int>& set) {
    double sum = 0.0;
    for (int k : set) sum += covariance[static_cast<std::size_t>(k * p + k)];
    return sum;
}

// --- clusters: CR2 and its Bell–McCaffrey degrees of freedom -------------------------------------

// What the bias-reduced sandwich keeps of one cluster: its adjusted score s̃ = Xᵀ(I − H)^(-1/2)ψ̂
// (inlier rows; the capped rows' ψ added as they are) and Xᵀ(I − H)^(-1/2)X, Xᵀ(I − H)^(-1)X, the
// matrices its degrees of freedom need (X: the cluster's rows within the loss threshold, H their
// block of the hat matrix X·A⁻¹·Xᵀ). Through the push-through identity all are p × p:
// Xᵀf(X·A⁻¹·Xᵀ) = A^(1/2)·f(M)·A^(-1/2)·Xᵀ with M = A^(-1/2)·XᵀX·A^(-1/2).
struct ClusterTerms {
    std::vector<double> scores;       // K × p
    std::vector<double> halfAdjusted; // K × p × p
    std::vector<double> fullAdjusted; // K × p × p
    std::vector<double> transforms;   // K × p × p: T with s̃ = T·z, z the cluster's inlier score
};

// C = A·B for p × p row-major arrays.
void Multiply(const double* A, const double* B, double* C, int p) {
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
            double sum = 0.0;
            for (int k = 0; k < p; ++k) sum += A[r * p + k] * B[k * p + c];
            C[r * p + c] = sum;
        }
    }
}

ClusterTerms AdjustClusters(const Linearization& lin, double lossThreshold, const Matrix& rootA,
                            const Matrix& inverseRootA) {
    const int p = lin.parameterCount;
    const int K = lin.clusterCount;
    const auto pp = static_cast<std::size_t>(p * p);
    std::vector<double> gram(static_cast<std::size_t>(K) * pp, 0.0);
    std::vector<double> inlierScore(static_cast<std::size_t>(K * p), 0.0);
    ClusterTerms terms;
    terms.scores.assign(static_cast<std::size_t>(K * p), 0.0);
    terms.halfAdjusted.assign(static_cast<std::size_t>(K) * pp, 0.0);
    terms.fullAdjusted.assign(static_cast<std::size_t>(K) * pp, 0.0);
    terms.transforms.assign(static_cast<std::size_t>(K) * pp, 0.0);
    std::vector<bool> hasInlier(static_cast<std::size_t>(K), false);
    for (int i = 0; i < lin.residualCount; ++i) {
        const int k = lin.clusters[static_cast<std::size_t>(i)];
        const Influence influence = InfluenceOf(lin, i, lossThreshold);
        const double r = influence.psi;
        const double* row = &lin.jacobian[static_cast<std::size_t>(i * p)];
        if (!influence.answers) {
            double* score = &terms.scores[static_cast<std::size_t>(k * p)];
            for (int a = 0; a < p; ++a) score[a] += r * row[a];
            continue;
        }
        hasInlier[static_cast<std::size_t>(k)] = true;
        double* g = &gram[static_cast<std::size_t>(k) * pp];
        double* z = &inlierScore[static_cast<std::size_t>(k * p)];
        for (int a = 0; a < p; ++a) {
            z[a] += r * row[a];
            for (int b = 0; b < p; ++b) g[a * p + b] += row[a] * row[b];
        }
    }
    const std::vector<double> root = RowMajor(rootA);
    const std::vector<double> inverseRoot = RowMajor(inverseRootA);
    std::vector<double> temporary(pp), M(pp), W(pp), Sz(static_cast<std::size_t>(p)), projected(static_cast<std::size_t>(p));
    Matrix Mmatrix(p, p);
    for (int k = 0; k < K; ++k) {
        if (!hasInlier[static_cast<std::size_t>(k)]) continue;
        // M = A^(-1/2)·XᵀX·A^(-1/2) = V·diag(λ)·Vᵀ, and with W = A^(1/2)·V:
        //   s̃ = W·diag(f)·Vᵀ·A^(-1/2)·z,  P1 = W·diag(f·λ)·Wᵀ,  P2 = W·diag(f²·λ)·Wᵀ,  f = (1 − λ)^(-1/2).
        Multiply(inverseRoot.data(), &gram[static_cast<std::size_t>(k) * pp], temporary.data(), p);
        Multiply(temporary.data(), inverseRoot.data(), M.data(), p);
        for (int r = 0; r < p; ++r) {
            for (int c = 0; c < p; ++c) Mmatrix(r + 1, c + 1) = M[static_cast<std::size_t>(r * p + c)];
        }
        const SymmetricEigen eigen(Mmatrix);
        std::vector<double> V = RowMajor(eigen.vectors);
        Multiply(root.data(), V.data(), W.data(), p);
        const double* z = &inlierScore[static_cast<std::size_t>(k * p)];
        for (int r = 0; r < p; ++r) {
            double sum = 0.0;
            for (int c = 0; c < p; ++c) sum += inverseRoot[static_cast<std::size_t>(r * p + c)] * z[c];
            Sz[static_cast<std::size_t>(r)] = sum;
        }
        double* score = &terms.scores[static_cast<std::size_t>(k * p)];
        double* P1 = &terms.halfAdjusted[static_cast<std::size_t>(k) * pp];
        double* P2 = &terms.fullAdjusted[static_cast<std::size_t>(k) * pp];
        for (int j = 0; j < p; ++j) {
            // A cluster's leverages lie in [0, 1); one that alone fixes a direction reaches 1.
            const double lambda = std::clamp(eigen.values(j + 1), 0.0, kLeverageCeiling);
            const double f = 1.0 / std::sqrt(1.0 - lambda);
            double along = 0.0;
            for (int r = 0; r < p; ++r) along += V[static_cast<std::size_t>(r * p + j)] * Sz[static_cast<std::size_t>(r)];
            projected[static_cast<std::size_t>(j)] = f * along;
            for (int r = 0; r < p; ++r) {
                const double wr = W[static_cast<std::size_t>(r * p + j)];
                for (int c = 0; c < p; ++c) {
                    const double product = wr * W[static_cast<std::size_t>(c * p + j)] * lambda;
                    P1[r * p + c] += f * product;
                    P2[r * p + c] += f * f * product;
                }
            }
        }
        for (int r = 0; r < p; ++r) {
            double sum = 0.0;
            for (int j = 0; j < p; ++j) sum += W[static_cast<std::size_t>(r * p + j)] * projected[static_cast<std::size_t>(j)];
            score[r] += sum;
        }
        // T = W·diag(f)·Vᵀ·A^(-1/2), kept for the budget, which splits z by source.
        double* T = &terms.transforms[static_cast<std::size_t>(k) * pp];
        for (int j = 0; j < p; ++j) {
            const double lambda = std::clamp(eigen.values(j + 1), 0.0, kLeverageCeiling);
            const double f = 1.0 / std::sqrt(1.0 - lambda);
            for (int c = 0; c < p; ++c) {
                double along = 0.0;
                for (int m = 0; m < p; ++m) {
                    along += V[static_cast<std::size_t>(m * p + j)] * inverseRoot[static_cast<std::size_t>(m * p + c)];
                }
                for (int r = 0; r < p; ++r) T[r * p + c] += W[static_cast<std::size_t>(r * p + j)] * f * along;
            }
        }
    }
    return terms;
}

// Bell–McCaffrey: the CR2 estimate of the summed variances of the parameters in `set` is, under
// independent errors of one variance, a quadratic form ψᵀ(Σₐ QₐQₐᵀ)ψ; its degrees of freedom are
// tr(ΣQₐQₐᵀ)²/tr((ΣQₐQₐᵀ)²) with (QₐᵀQ_b)_gh = δ_gh·e_ab,g − h_a,gᵀA⁻¹h_b,h, where
// e_ab,g = b_aᵀ·P2_g·b_b, h_a,g = P1_g·b_a and b_a the column a of A⁻¹.
double BellMcCaffreyDof(const ClusterTerms& terms, int K, const Matrix& Ainv, const std::vector<int>& set, int p) {
    const int n = static_cast<int>(set.size());
    if (n == 0 || K == 0) return kInfinity;
    const auto pp = static_cast<std::size_t>(p * p);
    const auto P = static_cast<std::size_t>(p);
    const std::vector<double> inverse = RowMajor(Ainv);
    std::vector<double> b(static_cast<std::size_t>(n) * P);
    for (int a = 0; a < n; ++a) {
        for (int k = 0; k < p; ++k) b[static_cast<std::size_t>(a) * P + static_cast<std::size_t>(k)] = Ainv(k + 1, set[static_cast<std::size_t>(a)] + 1);
    }
    const auto quadratic = [&](const double* x, const double* M, const double* y) {
        double sum = 0.0;
        for (std::size_t r = 0; r < P; ++r) {
            double row = 0.0;
            for (std::size_t c = 0; c < P; ++c) row += M[r * P + c] * y[c];
            sum += x[r] * row;
        }
        return sum;
    };
    std::vector<Matrix> hh(static_cast<std::size_t>(n), Zero(p, p));
    std::vector<double> e(static_cast<std::size_t>(n * n));
    std::vector<double> h(static_cast<std::size_t>(n) * P);
    std::vector<double> sumE(static_cast<std::size_t>(n * n), 0.0), sumE2(static_cast<std::size_t>(n * n), 0.0),
        cross(static_cast<std::size_t>(n * n), 0.0);
    for (int g = 0; g < K; ++g) {
        const double* P1 = &terms.halfAdjusted[static_cast<std::size_t>(g) * pp];
        const double* P2 = &terms.fullAdjusted[static_cast<std::size_t>(g) * pp];
        for (int a = 0; a < n; ++a) {
            const double* ba = &b[static_cast<std::size_t>(a) * P];
            double* ha = &h[static_cast<std::size_t>(a) * P];
            for (std::size_t r = 0; r < P; ++r) {
                double sum = 0.0;
                for (std::size_t c = 0; c < P; ++c) sum += P1[r * P + c] * ba[c];
                ha[r] = sum;
            }
            for (int c = 0; c < n; ++c) e[static_cast<std::size_t>(a * n + c)] = quadratic(ba, P2, &b[static_cast<std::size_t>(c) * P]);
        }
        for (int a = 0; a < n; ++a) {
            const double* ha = &h[static_cast<std::size_t>(a) * P];
            AddOuter(hh[static_cast<std::size_t>(a)], ha, ha, p);
            for (int c = 0; c < n; ++c) {
                const std::size_t ac = static_cast<std::size_t>(a * n + c);
                sumE[ac] += e[ac];
                sumE2[ac] += e[ac] * e[ac];
                cross[ac] += e[ac] * quadratic(ha, inverse.data(), &h[static_cast<std::size_t>(c) * P]);
            }
        }
    }
    double first = 0.0;
    double second = 0.0;
    for (int a = 0; a < n; ++a) {
        const Matrix left = Ainv * hh[static_cast<std::size_t>(a)];
        first += sumE[static_cast<std::size_t>(a * n + a)] - left.Trace();
        for (int c = 0; c < n; ++c) {
            const std::size_t ac = static_cast<std::size_t>(a * n + c);
            second += sumE2[ac] - 2.0 * cross[ac] + TraceOfProduct(left, Ainv * hh[static_cast<std::size_t>(c)]);
        }
    }
    return second > 0.0 ? first * first / second : kInfinity;
}

VarianceComponent ClusterComponent(const Linearization& lin, double lossThreshold, const Matrix& A, const Matrix& Ainv,
                                   int rotationCount, std::vector<double>& transforms) {
    const int p = lin.parameterCount;
    const int K = lin.clusterCount;
    const Matrix rootA = SymmetricFunction(A, [](double v) { return std::sqrt(std::max(v, 0.0)); });
    const Matrix inverseRootA = SymmetricFunction(A, [](double v) { return v > 0.0 ? 1.0 / std::sqrt(v) : 0.0; });
    const ClusterTerms terms = AdjustClusters(lin, lossThreshold, rootA, inverseRootA);
    Matrix meat = Zero(p, p);
    for (int k = 0; k < K; ++k) {
        const double* s = &terms.scores[static_cast<std::size_t>(k * p)];
        AddOuter(meat, s, s, p);
    }
    VarianceComponent component;
    component.source = "clusters";
    component.covariance = RowMajor(Ainv * meat * Ainv);
    component.rotationDof = BellMcCaffreyDof(terms, K, Ainv, RotationSet(rotationCount), p);
    component.translationDof = BellMcCaffreyDof(terms, K, Ainv, TranslationSet(p), p);
    transforms = terms.transforms;
    return component;
}

// --- groups: an offset shared by every residual of one group ------------------------------------

// The fit answers the scores ψ(r)·J of all residuals, ψ the residual capped at the loss threshold:
// β̂ − β ≈ A⁻¹Jᵀψ, and the residuals left, ψ̂ ≈ Mψ with M = I − W·J·A⁻¹·Jᵀ (W: 1 within the
// threshold, 0 beyond, where a residual does not answer the parameters). An offset shared by a
// group shows in ψ as a share φ_g common to its rows, capped rows included (they keep its sign).
// With Z the group indicator and Y the cluster indicator of the rows an offset reaches, the
// products of ψ̂ of different clusters of one group, Q = ψ̂ᵀ(ZZᵀ − YYᵀ)ψ̂, have the expectation
// φ²·tr((ZZᵀ − YYᵀ)·M·ZZᵀ·Mᵀ) = φ²·(‖ZᵀMZ‖² − ‖YᵀMZ‖²); errors within a cluster reach Q only
// through the leverage, a share of order p/n of them, and are left out. With n the row counts,
// c = Jᵀ1 over a group's (cluster's) rows and c_w the same over its rows within the threshold:
//   ‖ZᵀMZ‖² = Σn_g² − 2Σn_g·c_w,gᵀA⁻¹c_g + tr(A⁻¹·Σc_gc_gᵀ·A⁻¹·Σc_w,gc_w,gᵀ)
//   ‖YᵀMZ‖² = Σn_k² − 2Σn_k·c_w,kᵀA⁻¹c_g(k) + tr(A⁻¹·Σc_gc_gᵀ·A⁻¹·Σc_w,kc_w,kᵀ).
// The degrees of freedom of the estimate are those of Q as a quadratic form in the offsets,
// tr(K)²/tr(K²) with K = (MZ)ᵀ(ZZᵀ − YYᵀ)(MZ), formed as a G × G matrix while G is small.
struct GroupSums {
    std::vector<double> cg, ck;     // G × p, K × p: Jᵀ1 over the rows
    std::vector<double> wg, wk;     // the same over the rows within the threshold
    std::vector<double> ng, nk;     // row counts
    std::vector<double> sg, sk;     // sums of ψ
    std::vector<double> mg;         // G × p: Σ_{k∈g} n_k·c_w,k
    std::vector<int> groupOfCluster;
};

GroupSums SumGroups(const Linearization& lin, double lossThreshold) {
    const int p = lin.parameterCount;
    const auto G = static_cast<std::size_t>(lin.groupCount);
    const auto K = static_cast<std::size_t>(lin.clusterCount);
    const auto P = static_cast<std::size_t>(p);
    GroupSums sums;
    sums.cg.assign(G * P, 0.0);
    sums.ck.assign(K * P, 0.0);
    sums.wg.assign(G * P, 0.0);
    sums.wk.assign(K * P, 0.0);
    sums.ng.assign(G, 0.0);
    sums.nk.assign(K, 0.0);
    sums.sg.assign(G, 0.0);
    sums.sk.assign(K, 0.0);
    sums.mg.assign(G * P, 0.0);
    sums.groupOfCluster.assign(K, -1);
    for (int i = 0; i < lin.residualCount; ++i) {
        const int g = lin.groups[static_cast<std::size_t>(i)];
        // A rejected residual carries nothing of its group's offset into the fit.
        if (g < 0 || (!lin.rejected.empty() && lin.rejected[static_cast<std::size_t>(i)] != 0)) continue;
        const Influence influence = InfluenceOf(lin, i, lossThreshold);
        const bool within = influence.answers;
        const double psi = influence.psi;
        const auto gs = static_cast<std::size_t>(g);
        const auto ks = static_cast<std::size_t>(lin.clusters[static_cast<std::size_t>(i)]);
        const double* row = &lin.jacobian[static_cast<std::size_t>(i * p)];
        for (std::size_t a = 0; a < P; ++a) {
            sums.cg[gs * P + a] += row[a];
            sums.ck[ks * P + a] += row[a];
            if (!within) continue;
            sums.wg[gs * P + a] += row[a];
            sums.wk[ks * P + a] += row[a];
        }
        sums.ng[gs] += 1.0;
        sums.nk[ks] += 1.0;
        sums.sg[gs] += psi;
        sums.sk[ks] += psi;
        sums.groupOfCluster[ks] = g;
    }
    for (std::size_t k = 0; k < K; ++k) {
        const int g = sums.groupOfCluster[k];
        if (g < 0) continue;
        for (std::size_t a = 0; a < P; ++a) sums.mg[static_cast<std::size_t>(g) * P + a] += sums.nk[k] * sums.wk[k * P + a];
    }
    return sums;
}

Matrix Rows(const std::vector<double>& values, int rows, int p) {
    Matrix M(rows, p);
    for (int r = 0; r < rows; ++r) {
        for (int a = 0; a < p; ++a) M(r + 1, a + 1) = values[static_cast<std::size_t>(r * p + a)];
    }
    return M;
}

// K = LᵀL − R with L = ZᵀMZ = D − C_w·A⁻¹·Cᵀ and R = (YᵀMZ)ᵀ(YᵀMZ)
//   = diag(Σ_{k∈g} n_k²) − C·A⁻¹·M_gᵀ − M_g·A⁻¹·Cᵀ + C·A⁻¹·(Σc_w,kc_w,kᵀ)·A⁻¹·Cᵀ.
double GroupOffsetDof(const GroupSums& sums, const Matrix& Ainv, const Matrix& WYY, int G, int p) {
    const Matrix C = Rows(sums.cg, G, p);
    const Matrix Cw = Rows(sums.wg, G, p);
    const Matrix Mg = Rows(sums.mg, G, p);
    Matrix L = -(Cw * Ainv * C.t());
    const Matrix CM = C * Ainv * Mg.t();
    Matrix R = C * Ainv * WYY * Ainv * C.t() - CM - CM.t();
    std::vector<double> squares(static_cast<std::size_t>(G), 0.0);
    for (std::size_t k = 0; k < sums.nk.size(); ++k) {
        const int g = sums.groupOfCluster[k];
        if (g >= 0) squares[static_cast<std::size_t>(g)] += sums.nk[k] * sums.nk[k];
    }
    for (int g = 1; g <= G; ++g) {
        L(g, g) += sums.ng[static_cast<std::size_t>(g - 1)];
        R(g, g) += squares[static_cast<std::size_t>(g - 1)];
    }
    const Matrix Kmat = L.t() * L - R;
    const double trace = Kmat.Trace();
    const double squaredNorm = Kmat.SumSquare();
    return squaredNorm > 0.0 ? trace * trace / squaredNorm : 0.0;
}

VarianceComponent GroupComponent(const Linearization& lin, double lossThreshold, const Matrix& Ainv,
                                 double knownVariance, GroupOffsetEstimate& estimate) {
    const int p = lin.parameterCount;
    const int G = lin.groupCount;
    const auto P = static_cast<std::size_t>(p);
    VarianceComponent component;
    component.source = "group offsets";
    component.covariance.assign(static_cast<std::size_t>(p * p), 0.0);
    if (G <= 0) return component;
    const GroupSums sums = SumGroups(lin, lossThreshold);

    Matrix CC = Zero(p, p), WW = Zero(p, p), CYY = Zero(p, p), WYY = Zero(p, p);
    double q = 0.0, ngSquares = 0.0, ngLeverage = 0.0, nkSquares = 0.0, nkLeverage = 0.0;
    std::vector<int> clustersOfGroup(static_cast<std::size_t>(G), 0);
    for (int g = 0; g < G; ++g) {
        const auto gs = static_cast<std::size_t>(g);
        const double n = sums.ng[gs];
        if (n == 0.0) continue;
        ++estimate.groupCount;
        const double* c = &sums.cg[gs * P];
        const double* w = &sums.wg[gs * P];
        AddOuter(CC, c, c, p);
        AddOuter(WW, w, w, p);
        ngSquares += n * n;
        ngLeverage += n * Bilinear(w, Ainv, c, p);
        q += sums.sg[gs] * sums.sg[gs];
    }
    for (std::size_t k = 0; k < sums.nk.size(); ++k) {
        const int g = sums.groupOfCluster[k];
        if (g < 0) continue;
        ++clustersOfGroup[static_cast<std::size_t>(g)];
        const double* c = &sums.ck[k * P];
        const double* w = &sums.wk[k * P];
        const double n = sums.nk[k];
        AddOuter(CYY, c, c, p);
        AddOuter(WYY, w, w, p);
        nkSquares += n * n;
        nkLeverage += n * Bilinear(w, Ainv, &sums.cg[static_cast<std::size_t>(g) * P], p);
        q -= sums.sk[k] * sums.sk[k];
    }
    for (int count : clustersOfGroup) estimate.sharedGroupCount += count > 1 ? 1 : 0;
    const double pairs = ngSquares - nkSquares;
    const Matrix AinvCC = Ainv * CC;
    const double coefficient = (ngSquares - 2.0 * ngLeverage + TraceOfProduct(AinvCC, Ainv * WW)) -
                               (nkSquares - 2.0 * nkLeverage + TraceOfProduct(AinvCC, Ainv * WYY));
    // Pairs of residuals of different clusters in one group are what the estimate rests on; when
    // the fit absorbs nearly all of what an offset per group would show there, it cannot be told.
    estimate.estimable = pairs > 0.0 && coefficient > kEstimableShare * pairs;
    if (!estimate.estimable) return component;
    estimate.variance = std::max(0.0, q / coefficient - knownVariance);
    estimate.dof = G <= kDenseGroupLimit ? GroupOffsetDof(sums, Ainv, WYY, G, p)
                                         : static_cast<double>(std::max(1, estimate.groupCount - p));
    // The clusters' own component already holds the share of the offset inside each cluster.
    component.covariance = RowMajor(estimate.variance * (Ainv * (CC - CYY) * Ainv));
    component.rotationDof = component.translationDof = estimate.dof;
    return component;
}

void Recombine(CovarianceEstimate& estimate, int rotationCount) {
    const int p = static_cast<int>(std::lround(std::sqrt(static_cast<double>(estimate.breadInverse.size()))));
    estimate.robust.assign(static_cast<std::size_t>(p * p), 0.0);
    for (const VarianceComponent& component : estimate.components) {
        for (std::size_t k = 0; k < estimate.robust.size(); ++k) estimate.robust[k] += component.covariance[k];
    }
    // The components' products are symmetric only up to their rounding, which the mixed units (rad,
    // mm) make visible against the largest element: a covariance is symmetric, so its symmetric part.
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < r; ++c) {
            double& lower = estimate.robust[static_cast<std::size_t>(r * p + c)];
            double& upper = estimate.robust[static_cast<std::size_t>(c * p + r)];
            lower = upper = 0.5 * (lower + upper);
        }
    }
    const std::vector<int> sets[2] = {RotationSet(rotationCount), TranslationSet(p)};
    double* dofs[2] = {&estimate.rotationDof, &estimate.translationDof};
    for (int s = 0; s < 2; ++s) {
        std::vector<double> variances, degrees;
        for (const VarianceComponent& component : estimate.components) {
            variances.push_back(SummaryVariance(component.covariance, p, sets[s]));
            degrees.push_back(s == 0 ? component.rotationDof : component.translationDof);
        }
        *dofs[s] = SatterthwaiteDof(variances, degrees);
    }
}

}  // namespace

double SatterthwaiteDof(const std::vector<double>& variances, const std::vector<double>& dofs) {
    double total = 0.0;
    double spread = 0.0;
    for (std::size_t i = 0; i < variances.size(); ++i) {
        total += variances[i];
        if (variances[i] == 0.0 || std::isinf(dofs[i])) continue;
        // An estimate with no degrees of freedom left still counts as one.
        spread += variances[i] * variances[i] / std::max(dofs[i], kSmallestDof);
    }
    return spread > 0.0 ? total * total / spread : kInfinity;
}

CovarianceEstimate EstimateCovariance(const Linearization& lin, double lossThreshold, int rotationCount,
                                      double knownGroupOffsetVariance) {
    CovarianceEstimate estimate;
    const int m = lin.residualCount;
    const int p = lin.parameterCount;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    estimate.formal.assign(static_cast<std::size_t>(p * p), nan);
    estimate.robust.assign(static_cast<std::size_t>(p * p), nan);
    estimate.breadInverse.assign(static_cast<std::size_t>(p * p), nan);
    estimate.rotationDof = estimate.translationDof = nan;
    if (m <= p) return estimate;

    std::vector<double> bread(static_cast<std::size_t>(p * p), 0.0);
    double inlierSquares = 0.0;
    for (int i = 0; i < m; ++i) {
        const Influence influence = InfluenceOf(lin, i, lossThreshold);
        if (!influence.answers) continue;
        const double r = influence.psi;
        const double* row = &lin.jacobian[static_cast<std::size_t>(i * p)];
        ++estimate.inlierCount;
        inlierSquares += r * r;
        for (int a = 0; a < p; ++a) {
            for (int b = 0; b < p; ++b) bread[static_cast<std::size_t>(a * p + b)] += row[a] * row[b];
        }
    }
    const Matrix A = FromRowMajor(bread.data(), p);
    estimate.conditionNumber = ScaledConditionNumber(lin, lossThreshold);

    Matrix Ainv;
    if (estimate.inlierCount <= p || !InvertSymmetric(A, Ainv)) return estimate;

    const double sigma2 = inlierSquares / static_cast<double>(estimate.inlierCount - p);
    estimate.singular = false;
    estimate.formal = RowMajor(sigma2 * Ainv);
    estimate.breadInverse = RowMajor(Ainv);
    estimate.components.push_back(ClusterComponent(lin, lossThreshold, A, Ainv, rotationCount, estimate.clusterTransforms));
    VarianceComponent group = GroupComponent(lin, lossThreshold, Ainv, knownGroupOffsetVariance, estimate.groupOffset);
    estimate.components.push_back(group);
    Recombine(estimate, rotationCount);
    // Within-cluster shares taken back from a very uneven cluster layout can outweigh what the
    // clusters gave: then the offset is counted in full instead, inside the clusters too.
    bool negative = false;
    for (int k = 0; k < p; ++k) negative = negative || !(estimate.robust[static_cast<std::size_t>(k * p + k)] >= 0.0);
    if (negative && estimate.groupOffset.variance > 0.0) {
        Matrix CC = Zero(p, p);
        const GroupSums sums = SumGroups(lin, lossThreshold);
        for (int g = 0; g < lin.groupCount; ++g) {
            const double* c = &sums.cg[static_cast<std::size_t>(g * p)];
            AddOuter(CC, c, c, p);
        }
        estimate.components.back().covariance = RowMajor(estimate.groupOffset.variance * (Ainv * CC * Ainv));
        Recombine(estimate, rotationCount);
    }
    return estimate;
}

void AddComponent(CovarianceEstimate& estimate, VarianceComponent component, int rotationCount) {
    if (estimate.singular) return;
    estimate.components.push_back(std::move(component));
    Recombine(estimate, rotationCount);
}

}  // namespace gyracal::refinement
