/*
 * Splits the covariance of the fitted parameters into contributions from named error sources.
 * SplitClusters sorts each residual's pull on the parameters by kind and sums it per cluster, and
 * BuildBudget turns those sums into covariances between two copies of the inverse bread matrix.
 * Pairs of sources that act within one cluster also get cross terms, so that sources and cross
 * terms together can be compared with the robust covariance; the largest gap is reported as
 * closure. The linearisation, loss threshold and covariance must come from the same fit, otherwise
 * the parts do not add up to the whole.
 */
#include "lsq/budget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/math_constants.h"
#include "lsq/refinement_constants.h"

namespace gyracal::refinement {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kTranslationCount = 3;
// Multiplies the robust sigma to give the size beyond which a residual is booked as lack of fit
// instead of noise.
constexpr double kLackOfFitSigmas = 3.0;

using Square = std::vector<double>;  // p × p, row-major

// Adds onto M without clearing it; a negative scale takes a product away again.
void AddOuter(Square& M, const double* a, const double* b, int p, double scale = 1.0) {
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) M[static_cast<std::size_t>(r * p + c)] += scale * a[r] * b[c];
    }
}

// A⁻¹·M·A⁻¹, symmetrised as the run's covariance is.
Square Sandwich(const Square& Ainv, const Square& M, int p) {
    // The first pair of loops forms the left product and the second multiplies by the inverse on
    // the right.
    Square left(static_cast<std::size_t>(p * p), 0.0), out(static_cast<std::size_t>(p * p), 0.0);
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
            double sum = 0.0;
            for (int k = 0; k < p; ++k) sum += Ainv[static_cast<std::size_t>(r * p + k)] * M[static_cast<std::size_t>(k * p + c)];
            left[static_cast<std::size_t>(r * p + c)] = sum;
        }
    }
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
            double sum = 0.0;
            for (int k = 0; k < p; ++k) sum += left[static_cast<std::size_t>(r * p + k)] * Ainv[static_cast<std::size_t>(k * p + c)];
            out[static_cast<std::size_t>(r * p + c)] = sum;
        }
    }
    // Rounding can leave the two halves slightly different, so each mirrored pair is replaced by
    // its mean.
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < r; ++c) {
            const double mean = 0.5 * (out[static_cast<std::size_t>(r * p + c)] + out[static_cast<std::size_t>(c * p + r)]);
            out[static_cast<std::size_t>(r * p + c)] = out[static_cast<std::size_t>(c * p + r)] = mean;
        }
    }
    return out;
}

// Per cluster: the scores of its point residuals within the threshold (their sum, the weighted
// sum of their outer products), its direction residuals and its residuals beyond the threshold.
struct ClusterSplit {
    // The middle matrices, before the inverse bread matrix is applied. The last three hold cross
    // terms between two kinds, each added in both orders so that they stay symmetric.
    Square scanner, points, directions, lackOfFit, pointsDirections, pointsLack, directionsLack;
    double withinSquares = 0.0;  // Σ (r − r̄ₖ)² of the point residuals
    double withinDof = 0.0;      // Σ (nₖ − 1)
    double meanSquares = 0.0;    // Σ r̄ₖ² over clusters with points
    double inverseCounts = 0.0;  // Σ 1/nₖ over those
    int pointClusters = 0;
    double directionSquares = 0.0;
    int directionCount = 0;
};

// Works in two passes over the residuals, because the count and mean of a cluster's points must be
// known before any single point can be compared with them.
ClusterSplit SplitClusters(const Linearization& lin, double lossThreshold, const CovarianceEstimate& covariance,
                           const BudgetLayout& layout) {
    const int p = lin.parameterCount;
    const int K = lin.clusterCount;
    const auto P = static_cast<std::size_t>(p);
    const auto pp = P * P;
    ClusterSplit split;
    for (Square* M : {&split.scanner, &split.points, &split.directions, &split.lackOfFit, &split.pointsDirections,
                      &split.pointsLack, &split.directionsLack}) {
        M->assign(pp, 0.0);
    }
    std::vector<int> count(static_cast<std::size_t>(K), 0);
    std::vector<double> sum(static_cast<std::size_t>(K), 0.0);
    const auto isPoint = [&](int i) { return layout.kinds[static_cast<std::size_t>(i)] == BudgetKind::Point; };
    // An empty list means that nothing was rejected.
    const auto rejected = [&](int i) { return !lin.rejected.empty() && lin.rejected[static_cast<std::size_t>(i)] != 0; };
    // Beyond this a residual is not noise the model follows: a Gaussian reaches it in 0.27 % of them.
    const double lackCut = kLackOfFitSigmas * layout.robustSigmaMm;
    // With a robust sigma of 0.02 mm the cut is 0.06 mm. A sigma of 0 switches the cut off, since
    // otherwise any nonzero residual would count as misfit.
    const auto misfit = [&](int i) { return layout.robustSigmaMm > 0.0 && std::fabs(lin.residuals[static_cast<std::size_t>(i)]) > lackCut; };
    for (int i = 0; i < lin.residualCount; ++i) {
        // The second pass must let through exactly the same points. A point counted there but not
        // here would find a count of 0 and divide by it.
        if (!isPoint(i) || rejected(i) || misfit(i)) continue;
        const auto k = static_cast<std::size_t>(lin.clusters[static_cast<std::size_t>(i)]);
        ++count[k];
        sum[k] += lin.residuals[static_cast<std::size_t>(i)];
    }
    // One row of p sums per cluster for points, directions and lack of fit; the last two start as
    // copies of the zeroed first.
    std::vector<double> sP(static_cast<std::size_t>(K) * P, 0.0), sD(sP), sL(sP);
    std::vector<double> v(P), u(P);
    for (int i = 0; i < lin.residualCount; ++i) {
        if (rejected(i)) continue;  // no pull at all
        const Influence influence = InfluenceOf(lin, i, lossThreshold);
        const auto k = static_cast<std::size_t>(lin.clusters[static_cast<std::size_t>(i)]);
        const double* row = &lin.jacobian[static_cast<std::size_t>(i) * P];
        // The pull of this residual on each parameter: its influence after the robust loss times
        // its derivatives.
        for (std::size_t a = 0; a < P; ++a) v[a] = influence.psi * row[a];
        // The sandwich adjusts the scores of the residuals that answer the parameters; the capped
        // ones pull as they are.
        if (influence.answers) {
            // Each cluster has its own p by p block, stored one after another in cluster order.
            const double* T = &covariance.clusterTransforms[k * pp];
            for (std::size_t r = 0; r < P; ++r) {
                double value = 0.0;
                for (std::size_t c = 0; c < P; ++c) value += T[r * P + c] * v[c];
                u[r] = value;
            }
        } else {
            u = v;
        }
        // Tested before the kind, so a point or a direction beyond the cut both land in lack of
        // fit and in no other sum.
        if (misfit(i)) {
            for (std::size_t a = 0; a < P; ++a) sL[k * P + a] += u[a];
            continue;
        }
        if (!isPoint(i)) {
            for (std::size_t a = 0; a < P; ++a) sD[k * P + a] += u[a];
            const double r = lin.residuals[static_cast<std::size_t>(i)];
            // These residuals still carry the direction weight; BuildBudget divides it out.
            split.directionSquares += r * r;
            ++split.directionCount;
            continue;
        }
        for (std::size_t a = 0; a < P; ++a) sP[k * P + a] += u[a];
        const double n = count[k];
        // Together with the subtraction after this loop, this estimates the variance of a
        // cluster's sum if its points were independent. For two pulls of 3 and 1 it gives 2 * (9 +
        // 1) - 16 = 4. A lone point goes wholly to the scanner, as nothing shows what it would
        // share.
        AddOuter(split.scanner, u.data(), u.data(), p, n > 1.0 ? n / (n - 1.0) : 1.0);
        const double deviation = lin.residuals[static_cast<std::size_t>(i)] - sum[k] / n;
        split.withinSquares += deviation * deviation;
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(K); ++k) {
        const double* a = &sP[k * P];
        const double* d = &sD[k * P];
        const double* l = &sL[k * P];
        const double n = count[k];
        // The second half of that estimate needs the finished sum of the cluster, which is why it
        // waits for this loop.
        if (n > 1.0) AddOuter(split.scanner, a, a, p, -1.0 / (n - 1.0));
        // Clusters without usable points are skipped here, as they have no mean. A cluster of two
        // points adds 1 to the degrees of freedom.
        if (n > 0.0) {
            split.withinDof += n - 1.0;
            split.meanSquares += (sum[k] / n) * (sum[k] / n);
            split.inverseCounts += 1.0 / n;
            ++split.pointClusters;
        }
        // The outer product of a cluster's total pull breaks up into these three squares and the
        // cross products below. Keeping all of them is what lets the budget close against the
        // robust covariance.
        AddOuter(split.points, a, a, p);
        AddOuter(split.directions, d, d, p);
        AddOuter(split.lackOfFit, l, l, p);
        AddOuter(split.pointsDirections, a, d, p);
        AddOuter(split.pointsDirections, d, a, p);
        AddOuter(split.pointsLack, a, l, p);
        AddOuter(split.pointsLack, l, a, p);
        AddOuter(split.directionsLack, d, l, p);
        AddOuter(split.directionsLack, l, d, p);
    }
    // What the points of a cluster share is what their sum holds beyond each one's own.
    for (std::size_t e = 0; e < pp; ++e) split.points[e] -= split.scanner[e];
    return split;
}

// Applies to displayed uncertainties; covariances and variances stay in radians and millimetres.
double DisplayScale(int parameter, int rotationCount) { return parameter < rotationCount ? kDegreesPerRadian : 1.0; }

void FillPerParameter(BudgetSource& source, int p, int rotationCount, const std::vector<double>& total,
                      const std::vector<double>& dofs) {
    // Needs the covariance and the input uncertainty of the source to be set beforehand.
    for (int k = 0; k < p; ++k) {
        const double v = source.covariance[static_cast<std::size_t>(k * p + k)];
        // A variance can be negative where one estimate was subtracted from another. The sign is
        // carried over to the uncertainty: -0.000004 in a translation becomes -0.002 mm.
        const double u = (v < 0.0 ? -1.0 : 1.0) * std::sqrt(std::fabs(v)) * DisplayScale(k, rotationCount);
        source.variance.push_back(v);
        source.uncertainty.push_back(u);
        // Output per unit of input, so a source without a measured input gets 0 instead of a
        // division by zero.
        source.sensitivity.push_back(source.input_uncertainty > 0.0 ? std::fabs(u) / source.input_uncertainty : 0.0);
        // A negative variance gives a negative share, and correlations take a part as well, so the
        // shares of the sources alone need not add up to 1.
        source.share.push_back(total[static_cast<std::size_t>(k)] > 0.0 ? v / total[static_cast<std::size_t>(k)] : 0.0);
        source.dof.push_back(dofs[static_cast<std::size_t>(k)]);
    }
}

// One dof for the rotation parameters, one for the translation ones.
std::vector<double> SplitDof(int p, int rotationCount, double rotation, double translation) {
    std::vector<double> dofs;
    for (int k = 0; k < p; ++k) dofs.push_back(k < rotationCount ? rotation : translation);
    return dofs;
}

}  // namespace

UncertaintyBudget BuildBudget(const Linearization& lin, double lossThreshold, const CovarianceEstimate& covariance,
                              int rotationCount, const BudgetLayout& layout) {
    UncertaintyBudget budget;
    const int p = lin.parameterCount;
    const auto pp = static_cast<std::size_t>(p * p);
    // Without a usable covariance, or with sizes that do not match the linearisation, an empty
    // budget goes back and its available flag is not set here.
    if (covariance.singular || covariance.components.size() < 2 ||
        covariance.clusterTransforms.size() != static_cast<std::size_t>(lin.clusterCount) * pp ||
        layout.kinds.size() != static_cast<std::size_t>(lin.residualCount)) {
        return budget;
    }
    static const char* const kAxes[] = {"rx", "ry", "rz"};
    static const char* const kTranslations[] = {"tx", "ty", "tz"};
    // A single rotation is the one about Z; otherwise the axes are named in order. The names cover
    // all p parameters when p is rotationCount plus three.
    for (int k = 0; k < rotationCount; ++k) budget.parameters.push_back(rotationCount == 1 ? "rz" : kAxes[k]);
    for (int k = 0; k < kTranslationCount; ++k) budget.parameters.push_back(kTranslations[k]);
    for (int k = 0; k < p; ++k) budget.units.push_back(k < rotationCount ? "deg" : "mm");
    std::vector<double> total;
    for (int k = 0; k < p; ++k) total.push_back(covariance.robust[static_cast<std::size_t>(k * p + k)]);

    const ClusterSplit split = SplitClusters(lin, lossThreshold, covariance, layout);
    // The order of the components is fixed: clusters, then groups, then any plane fits from index
    // 2 onwards.
    const VarianceComponent& clusters = covariance.components[0];
    const VarianceComponent& groups = covariance.components[1];
    const std::vector<double> clusterDof = SplitDof(p, rotationCount, clusters.rotationDof, clusters.translationDof);
    const Square& Ainv = covariance.breadInverse;

    // Pools the spread of all clusters about their own means. One cluster with residuals 0.03 and
    // 0.01 has squared deviations summing to 0.0002 on 1 degree of freedom, which gives 0.0141 mm.
    const double withinSigma = split.withinDof > 0.0 ? std::sqrt(split.withinSquares / split.withinDof) : 0.0;
    // A cluster mean still holds part of the points' own noise, which is taken off. In the same
    // example the squared mean 0.0004 less 0.0002 / 2 leaves 0.0003, so the shared error is 0.0173
    // mm. A negative remainder is set to 0.
    const double sharedSigma =
        split.pointClusters > 0
            ? std::sqrt(std::max(0.0, (split.meanSquares - withinSigma * withinSigma * split.inverseCounts) / split.pointClusters))
            : 0.0;
    // Has to equal the id under which the shared part is added below, because the correlations
    // look their sources up by it.
    const char* sharedId = layout.multiFile ? "poses" : "tracker_planes";

    // Completes one source and appends it. The per-parameter figures come after the covariance has
    // been moved in, since they are read from its diagonal.
    const auto add = [&](const char* id, const char* name, const char* description, double input, const char* unit,
                         Square cov, const std::vector<double>& dofs) {
        BudgetSource source;
        source.id = id;
        source.name = name;
        source.description = description;
        source.input_uncertainty = input;
        source.input_unit = unit;
        source.covariance = std::move(cov);
        FillPerParameter(source, p, rotationCount, total, dofs);
        budget.sources.push_back(std::move(source));
    };
    // If no cluster has two usable points, there is no spread within clusters to count, and the
    // cluster degrees of freedom are used.
    const std::vector<double> scannerDof =
        split.withinDof > 0.0 ? std::vector<double>(static_cast<std::size_t>(p), split.withinDof) : clusterDof;
    add("scanner_points", "scanner points",
        "each point's own error: the spread of a cluster's points about their mean", withinSigma, "mm",
        Sandwich(Ainv, split.scanner, p), scannerDof);
    if (layout.multiFile) {
        add("poses", "poses", "what the points of one record share: its pose", sharedSigma, "mm",
            Sandwich(Ainv, split.points, p), clusterDof);
        // The plane fits of the files, one component each, as one source.
        Square planes(pp, 0.0);
        // Each plane fit brings its own degrees of freedom, so an effective number is formed for
        // each parameter, weighted by the variances on the diagonal.
        std::vector<double> dofs;
        for (int k = 0; k < p; ++k) {
            std::vector<double> variances, degrees;
            for (std::size_t c = 2; c < covariance.components.size(); ++c) {
                variances.push_back(covariance.components[c].covariance[static_cast<std::size_t>(k * p + k)]);
                degrees.push_back(k < rotationCount ? covariance.components[c].rotationDof
                                                    : covariance.components[c].translationDof);
            }
            dofs.push_back(SatterthwaiteDof(variances, degrees));
        }
        // The covariances of the separate plane fits are simply added, which treats the fits as
        // independent of each other.
        for (std::size_t c = 2; c < covariance.components.size(); ++c) {
            for (std::size_t e = 0; e < pp; ++e) planes[e] += covariance.components[c].covariance[e];
        }
        add("tracker_planes", "tracker planes", "the planes fitted to the tracker's plane points, one per file",
            layout.planeFitSigmaMm, "mm", planes, dofs);
        // The group component is already a covariance of the parameters, so it is used without
        // another pass through Sandwich.
        add("file_offsets", "file offsets", "an offset shared by every residual of one file, beyond its plane fit",
            std::sqrt(covariance.groupOffset.variance), "mm", groups.covariance,
            SplitDof(p, rotationCount, groups.rotationDof, groups.translationDof));
    } else {
        add("tracker_planes", "tracker planes", "what the two points of one sample share: its plane record",
            sharedSigma, "mm", Sandwich(Ainv, split.points, p), clusterDof);
        // Root mean square of the direction residuals with the weight taken out again, hence the
        // unit 1. A value of 0.05 mm under a weight of 250 mm gives 0.0002.
        const double directionInput = split.directionCount > 0 && layout.directionWeightMm > 0.0
                                          ? std::sqrt(split.directionSquares / split.directionCount) / layout.directionWeightMm
                                          : 0.0;
        add("directions", "directions", "the line directions against their plane normals", directionInput, "1",
            Sandwich(Ainv, split.directions, p), clusterDof);
        add("plane_offsets", "plane offsets", "an offset shared by every point residual of one plane",
            std::sqrt(covariance.groupOffset.variance), "mm", groups.covariance,
            SplitDof(p, rotationCount, groups.rotationDof, groups.translationDof));
    }
    // The input shown is the cut itself, not a measured spread of the residuals beyond it.
    add("lack_of_fit", "lack of fit",
        "residuals beyond 3 robust sigma, which the model does not follow (outliers, a subset off its plane)",
        kLackOfFitSigmas * layout.robustSigmaMm, "mm", Sandwich(Ainv, split.lackOfFit, p), clusterDof);

    // Must run after all sources have been added, because it reads their variances through
    // references into the list.
    const auto correlate = [&](const char* first, const char* second, const Square& M) {
        BudgetCorrelation correlation;
        correlation.first = first;
        correlation.second = second;
        correlation.covariance = Sandwich(Ainv, M, p);
        const auto find = [&](const char* id) -> const BudgetSource& {
            for (const BudgetSource& s : budget.sources) {
                if (s.id == id) return s;
            }
            return budget.sources.front();
        };
        const BudgetSource& a = find(first);
        const BudgetSource& b = find(second);
        for (int k = 0; k < p; ++k) {
            const double v = correlation.covariance[static_cast<std::size_t>(k * p + k)];
            const double scale = std::sqrt(std::fabs(a.variance[static_cast<std::size_t>(k)]) *
                                           std::fabs(b.variance[static_cast<std::size_t>(k)]));
            correlation.variance.push_back(v);
            // The covariance holds both orders of the cross product, so its diagonal is twice the
            // covariance of the pair. Variances of 4 and 9 with an entry of 6 give 6 / (2 * 6) =
            // 0.5.
            correlation.correlation.push_back(scale > 0.0 ? v / (2.0 * scale) : 0.0);
        }
        budget.correlations.push_back(std::move(correlation));
    };
    // A point's own noise is by assumption its own: what correlates a cluster's points with its
    // other residuals is what they share.
    if (!layout.multiFile) correlate(sharedId, "directions", split.pointsDirections);
    correlate(sharedId, "lack_of_fit", split.pointsLack);
    // Direction pairs are formed only for a single file, the one layout in which a directions
    // source exists.
    if (!layout.multiFile) correlate("directions", "lack_of_fit", split.directionsLack);

    // Adds sources and cross terms element by element, including the off-diagonal ones, so that
    // the whole matrix is checked.
    Square sum(pp, 0.0);
    for (const BudgetSource& s : budget.sources) {
        for (std::size_t e = 0; e < pp; ++e) sum[e] += s.covariance[e];
    }
    for (const BudgetCorrelation& c : budget.correlations) {
        for (std::size_t e = 0; e < pp; ++e) sum[e] += c.covariance[e];
    }
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
            // Dividing by the two standard deviations makes gaps in radians and millimetres
            // comparable. Where that scale is 0 the bare gap is used.
            const double scale = std::sqrt(total[static_cast<std::size_t>(r)] * total[static_cast<std::size_t>(c)]);
            const double gap = std::fabs(sum[static_cast<std::size_t>(r * p + c)] - covariance.robust[static_cast<std::size_t>(r * p + c)]);
            budget.closure = std::max(budget.closure, scale > 0.0 ? gap / scale : gap);
        }
    }
    for (int k = 0; k < p; ++k) {
        const double v = total[static_cast<std::size_t>(k)];
        budget.total_uncertainty.push_back(std::sqrt(std::max(0.0, v)) * DisplayScale(k, rotationCount));
        double spread = 0.0;
        for (const BudgetSource& s : budget.sources) {
            const double share = s.variance[static_cast<std::size_t>(k)];
            const double dof = s.dof[static_cast<std::size_t>(k)];
            // A source with infinite degrees of freedom adds no doubt about the total and would
            // contribute 0; one with no variance has nothing to add.
            if (share == 0.0 || std::isinf(dof)) continue;
            // The Welch-Satterthwaite sum. With a total variance of 4, one source of 3 on 10
            // degrees and one of 1 on infinite degrees give 16 / 0.9, about 17.8. The floor on the
            // degrees keeps the division finite.
            spread += share * share / std::max(dof, kSmallestDof);
        }
        budget.total_dof.push_back(spread > 0.0 ? v * v / spread : kInfinity);
    }
    // Set last, so the flag is true only for a budget whose fields have all been filled.
    budget.available = true;
    return budget;
}

}  // namespace gyracal::refinement
