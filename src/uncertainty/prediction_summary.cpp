/*
 * Turns an accumulated normal matrix and error matrix into a parameter covariance, then into
 * standard deviations, the worst corner of a box and sentences that explain them. The Information
 * must be complete, through AddNormal, AddMeat and +=, before Summarise reads it;
 * WorstDisplacement needs the parameter count, volume, covariance and degenerate flag that
 * Summarise writes. Summarise finds free directions with the same scaling and threshold that
 * SandwichCovariance uses for its inverse, so the two agree on what is left out. Parameter order
 * is fixed, one or three rotations in radians and then three translations in mm, and the index
 * arithmetic relies on it.
 */
#include "uncertainty/prediction_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/math_constants.h"
#include "core/text_format.h"
#include "gyracal/consistency.h"
#include "uncertainty/symmetric_eigen.h"

namespace gyracal::uncertainty {

namespace {

// Information below this share of the largest eigenvalue (rotations scaled by the volume's reach,
// so that both kinds are in mm) fixes nothing: a plan that leaves a direction free has exact
// zeros there, rounded to about 1e-16.
constexpr double kFreeShare = 1e-10;
// A parameter counts as unbounded when this much of a free direction lies along it.
constexpr double kFreeComponent = 1e-6;
// The prediction's coverage factor: k = 2 (the degrees of freedom of a future run are not known).
constexpr double kPlanCoverage = 2.0;
// A part of the weakest displacement named as its cause once it carries this share of its variance.
constexpr double kMainShare = 0.6;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// G(y) = [−[y]× (rotation columns) | I]: how the parameters move the point y.
std::vector<double> DisplacementMap(const Vector3& y, int parameters, int rotations) {
    std::vector<double> G(static_cast<std::size_t>(3 * parameters), 0.0);
    const auto at = [&](int r, int c) -> double& { return G[static_cast<std::size_t>(r * parameters + c)]; };
    // ω × y for ω = e_x, e_y, e_z
    const double columns[3][3] = {{0.0, -y[2], y[1]}, {y[2], 0.0, -y[0]}, {-y[1], y[0], 0.0}};
    for (int k = 0; k < rotations; ++k) {
        // A lone rotation is about Z, so it takes the third set of values: for y = (10, 0, 0) that
        // is (0, 10, 0), and 0.001 rad moves the point 0.01 mm along Y.
        const int axis = rotations == 1 ? 2 : k;
        for (int r = 0; r < 3; ++r) at(r, k) = columns[axis][r];
    }
    for (int r = 0; r < 3; ++r) at(r, rotations + r) = 1.0;
    return G;
}

// G·Σ·Gᵀ (3 × 3)
std::vector<double> Project(const std::vector<double>& G, const std::vector<double>& S, int p) {
    // The result is the covariance of the point's displacement in mm², so its largest eigenvalue
    // is the variance along the direction in which the point moves most.
    std::vector<double> out(9, 0.0);
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            double sum = 0.0;
            for (int i = 0; i < p; ++i) {
                for (int j = 0; j < p; ++j) sum += G[static_cast<std::size_t>(a * p + i)] * S[static_cast<std::size_t>(i * p + j)] * G[static_cast<std::size_t>(b * p + j)];
            }
            out[static_cast<std::size_t>(3 * a + b)] = sum;
        }
    }
    return out;
}

std::vector<Vector3> Corners(const WorkingVolume& v) {
    std::vector<Vector3> corners;
    // The bits of k pick the signs: k = 5 (binary 101) gives +x, −y, +z. The order settles ties,
    // because Summarise keeps the first of equally bad corners.
    for (int k = 0; k < 8; ++k) {
        corners.push_back({v.centre[0] + ((k & 1) ? v.half_size[0] : -v.half_size[0]),
                           v.centre[1] + ((k & 2) ? v.half_size[1] : -v.half_size[1]),
                           v.centre[2] + ((k & 4) ? v.half_size[2] : -v.half_size[2])});
    }
    return corners;
}

// The span of the translation (or rotation) parts of the free directions, in words.
std::string SpanText(const std::vector<Vector3>& parts, const char* what, const char* along, bool basicRotation) {
    if (parts.empty()) return {};
    // Tested after the empty case, so that a fixed rotation still gives no text.
    if (basicRotation) return "the rotation about Z";
    if (parts.size() == 1) return FormatText("the %s %s %s", what, along, DirectionText(parts[0].data()).c_str());
    if (parts.size() == 2) {
        const Vector3& a = parts[0];
        const Vector3& b = parts[1];
        // Two directions span a plane, which is named by its normal, their cross product: (1, 0,
        // 0) and (0, 1, 0) give (0, 0, 1).
        double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double length = Norm(n);
        for (double& x : n) x /= length > 0.0 ? length : 1.0;
        return FormatText("the %s %s any direction perpendicular to %s", what, along, DirectionText(n).c_str());
    }
    return FormatText("the %s %s every direction", what, along);
}

// An orthonormal basis of the span of `vectors` (Gram–Schmidt, dropping what is already in it).
std::vector<Vector3> Basis(const std::vector<Vector3>& vectors) {
    std::vector<Vector3> basis;
    for (Vector3 v : vectors) {
        for (const Vector3& b : basis) {
            // The projection is taken from the already reduced v, not from the input vector, which
            // loses less to rounding.
            const double d = v[0] * b[0] + v[1] * b[1] + v[2] * b[2];
            for (int k = 0; k < 3; ++k) v[static_cast<std::size_t>(k)] -= d * b[static_cast<std::size_t>(k)];
        }
        const double length = Norm(v.data());
        // A remainder this short lies in the span already, and dividing by its length would turn
        // rounding noise into a direction. After (1, 0, 0), the vector (2, 0, 0) leaves zero and
        // is dropped.
        if (length < 1e-3) continue;
        for (double& x : v) x /= length;
        basis.push_back(v);
    }
    return basis;
}

}  // namespace

double Reach(const WorkingVolume& v) {
    // Starting at 1 keeps the result positive, so the scaling that divides by it works even for a
    // tiny box at the origin.
    double reach = 1.0;
    for (const Vector3& c : Corners(v)) reach = std::max(reach, Norm(c.data()));
    return reach;
}

std::vector<double> SandwichCovariance(const Information& info, double reach, int* rank) {
    const int p = info.parameters;
    const auto P = static_cast<std::size_t>(p);
    std::vector<double> scale(P, 1.0);
    // Information on a rotation is per rad² and on a translation per mm², so one threshold could
    // not judge both. With a reach of 100 mm, a rotation entry of 10000 becomes 1 and compares
    // directly with a translation entry of 1.
    for (int k = 0; k < info.rotations; ++k) scale[static_cast<std::size_t>(k)] = reach;
    std::vector<double> scaled(P * P);
    for (std::size_t r = 0; r < P; ++r) {
        for (std::size_t c = 0; c < P; ++c) scaled[r * P + c] = info.normal[r * P + c] / (scale[r] * scale[c]);
    }
    const std::vector<double> inverseScaled = PseudoInverse(Decompose(scaled, p), kFreeShare, rank);
    std::vector<double> inverse(P * P), covariance(P * P, 0.0), half(P * P, 0.0);
    for (std::size_t r = 0; r < P; ++r) {
        // Dividing a second time undoes the scaling: if A = S·B·S, then A⁻¹ = S⁻¹·B⁻¹·S⁻¹. A
        // rotation entry of 10000 scaled by 100 became 1, inverts to 1 and returns as 1 / 10000 =
        // 0.0001 rad².
        for (std::size_t c = 0; c < P; ++c) inverse[r * P + c] = inverseScaled[r * P + c] / (scale[r] * scale[c]);
    }
    for (std::size_t r = 0; r < P; ++r) {
        for (std::size_t c = 0; c < P; ++c) {
            // First A⁺·meat, then that times A⁺ below. If meat equals A and no direction is free,
            // the product reduces to A⁻¹.
            for (std::size_t i = 0; i < P; ++i) half[r * P + c] += inverse[r * P + i] * info.meat[i * P + c];
        }
    }
    for (std::size_t r = 0; r < P; ++r) {
        for (std::size_t c = 0; c < P; ++c) {
            for (std::size_t i = 0; i < P; ++i) covariance[r * P + c] += half[r * P + i] * inverse[i * P + c];
        }
    }
    return covariance;
}

void Information::AddNormal(const double* j, double weight) { AddOuter(normal, j, j, weight); }

void Information::AddOuter(std::vector<double>& m, const double* a, const double* b, double weight) const {
    // Fills the whole matrix, not one triangle, since a·bᵀ is not symmetric when a and b differ. A
    // caller adding such a cross term has to add b·aᵀ as well for the sum to stay symmetric.
    for (int r = 0; r < parameters; ++r) {
        for (int c = 0; c < parameters; ++c) m[static_cast<std::size_t>(r * parameters + c)] += weight * a[r] * b[c];
    }
}

Information& Information::operator+=(const Information& other) {
    // Both sides need the same parameter count and layout: the loop runs over this object's size
    // and reads the other at the same indices, without comparing them.
    for (std::size_t i = 0; i < normal.size(); ++i) {
        normal[i] += other.normal[i];
        meat[i] += other.meat[i];
    }
    samples += other.samples;
    residuals += other.residuals;
    return *this;
}

WorkingVolume BoxAround(const std::vector<double>& points) {
    WorkingVolume v;
    // Fewer than three numbers hold no complete point, so the box keeps its default centre.
    if (points.size() < 3) {
        v.half_size = {1.0, 1.0, 1.0};
        return v;
    }
    for (int k = 0; k < 3; ++k) {
        double low = points[static_cast<std::size_t>(k)], high = low;
        for (std::size_t i = static_cast<std::size_t>(k); i < points.size(); i += 3) {
            low = std::min(low, points[i]);
            high = std::max(high, points[i]);
        }
        v.centre[static_cast<std::size_t>(k)] = 0.5 * (low + high);
        // The minimum applies to the half-size: points that all lie at z = 5 give a box from 4 to
        // 6, so a flat cloud still has eight distinct corners.
        v.half_size[static_cast<std::size_t>(k)] = std::max(1.0, 0.5 * (high - low));
    }
    return v;
}

// For −0.0001 the rounding yields −0.0, and adding +0.0 turns that into +0.0; without the addition
// the minus sign would be printed.
std::string DirectionText(const double v[3]) {
    // Rounded first, so that a component of −0.0001 reads 0.000, not −0.000.
    const auto rounded = [](double x) { return std::round(x * 1000.0) / 1000.0 + 0.0; };
    return FormatText("(%.3f, %.3f, %.3f)", rounded(v[0]), rounded(v[1]), rounded(v[2]));
}

std::vector<Vector3> DefaultCandidates() {
    std::vector<Vector3> normals = {{0.0, 0.0, 1.0}};
    for (double tilt : {30.0, 50.0, 70.0}) {
        // Eight azimuths at each of three tilts plus Z itself make 25 unit normals; tilt 30° with
        // step 2 gives (0, 0.5, 0.866). Z stays positive because n and −n describe the same plane
        // orientation.
        for (int step = 0; step < 8; ++step) {
            const double t = tilt * kRadiansPerDegree, a = 45.0 * step * kRadiansPerDegree;
            normals.push_back({std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t)});
        }
    }
    return normals;
}

// Checking the corners is enough: the displacement is affine in the point's position, so its
// variance along a fixed direction is a convex function of position and peaks at a corner of the
// box.
double WorstDisplacement(const Prediction& prediction) {
    if (prediction.degenerate) return std::numeric_limits<double>::infinity();
    const int p = prediction.parameter_count;
    // There are three translations in either layout, so 4 parameters mean one rotation and 6 mean
    // three.
    const int rotations = p - 3;
    double worst = 0.0;
    for (const Vector3& y : Corners(prediction.volume)) {
        const SymmetricEigen e = Decompose(Project(DisplacementMap(y, p, rotations), prediction.covariance, p), 3);
        // Eigenvalues ascend, so index 2 holds the largest variance. The clamp keeps a rounding
        // result such as −1e-20 from making the root NaN.
        worst = std::max(worst, std::sqrt(std::max(0.0, e.values[2])));
    }
    return worst;
}

// Works in stages: rank and condition number from the scaled information, then the covariance, the
// free directions, the figures per axis, and last the worst corner with its cause. A degenerate
// plan returns before that last stage.
void Summarise(const Information& info, const WorkingVolume& volume, Prediction& out, const std::vector<double>* given) {
    const int p = info.parameters;
    const int rotations = info.rotations;
    const auto P = static_cast<std::size_t>(p);
    out.parameter_count = p;
    out.parameters = CovarianceParameterNames(p);
    out.volume = volume;
    out.coverage_factor = kPlanCoverage;
    out.samples = info.samples;
    out.residuals = info.residuals;

    // Rotations scaled by the reach of the volume, so that every parameter is in mm.
    const double reach = Reach(volume);
    std::vector<double> scale(P, 1.0);
    for (int k = 0; k < rotations; ++k) scale[static_cast<std::size_t>(k)] = reach;
    std::vector<double> scaled(P * P);
    for (std::size_t r = 0; r < P; ++r) {
        for (std::size_t c = 0; c < P; ++c) scaled[r * P + c] = info.normal[r * P + c] / (scale[r] * scale[c]);
    }
    // Decomposed here too, although SandwichCovariance does the same, because the eigenvectors
    // name the free directions below and a given covariance bypasses that function.
    const SymmetricEigen eigen = Decompose(scaled, p);
    (void)PseudoInverse(eigen, kFreeShare, &out.rank);
    out.degenerate = out.rank < p;
    // The root is taken because the information is built from products of two j entries:
    // eigenvalues of 100 and 1000000 give a condition number of 100.
    out.condition_number = out.degenerate || !(eigen.values.front() > 0.0)
                               ? std::numeric_limits<double>::infinity()
                               : std::sqrt(eigen.values.back() / eigen.values.front());
    out.covariance = given != nullptr ? *given : SandwichCovariance(info, reach);

    // The free directions: which parameters they reach, and in words.
    std::vector<bool> free(P, false);
    std::vector<Vector3> freeRotations, freeTranslations;
    double largest = 0.0;
    for (double v : eigen.values) largest = std::max(largest, std::fabs(v));
    for (int k = 0; k < p; ++k) {
        // This is the exact opposite of the test by which PseudoInverse keeps a direction, so the
        // directions handled here number p minus the rank. With all-zero information `largest` is
        // 0 and every direction counts as free.
        if (eigen.values[static_cast<std::size_t>(k)] > kFreeShare * largest && largest > 0.0) continue;
        Vector3 rotation{}, translation{};
        for (std::size_t i = 0; i < P; ++i) {
            const double v = eigen.vectors[i * P + static_cast<std::size_t>(k)];
            // The squared component is compared, so a parameter is marked once its part of the
            // unit vector exceeds 0.001, in line with the length limits below.
            if (v * v > kFreeComponent) free[i] = true;
            if (static_cast<int>(i) < rotations) {
                rotation[rotations == 1 ? 2 : i] = v;
            } else {
                translation[i - static_cast<std::size_t>(rotations)] = v;
            }
        }
        // One free direction may mix both kinds, such as a turn about an axis away from the
        // origin, and then it goes into both lists.
        if (Norm(rotation.data()) > 1e-3) freeRotations.push_back(rotation);
        if (Norm(translation.data()) > 1e-3) freeTranslations.push_back(translation);
    }
    out.unobservable.clear();
    // Parts cut from orthogonal eigenvectors need not be orthogonal or even independent, so Basis
    // reduces them before SpanText counts them.
    const std::string rotationText = SpanText(Basis(freeRotations), "rotation", "about", rotations == 1);
    const std::string translationText = SpanText(Basis(freeTranslations), "translation", "along", false);
    if (!rotationText.empty()) out.unobservable.push_back(rotationText);
    if (!translationText.empty()) out.unobservable.push_back(translationText);

    const auto sigma = [&](int i) {
        // The pseudo-inverse leaves zeros along free directions, which would read as a perfectly
        // known parameter; NaN marks it as unknown instead.
        return free[static_cast<std::size_t>(i)] ? kNaN : std::sqrt(std::max(0.0, out.covariance[static_cast<std::size_t>(i * p + i)]));
    };
    out.rotation_axes_deg = {0.0, 0.0, 0.0};
    double rotationSum = 0.0, translationSum = 0.0;
    for (int k = 0; k < rotations; ++k) {
        const double s = sigma(k) * kDegreesPerRadian;
        out.rotation_axes_deg[static_cast<std::size_t>(rotations == 1 ? 2 : k)] = s;
        // A NaN from one free axis carries through the sum, so the combined figure is NaN as well,
        // not a total of the known axes only.
        rotationSum += s * s;
    }
    for (int k = 0; k < 3; ++k) {
        const double s = sigma(rotations + k);
        out.translation_axes_mm[static_cast<std::size_t>(k)] = s;
        translationSum += s * s;
    }
    out.rotation_deg = std::sqrt(rotationSum);
    out.translation_mm = std::sqrt(translationSum);

    if (out.degenerate) {
        // NaN stands for no figure here, while WorstDisplacement returns infinity for the same
        // plan. DescribeNextBest recognises a free direction by infinity, so this field is not a
        // substitute for that return value.
        out.worst_displacement_mm = kNaN;
        std::string words;
        for (const std::string& text : out.unobservable) words += (words.empty() ? "" : " and ") + text;
        out.weakest_direction = "not fixed at all: " + words;
        return;
    }
    // The worst corner of the volume and the direction it moves in most.
    double worst = -1.0;
    for (const Vector3& y : Corners(volume)) {
        const SymmetricEigen e = Decompose(Project(DisplacementMap(y, p, rotations), out.covariance, p), 3);
        const double s = std::sqrt(std::max(0.0, e.values[2]));
        // `worst` starts below zero, so the first corner is taken even if its sigma is 0 and the
        // point and direction are set.
        if (s <= worst) continue;
        worst = s;
        out.worst_point = y;
        // Elements 2, 5 and 8 form the last column of the row-major 3 × 3 matrix, the eigenvector
        // of the largest eigenvalue.
        out.worst_direction = {e.vectors[2], e.vectors[5], e.vectors[8]};
    }
    out.worst_displacement_mm = worst;
    // Which part moves it: the rotation's share and the translation's, taken apart.
    const std::vector<double> G = DisplacementMap(out.worst_point, p, rotations);
    // The covariance between rotation and translation goes into neither matrix, so the two shares
    // need not add up to the full variance; they are compared only with their own sum.
    std::vector<double> rotationOnly(P * P, 0.0), translationOnly(P * P, 0.0);
    for (std::size_t r = 0; r < P; ++r) {
        for (std::size_t c = 0; c < P; ++c) {
            const bool rr = static_cast<int>(r) < rotations, cr = static_cast<int>(c) < rotations;
            if (rr && cr) rotationOnly[r * P + c] = out.covariance[r * P + c];
            if (!rr && !cr) translationOnly[r * P + c] = out.covariance[r * P + c];
        }
    }
    const auto along = [&](const std::vector<double>& S) {
        const std::vector<double> D = Project(G, S, p);
        const Vector3& e = out.worst_direction;
        double v = 0.0;
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) v += e[static_cast<std::size_t>(a)] * D[static_cast<std::size_t>(3 * a + b)] * e[static_cast<std::size_t>(b)];
        }
        return std::max(0.0, v);
    };
    const double rotationShare = along(rotationOnly), translationShare = along(translationOnly);
    std::string cause;
    // Shares of 0.07 and 0.03 name the rotation, as 0.07 reaches 0.6 × 0.10 = 0.06. With 0.05
    // each, neither part reaches 0.06 and both are named together.
    if (rotationShare >= kMainShare * (rotationShare + translationShare)) {
        std::vector<double> R(static_cast<std::size_t>(rotations * rotations));
        for (int r = 0; r < rotations; ++r) {
            for (int c = 0; c < rotations; ++c) R[static_cast<std::size_t>(r * rotations + c)] = out.covariance[static_cast<std::size_t>(r * p + c)];
        }
        // The largest eigenvalue of the rotation block gives the axis with the greatest
        // uncertainty. The block is in rad², so the root is converted to degrees; with one
        // rotation the axis stays Z.
        const SymmetricEigen e = Decompose(R, rotations);
        double axis[3] = {0.0, 0.0, 1.0};
        if (rotations == 3) {
            for (int k = 0; k < 3; ++k) axis[k] = e.vectors[static_cast<std::size_t>(3 * k + 2)];
        }
        const double s = std::sqrt(std::max(0.0, e.values.back())) * kDegreesPerRadian;
        cause = rotations == 1 ? FormatText("mostly through the rotation about Z (sigma %.3g deg)", s)
                               : FormatText("mostly through the rotation about %s (sigma %.3g deg)", DirectionText(axis).c_str(), s);
    } else if (translationShare >= kMainShare * (rotationShare + translationShare)) {
        std::vector<double> T(9);
        for (int r = 0; r < 3; ++r) {
            // The translation block starts after the rotations: with three of them, its first
            // element is row 3, column 3 of the covariance.
            for (int c = 0; c < 3; ++c) T[static_cast<std::size_t>(3 * r + c)] = out.covariance[static_cast<std::size_t>((rotations + r) * p + rotations + c)];
        }
        const SymmetricEigen e = Decompose(T, 3);
        const double d[3] = {e.vectors[2], e.vectors[5], e.vectors[8]};
        cause = FormatText("mostly through the translation along %s (sigma %.3g mm)", DirectionText(d).c_str(),
                           std::sqrt(std::max(0.0, e.values.back())));
    } else {
        cause = "through the rotation and the translation together";
    }
    const double point[3] = {out.worst_point[0], out.worst_point[1], out.worst_point[2]};
    // The "k = 2" in this text is literal, so it has to change together with kPlanCoverage.
    out.weakest_direction =
        FormatText("a point at (%.0f, %.0f, %.0f) mm moves most along %s: sigma %.3g mm (k = 2: %.3g mm), %s", point[0],
                   point[1], point[2], DirectionText(out.worst_direction.data()).c_str(), worst, kPlanCoverage * worst,
                   cause.c_str());
}

void DescribeNextBest(NextBestPlane& best, double worstBefore, const std::string& where, const char* addition,
                      int parameters, int rankBefore) {
    best.worst_before_mm = worstBefore;
    // An infinite worst case before means a free direction: fixing it is the whole gain.
    best.gain = std::isinf(worstBefore) ? (std::isinf(best.worst_after_mm) ? 0.0 : 1.0)
                                        : (worstBefore - best.worst_after_mm) / worstBefore;
    // Three outcomes get three sentences. Going from 0.5 to 0.2 mm is a gain of 0.6 and reads as
    // 60 % less; from infinite to finite the gain is 1; if it stays infinite the gain is 0 and the
    // rank shows the progress.
    if (!std::isinf(worstBefore)) {
        best.text = FormatText("add %s: the worst-case displacement goes from %.3g to %.3g mm (%.0f %% less)",
                               where.c_str(), worstBefore, best.worst_after_mm, 100.0 * best.gain);
    } else if (!std::isinf(best.worst_after_mm)) {
        best.text = FormatText("add %s: it fixes every parameter; the worst-case displacement becomes %.3g mm",
                               where.c_str(), best.worst_after_mm);
    } else {
        best.text = FormatText("add %s: it fixes %d of the %d parameters (now %d); no single %s fixes them all",
                               where.c_str(), best.rank_after, parameters, rankBefore, addition);
    }
}

}  // namespace gyracal::uncertainty
