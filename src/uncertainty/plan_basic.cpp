/*
 * Predicts how well lines on a set of planes would fix a rotation about Z and a translation,
 * without fitting anything. Planes and samples add to two running sums, the normal matrix and the
 * variance-weighted meat; planned planes enter through expected moments, measured samples through
 * their own rows. Summarise turns the sums and a working volume into the prediction, and
 * NameCauses must follow it because it reads the condition number. On request the prediction is
 * repeated with one candidate plane added at a time, and the best is proposed.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/math_constants.h"
#include "core/text_format.h"
#include "gyracal/plan.h"
#include "uncertainty/plan_constants.h"
#include "uncertainty/prediction_summary.h"
#include "uncertainty/symmetric_eigen.h"

namespace gyracal {

namespace {

using uncertainty::Information;

// The order is the angle about Z, then the translation along x, y and z; each row j and the index
// 0 used for rotation terms below depend on it.
constexpr int kParameters = 4;
constexpr int kRotations = 1;
// Two samples lie on one plane when their planes agree this closely (as the refinement groups them).
constexpr double kSamePlaneNormal = 1e-6;
// Offsets are compared as n·point, so two different points of one plane still match.
constexpr double kSamePlaneOffsetMm = 1e-4;

double Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scales v in place. On a zero, non-finite or overflowing length it returns false and leaves v
// untouched, so callers must test the result.
bool Unit(Vector3& v) {
    const double length = std::sqrt(Dot(v, v));
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    for (double& x : v) x /= length;
    return true;
}

bool Finite(const Vector3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// n × e_z: the direction along which a rotation about Z moves a point relative to the plane.
Vector3 Lever(const Vector3& n) { return {n[1], -n[0], 0.0}; }

// The direction residuals' weight, as the refinement estimates it: the ratio of the spreads of the
// point and direction residuals.
double DirectionWeight(const PlanNoise& noise) {
    // The weight brings unitless direction residuals to mm. Point noise 0.03, plane offset 0.04
    // and direction noise 0.001 give 0.05 / 0.001 = 50. The division relies on CheckNoise having
    // refused a direction noise of 0.
    return std::sqrt(noise.point_mm * noise.point_mm + noise.plane_offset_mm * noise.plane_offset_mm) / noise.direction;
}

// The expected information of `samples` lines placed at random on one plane (closed form: the
// moments of the uniform placements).
void AddPlane(const BasicPlan& plan, const PlannedPlane& plane, Information& info, std::vector<double>& points) {
    // The formulas below take n as a unit vector; nothing here normalises it, so the caller must.
    const Vector3& n = plane.normal;
    const Vector3 m = Lever(n);
    // The lever arm of the rotation is measured from the planned translation, so the plane's point
    // is shifted by it first.
    const Vector3 c = {plane.point[0] - plan.translation_mm[0], plane.point[1] - plan.translation_mm[1],
                       plane.point[2] - plan.translation_mm[2]};
    const double mc = Dot(m, c);
    const double mm = Dot(m, m);  // |m|² = 1 − n_z²; m lies in the plane
    const double s = plan.line_spread_mm;
    const double low = plan.min_line_length_mm, high = plan.max_line_length_mm;
    // This is the mean square of a length uniform on [low, high]: for 100 to 200 mm it is 7e6 /
    // 300 = 23333 mm². Equal bounds take the other branch, as the quotient would be 0/0.
    const double lengthSquare = high > low ? (high * high * high - low * low * low) / (3.0 * (high - low)) : low * low;
    const double N = plane.samples;
    const double w = DirectionWeight(plan.noise);
    const double pointVariance = plan.noise.point_mm * plan.noise.point_mm / uncertainty::kHuberEfficiency;
    // Direction rows carry w·σ_direction, which is σ_point only when no plane offsets widen the
    // point residuals' spread the weight is taken from.
    const double directionVariance = w * w * plan.noise.direction * plan.noise.direction / uncertainty::kHuberEfficiency;

    // Point rows: E[jjᵀ] with j = (m·x, n); x = c + in-plane offset (+ length × direction for end points).
    const double rotationSquareStart = mc * mc + s * s / 3.0 * mm;
    // A random in-plane direction has a mean squared component of one half along m, hence 0.5·mm;
    // an in-plane offset uniform on [−s, s] has variance s²/3, which the start already carries.
    const double rotationSquareEnd = rotationSquareStart + 0.5 * lengthSquare * mm;
    const int pointRows = plan.end_points ? 2 : 1;
    std::vector<double> expected(kParameters * kParameters, 0.0);
    // The translation entries are the same for every point of the plane, so only the rotation
    // entry has a spread about this mean.
    const double mean[kParameters] = {mc, n[0], n[1], n[2]};
    for (int r = 0; r < kParameters; ++r) {
        for (int col = 0; col < kParameters; ++col) expected[static_cast<std::size_t>(r * kParameters + col)] = pointRows * mean[r] * mean[col];
    }
    // The product of means set above misses the rotation entry's variance, so this entry is
    // replaced by the sum of the second moments of the start and, if used, the end. Cross terms
    // need no such change because n is constant over the plane.
    expected[0] = rotationSquareStart - mc * mc + (plan.end_points ? rotationSquareEnd - mc * mc : 0.0) + pointRows * mc * mc;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        info.normal[i] += N * expected[i];
        // For independent errors the meat is the normal matrix times the variance. The two are
        // kept apart because the shared plane offset below adds to the meat alone.
        info.meat[i] += N * expected[i] * pointVariance;
    }
    // Direction row: j = (w·m·d, 0, 0, 0), d at random in the plane.
    const double direction = w * w * 0.5 * mm;
    // A direction does not change under translation, so the row touches the rotation entry alone.
    // On a plane perpendicular to Z, mm is 0 and this adds nothing.
    info.normal[0] += N * direction;
    info.meat[0] += N * direction * directionVariance;
    // An offset of the plane moves every point row of its samples alike: E[b·bᵀ] of b = Σ j over
    // them, whose rotation part also varies with where the lines lie (per sample: the two points
    // share their start's place in the plane, the end adds its length along the direction).
    if (plan.noise.plane_offset_mm > 0.0) {
        double b[kParameters];
        // A shared error adds up before it is squared. Ten samples with two points each give b =
        // 20·mean and thus 400 times the offset variance, where independent errors would give 20
        // times theirs; more lines on the same plane do not average an offset away.
        for (int k = 0; k < kParameters; ++k) b[k] = N * pointRows * mean[k];
        const double offsetVariance = plan.noise.plane_offset_mm * plan.noise.plane_offset_mm;
        info.AddOuter(info.meat, b, b, offsetVariance);
        // With end points the pair sums to twice the start's offset plus the length term. The
        // doubled offset has four times the variance, 4·s²/3, and the length term enters once.
        const double placement = plan.end_points ? 4.0 * s * s / 3.0 * mm + 0.5 * lengthSquare * mm : s * s / 3.0 * mm;
        info.meat[0] += offsetVariance * N * placement;
    }
    info.samples += plane.samples;
    info.residuals += plane.samples * (pointRows + 1);
    // The corners of the area the lines cover, for the default working volume.
    Vector3 u = {n[1], -n[0], 0.0};
    // A normal along Z makes the lever zero, and then any horizontal axis serves as the first
    // in-plane direction.
    if (!Unit(u)) u = {1.0, 0.0, 0.0};
    const Vector3 v = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    // A start may lie s from the centre along either axis, and the longest line may run on from
    // there, so the two are added.
    const double reach = s + (plan.end_points ? high : 0.0);
    for (int k = 0; k < 4; ++k) {
        const double a = (k & 1) ? reach : -reach, bb = (k & 2) ? reach : -reach;
        for (int i = 0; i < 3; ++i) {
            // The reflector's centre lies on the side the normal points to, so flipping a normal
            // moves these corners by twice the radius.
            points.push_back(plane.point[static_cast<std::size_t>(i)] + a * u[static_cast<std::size_t>(i)] +
                             bb * v[static_cast<std::size_t>(i)] + uncertainty::kReflectorRadiusMm * n[static_cast<std::size_t>(i)]);
        }
    }
}

// Returns an empty text when the noise is usable. The negated comparisons also refuse NaN, which
// would slip through a plain test such as point_mm <= 0.
std::string CheckNoise(const PlanNoise& noise) {
    if (!(noise.point_mm > 0.0) || !std::isfinite(noise.point_mm)) return "the point noise must be a positive number of mm";
    if (!(noise.direction > 0.0) || !std::isfinite(noise.direction)) return "the direction noise must be a positive number";
    if (!(noise.plane_offset_mm >= 0.0) || !std::isfinite(noise.plane_offset_mm))
        return "the plane offset must be a number of mm, 0 or more";
    return {};
}

// What makes a plan of these normals weak, by cause.
void NameCauses(const std::vector<Vector3>& normals, int samples, const Prediction& prediction,
                std::vector<std::string>& warnings) {
    if (normals.empty()) return;
    const double parallel = std::cos(uncertainty::kParallelDegrees * kRadiansPerDegree);
    bool allParallel = true, allHorizontal = true;
    for (const Vector3& n : normals) {
        // The absolute value makes opposite normals count as parallel. Each normal is compared
        // with the first one, not with every other.
        allParallel = allParallel && std::fabs(Dot(n, normals.front())) >= parallel;
        allHorizontal = allHorizontal && std::fabs(n[2]) >= parallel;
    }
    // The sum of n·nᵀ has a near-zero eigenvalue along a direction to which all the normals are
    // perpendicular, and along that direction no plane resists a translation.
    std::vector<double> spread(9, 0.0);
    for (const Vector3& n : normals) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) spread[static_cast<std::size_t>(3 * r + c)] += n[static_cast<std::size_t>(r)] * n[static_cast<std::size_t>(c)];
        }
    }
    const uncertainty::SymmetricEigen e = uncertainty::Decompose(spread, 3);
    if (allHorizontal) {
        warnings.push_back("every plane is perpendicular to Z: lines on such planes cannot show the rotation about Z");
    }
    if (allParallel) {
        // Parallel normals also leave the smallest eigenvalue near 0, so this case is tested first
        // and the coplanar message is kept for normals that do differ.
        warnings.push_back("all planes are parallel (normal " + uncertainty::DirectionText(normals.front().data()) +
                           "): they fix the translation only along that normal");
    } else if (e.values[0] < 1e-6 * e.values[2]) {
        // The eigenvectors are the columns of a row-major 3 × 3 matrix, so elements 0, 3 and 6
        // form the one that belongs to the smallest eigenvalue.
        const double axis[3] = {e.vectors[0], e.vectors[3], e.vectors[6]};
        warnings.push_back("the plane normals all lie in one plane: nothing fixes the translation along " +
                           uncertainty::DirectionText(axis));
    }
    if (samples < uncertainty::kRunMinimumSamples)
        warnings.push_back(FormatText("%d samples: a basic run needs at least %d", samples, uncertainty::kRunMinimumSamples));
    // A degenerate plan is left out here, so this message is kept for plans that fix every
    // parameter but do so badly.
    if (!prediction.degenerate && prediction.condition_number > uncertainty::kPoorCondition)
        warnings.push_back(FormatText("poorly conditioned (condition number %.3g): the planes barely tell some "
                                      "parameters apart; %s",
                                      prediction.condition_number, prediction.weakest_direction.c_str()));
}

// Checks the plan, sums its planes and summarises them, without proposing a next plane.
// SuggestNextPlane can therefore call it for each candidate without recursing, even though the
// options it passes on may still ask for a suggestion.
Prediction PredictBasicCore(const BasicPlan& plan, const PlanOptions& options) {
    Prediction out;
    out.job = "basic";
    if (plan.planes.empty()) {
        out.problem = "the plan has no planes";
        return out;
    }
    if (plan.planes.size() > static_cast<std::size_t>(uncertainty::kMaxPlanFiles)) {
        out.problem = FormatText("the plan has more than %d planes", uncertainty::kMaxPlanFiles);
        return out;
    }
    out.problem = CheckNoise(plan.noise);
    if (!out.problem.empty()) return out;
    if (!(plan.line_spread_mm >= 0.0) || !(plan.min_line_length_mm >= 0.0) ||
        !(plan.max_line_length_mm >= plan.min_line_length_mm) || !std::isfinite(plan.max_line_length_mm) ||
        !std::isfinite(plan.line_spread_mm) || !Finite(plan.translation_mm)) {
        out.problem = "the line spread and lengths must be finite, 0 or more, and the longest at least the shortest";
        return out;
    }
    // The copy lets the normals be scaled to unit length, as AddPlane needs, while the caller's
    // plan stays as it was.
    BasicPlan unit = plan;
    // The total needs the wider type: 1000 planes of 100000000 samples each pass the single-plane
    // checks and sum to 1e11, beyond a 32-bit int.
    long long total = 0;
    std::vector<Vector3> normals;
    for (std::size_t i = 0; i < unit.planes.size(); ++i) {
        PlannedPlane& plane = unit.planes[i];
        if (!Finite(plane.point) || !Unit(plane.normal)) {
            out.problem = FormatText("plane %zu: its point and normal must be finite and its normal not zero", i + 1);
            return out;
        }
        if (plane.samples < 1 || plane.samples > uncertainty::kMaxPlanCount) {
            out.problem = FormatText("plane %zu: its sample count must be a whole number from 1 to %d", i + 1,
                                     uncertainty::kMaxPlanCount);
            return out;
        }
        total += plane.samples;
        normals.push_back(plane.normal);
    }
    // The limit on the total also keeps the int counts in Information from overflowing, at up to
    // three residuals per sample.
    if (total > uncertainty::kMaxPlanCount) {
        out.problem = FormatText("%lld samples in all: more than %d", total, uncertainty::kMaxPlanCount);
        return out;
    }
    if (total < uncertainty::kRefinementMinimumSamples) {
        out.problem = FormatText("%lld samples: the refinement needs at least %d", total,
                                 uncertainty::kRefinementMinimumSamples);
        return out;
    }
    Information info(kParameters, kRotations);
    std::vector<double> points;
    for (const PlannedPlane& plane : unit.planes) AddPlane(unit, plane, info, points);
    uncertainty::Summarise(info, options.has_volume ? options.volume : uncertainty::BoxAround(points), out);
    NameCauses(normals, info.samples, out, out.warnings);
    out.ok = true;
    return out;
}

// Tries each candidate normal on a plane through the mean of the planned points and keeps the best
// in out. The plan must already have been predicted successfully, since out's volume and rank are
// the baseline and the divisions need at least one plane.
void SuggestNextPlane(const BasicPlan& plan, const PlanOptions& options, Prediction& out) {
    const std::vector<Vector3> candidates =
        options.candidate_normals.empty() ? uncertainty::DefaultCandidates() : options.candidate_normals;
    PlannedPlane added;
    long long samples = 0;
    for (const PlannedPlane& p : plan.planes) {
        for (int k = 0; k < 3; ++k) added.point[static_cast<std::size_t>(k)] += p.point[static_cast<std::size_t>(k)] / static_cast<double>(plan.planes.size());
        samples += p.samples;
    }
    // The mean count is rounded to nearest, with halves going up: planes of 10 and 15 samples give
    // 13.
    added.samples = std::max(1, static_cast<int>(std::lround(static_cast<double>(samples) / static_cast<double>(plan.planes.size()))));
    PlanOptions same = options;
    // The volume is fixed to the one already used. A default box would grow with the added plane,
    // and the displacements before and after would then refer to different points.
    same.has_volume = true;
    same.volume = out.volume;
    const double before = uncertainty::WorstDisplacement(out);
    NextBestPlane best;
    // The normal is taken by value because Unit scales it in place. A zero or non-finite candidate
    // is skipped without a message.
    for (Vector3 normal : candidates) {
        if (!Unit(normal)) continue;
        BasicPlan extended = plan;
        added.normal = normal;
        extended.planes.push_back(added);
        const Prediction p = PredictBasicCore(extended, same);
        // A candidate can still be refused, for example when one more plane takes the plan over
        // the limit on planes or samples.
        if (!p.ok) continue;
        const double after = uncertainty::WorstDisplacement(p);
        out.candidates.push_back({normal, p.rank, after});
        // Rank comes first, as a plane that fixes one more direction is worth more than a smaller
        // displacement at the old rank. Equal ranks go to the strictly smaller displacement, so
        // the earliest of equals stays.
        const bool better = !best.found || p.rank > best.rank_after ||
                            (p.rank == best.rank_after && after < best.worst_after_mm);
        if (!better) continue;
        best.found = true;
        best.normal = normal;
        best.point = added.point;
        best.samples = added.samples;
        best.rank_after = p.rank;
        best.worst_after_mm = after;
    }
    if (!best.found) return;
    const std::string where = FormatText("a plane with normal %s through (%.0f, %.0f, %.0f) mm with %d samples",
                                         uncertainty::DirectionText(best.normal.data()).c_str(), best.point[0],
                                         best.point[1], best.point[2], best.samples);
    uncertainty::DescribeNextBest(best, before, where, "plane", out.parameter_count, out.rank);
    out.next_best = best;
}

// Where the planes of measured samples lie, for a next plane to be proposed among them.
struct SamplePlanes {
    Vector3 centre{};     // mean of the planes' points
    int samplesPerPlane = 0;
};

// The prediction of measured samples with `added` planes (as a plan lays its lines) on top.
Prediction FromSamples(const std::vector<BasicSample>& samples, bool endPoints, const PlanNoise& noise,
                       const PlanOptions& options, const std::vector<PlannedPlane>& added, SamplePlanes* where) {
    // The planes of the samples, each with its samples' own lines: the information of the lines
    // where they are (in the accessory frame; the calibration moves them by well under a degree and
    // a millimetre, which the prediction does not feel).
    Prediction out;
    out.job = "basic";
    out.problem = CheckNoise(noise);
    if (!out.problem.empty()) return out;
    if (static_cast<int>(samples.size()) < uncertainty::kRefinementMinimumSamples) {
        out.problem = FormatText("%zu samples: the refinement needs at least %d", samples.size(),
                                 uncertainty::kRefinementMinimumSamples);
        return out;
    }
    Information info(kParameters, kRotations);
    const double w = DirectionWeight(noise);
    const double variance = noise.point_mm * noise.point_mm / uncertainty::kHuberEfficiency;
    std::vector<Vector3> normals, planePoints;
    std::vector<std::vector<double>> offsets;  // per plane: Σ j over its point rows
    std::vector<double> points;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const BasicSample& s = samples[i];
        // Copies are normalised so that the samples stay unchanged and the rows below carry unit
        // vectors.
        Vector3 n = s.plane_normal, d = s.direction;
        if (!Finite(s.start) || !Finite(s.end) || !Finite(s.plane_point) || !Unit(n) || !Unit(d)) {
            out.problem = FormatText("sample %zu holds a value that is not a finite number, or a zero direction or normal", i + 1);
            return out;
        }
        // The count of known planes stands for "no match yet"; the search overwrites it with a
        // group's index when one fits.
        std::size_t plane = normals.size();
        for (std::size_t g = 0; g < normals.size(); ++g) {
            const Vector3& m = normals[g];
            bool same = std::fabs(Dot(m, planePoints[g]) - Dot(n, s.plane_point)) <= kSamePlaneOffsetMm;
            // Components are compared with their signs, so one plane given with opposite normals
            // makes two groups, each with an offset error of its own.
            for (int k = 0; k < 3 && same; ++k) same = std::fabs(m[static_cast<std::size_t>(k)] - n[static_cast<std::size_t>(k)]) <= kSamePlaneNormal;
            if (same) plane = g;
        }
        if (plane == normals.size()) {
            // The first sample of a group stays its reference, so later samples are compared with
            // it and not with a running mean.
            normals.push_back(n);
            planePoints.push_back(s.plane_point);
            offsets.emplace_back(kParameters, 0.0);
        }
        const Vector3 m = Lever(n);
        const Vector3* rows[2] = {&s.start, &s.end};
        for (int k = 0; k < (endPoints ? 2 : 1); ++k) {
            // The row is the derivative of the point's distance from the plane: a small turn about
            // Z moves the point by e_z × x, and n·(e_z × x) equals (n × e_z)·x.
            const double j[kParameters] = {Dot(m, *rows[k]), n[0], n[1], n[2]};
            info.AddNormal(j, 1.0);
            info.AddMeat(j, variance);
            // The rows are summed by plane here and squared after the loop, when the groups are
            // complete.
            for (int p = 0; p < kParameters; ++p) offsets[plane][static_cast<std::size_t>(p)] += j[p];
            for (double x : *rows[k]) points.push_back(x);
        }
        // The direction residual is scaled by w, so its variance below carries w² as well.
        const double j[kParameters] = {w * Dot(m, d), 0.0, 0.0, 0.0};
        info.AddNormal(j, 1.0);
        info.AddMeat(j, w * w * noise.direction * noise.direction / uncertainty::kHuberEfficiency);
        info.samples += 1;
        info.residuals += endPoints ? 3 : 2;
    }
    // Each plane's offset is independent of the others', so every group's sum is squared on its
    // own and the results are added.
    for (const std::vector<double>& b : offsets) info.AddOuter(info.meat, b.data(), b.data(), noise.plane_offset_mm * noise.plane_offset_mm);
    if (where != nullptr && !planePoints.empty()) {
        // Each plane counts once, however many samples it holds, so a densely measured plane does
        // not pull the centre towards itself.
        for (const Vector3& point : planePoints)
            for (std::size_t k = 0; k < 3; ++k) where->centre[k] += point[k] / static_cast<double>(planePoints.size());
        where->samplesPerPlane = std::max(1, static_cast<int>(samples.size() / planePoints.size()));
    }
    // Just the noise and the end-point flag are taken over; the line spread, the lengths and the
    // translation keep the defaults of BasicPlan.
    BasicPlan layout;
    layout.noise = noise;
    layout.end_points = endPoints;
    for (const PlannedPlane& plane : added) {
        AddPlane(layout, plane, info, points);
        normals.push_back(plane.normal);
        info.samples += plane.samples;
        info.residuals += plane.samples * (endPoints ? 3 : 2);
    }
    uncertainty::Summarise(info, options.has_volume ? options.volume : uncertainty::BoxAround(points), out);
    NameCauses(normals, info.samples, out, out.warnings);
    out.ok = true;
    return out;
}

}  // namespace

Prediction PredictBasic(const BasicPlan& plan, const PlanOptions& options) {
    Prediction out = PredictBasicCore(plan, options);
    // A refused plan goes back as it is, with its reason, because it has no volume or rank to
    // compare candidates against.
    if (out.ok && options.suggest_next) SuggestNextPlane(plan, options, out);
    return out;
}

Prediction PredictBasicFromSamples(const std::vector<BasicSample>& samples, bool endPoints, const PlanNoise& noise,
                                   const PlanOptions& options) {
    SamplePlanes where;
    Prediction out = FromSamples(samples, endPoints, noise, options, {}, &where);
    if (!out.ok || !options.suggest_next) return out;
    // The next plane as a plan would lay it: through the middle of the measured planes, with as
    // many lines as each of them holds, in the same working volume.
    PlanOptions same = options;
    // Holding the volume keeps a candidate from being judged on a box that its own lines have
    // enlarged.
    same.has_volume = true;
    same.volume = out.volume;
    const double before = uncertainty::WorstDisplacement(out);
    const std::vector<Vector3> candidates =
        options.candidate_normals.empty() ? uncertainty::DefaultCandidates() : options.candidate_normals;
    NextBestPlane best;
    for (Vector3 normal : candidates) {
        if (!Unit(normal)) continue;
        PlannedPlane added;
        added.point = where.centre;
        added.normal = normal;
        added.samples = where.samplesPerPlane;
        // Each candidate sums all the samples again. The null pointer matters: the centre is
        // accumulated with +=, so passing the same struct again would shift the point for later
        // candidates.
        const Prediction p = FromSamples(samples, endPoints, noise, same, {added}, nullptr);
        if (!p.ok) continue;
        const double after = uncertainty::WorstDisplacement(p);
        out.candidates.push_back({normal, p.rank, after});
        // Skips a candidate that does not beat the best so far on rank, then on displacement. The
        // negated comparison also skips equal or NaN displacements once a best exists.
        if (best.found && (p.rank < best.rank_after || (p.rank == best.rank_after && !(after < best.worst_after_mm))))
            continue;
        best.found = true;
        best.normal = normal;
        best.point = added.point;
        best.samples = added.samples;
        best.rank_after = p.rank;
        best.worst_after_mm = after;
    }
    // With no usable candidate the prediction itself is still returned, just without a proposal.
    if (!best.found) return out;
    const std::string text = FormatText("a plane with normal %s through (%.0f, %.0f, %.0f) mm with %d samples",
                                        uncertainty::DirectionText(best.normal.data()).c_str(), best.point[0],
                                        best.point[1], best.point[2], best.samples);
    // Here out.rank is still the rank without the added plane, so it can be set against
    // best.rank_after.
    uncertainty::DescribeNextBest(best, before, text, "plane", out.parameter_count, out.rank);
    out.next_best = best;
    return out;
}

}  // namespace gyracal
