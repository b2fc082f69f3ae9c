#include "multifile/plane_fit.h"

#include <cmath>

namespace gyracal {

namespace {

constexpr int kDimensions = 3;
constexpr int kNoCandidate = -1;
constexpr char kSingularMessage[] = "Planar fit to the data caused a singular matrix.\n";

// Candidate normals of the three fits (axis j the dependent coordinate) and their squared sums;
// picks the smallest sum, the lower axis on a tie. A sum that is not a number (a degenerate point
// set, e.g. a single point) never wins. Writes `normal` and returns true when one was chosen,
// says the singular-matrix message otherwise.
bool ChooseCandidate(const bool found[kDimensions], const double candidates[kDimensions][kDimensions],
                     const double sums[kDimensions], double normal[4], const RunObserver& observer) {
    int best = kNoCandidate;
    for (int j = 0; j < kDimensions; ++j) {
        if (!found[j] || std::isnan(sums[j])) continue;
        if (best == kNoCandidate || sums[j] < sums[best]) best = j;
    }
    if (best == kNoCandidate) {
        observer.Write(kSingularMessage);
        return false;
    }
    normal[0] = candidates[best][0];
    normal[1] = candidates[best][1];
    normal[2] = candidates[best][2];
    normal[3] = 1.0;
    return true;
}

// v with component j = 1 and the others −x, scaled to unit length.
void UnitCandidate(const double x[kDimensions], int j, double candidate[kDimensions]) {
    double v[kDimensions];
    for (int i = 0; i < kDimensions; ++i) v[i] = -x[i];
    v[j] = 1.0;
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < kDimensions; ++i) candidate[i] = v[i] / length;
}

void WriteCentroid(const Point4* points, std::size_t count, double centroid[4]) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sx += points[i].x;
        sy += points[i].y;
        sz += points[i].z;
    }
    const double n = static_cast<double>(count);
    centroid[0] = sx / n;
    centroid[1] = sy / n;
    centroid[2] = sz / n;
    centroid[3] = 1.0;
}

}  // namespace

void NormalizePoints(const NEWMAT::Matrix& A, NEWMAT::Matrix& P, NEWMAT::Matrix& N) {
    const int n = A.Nrows();
    const int d = A.Ncols();
    NEWMAT::Matrix N1 = NEWMAT::IdentityMatrix(d + 1);
    for (int i = 1; i <= d; ++i) {
        double sum = 0.0;
        for (int g = 1; g <= n; ++g) sum += A(g, i);
        N1(i, d + 1) = -(sum / n);
    }

    // The matrix library cannot multiply matrices without columns: no points give an empty P (and
    // an N whose centring and scale are not numbers, 0/0).
    NEWMAT::Matrix homogeneous(d + 1, n);
    if (n > 0) {
        homogeneous = 1.0;
        homogeneous.Rows(1, d) = A.t();
        P = N1 * homogeneous;
    } else {
        P = homogeneous;
    }

    double distanceSum = 0.0;
    for (int g = 1; g <= n; ++g) {
        double squares = 0.0;
        for (int i = 1; i <= d; ++i) squares += P(i, g) * P(i, g);
        distanceSum += std::sqrt(squares);
    }
    const double meanDistance = distanceSum / n;
    const double scale = std::sqrt(static_cast<double>(d)) / meanDistance;

    NEWMAT::DiagonalMatrix N2(d + 1);
    N2 = scale;
    N2(d + 1) = 1.0;
    if (n > 0) P = N2 * P;
    N = N2 * N1;
}

void FitPlane(const std::vector<Point4>& points, double centroid[4], double normal[4], const RunObserver& observer) {
    const int n = static_cast<int>(points.size());
    WriteCentroid(points.data(), points.size(), centroid);

    NEWMAT::Matrix A(n, kDimensions);
    for (int g = 1; g <= n; ++g) {
        A(g, 1) = points[g - 1].x;
        A(g, 2) = points[g - 1].y;
        A(g, 3) = points[g - 1].z;
    }
    bool found[kDimensions] = {false, false, false};
    double candidates[kDimensions][kDimensions] = {};
    double sums[kDimensions] = {};
    if (n == 0) {
        // Every normal-equation matrix is the zero matrix: all three fits are singular.
        ChooseCandidate(found, candidates, sums, normal, observer);
        return;
    }
    NEWMAT::Matrix P, N;
    NormalizePoints(A, P, N);
    const NEWMAT::Matrix Q = P.Rows(1, kDimensions).t();
    for (int j = 1; j <= kDimensions; ++j) {
        NEWMAT::Matrix C = Q;
        for (int g = 1; g <= n; ++g) C(g, j) = 1.0;
        const NEWMAT::Matrix B = C.t() * C;
        if (B.Determinant() == 0.0) continue;
        // Solved against Cᵀ first and only then applied to column j, in the order the product is
        // written; solving against Cᵀ·Qⱼ instead rounds differently in the last bits.
        const NEWMAT::ColumnVector x = B.i() * C.t() * Q.Column(j);
        const double solution[kDimensions] = {x(1), x(2), x(3)};
        UnitCandidate(solution, j - 1, candidates[j - 1]);
        found[j - 1] = true;
    }
    for (int k = 0; k < kDimensions; ++k) {
        if (!found[k]) continue;
        double sum = 0.0;
        for (int g = 1; g <= n; ++g) {
            const double distance =
                Q(g, 1) * candidates[k][0] + Q(g, 2) * candidates[k][1] + Q(g, 3) * candidates[k][2];
            sum += distance * distance;
        }
        sums[k] = sum;
    }
    ChooseCandidate(found, candidates, sums, normal, observer);
}

bool PlaneSums::FitNormal(double normal[4], const RunObserver& observer) const {
    // Centred second moments; the centred first moments are zero, so the intercept of every fit
    // drops out and each normal-equation system reduces to the 2×2 block of the other two axes.
    // Sums about the first point; only the upper triangle of the products is accumulated.
    const double sums1[kDimensions] = {sumX_, sumY_, sumZ_};
    const double products[kDimensions][kDimensions] = {{xx_, xy_, xz_}, {0.0, yy_, yz_}, {0.0, 0.0, zz_}};
    double moments[kDimensions][kDimensions];
    const double n = static_cast<double>(count_);
    for (int a = 0; a < kDimensions; ++a)
        for (int b = a; b < kDimensions; ++b) {
            moments[a][b] = count_ == 0 ? 0.0 : products[a][b] - sums1[a] * sums1[b] / n;
            moments[b][a] = moments[a][b];
        }

    bool found[kDimensions] = {false, false, false};
    double candidates[kDimensions][kDimensions] = {};
    double sums[kDimensions] = {};
    for (int j = 0; j < kDimensions; ++j) {
        const int a = j == 0 ? 1 : 0;
        const int b = j == 2 ? 1 : 2;
        const double determinant = moments[a][a] * moments[b][b] - moments[a][b] * moments[a][b];
        if (count_ == 0 || determinant == 0.0) continue;
        double x[kDimensions] = {0.0, 0.0, 0.0};
        x[a] = (moments[a][j] * moments[b][b] - moments[b][j] * moments[a][b]) / determinant;
        x[b] = (moments[b][j] * moments[a][a] - moments[a][j] * moments[a][b]) / determinant;
        UnitCandidate(x, j, candidates[j]);
        found[j] = true;
        const double* c = candidates[j];
        double sum = 0.0;
        for (int r = 0; r < kDimensions; ++r)
            for (int s = 0; s < kDimensions; ++s) sum += c[r] * moments[r][s] * c[s];
        sums[j] = sum;
    }
    return ChooseCandidate(found, candidates, sums, normal, observer);
}

void FitPlaneFromSums(const Point4* points, std::size_t count, double centroid[4], double normal[4],
                      const RunObserver& observer) {
    WriteCentroid(points, count, centroid);
    PlaneSums sums;
    for (std::size_t i = 0; i < count; ++i) sums.Add(points[i].x, points[i].y, points[i].z);
    sums.FitNormal(normal, observer);
}

}  // namespace gyracal
