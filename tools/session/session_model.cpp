/*
 * Works out what a session knows from the samples so far. Evaluate groups the samples by plane,
 * runs the engine, feeds the noise the engine found into two predictions, and only then checks the
 * target, since MeetsTarget needs the rank the first prediction gives. The grouping of PlaneIndex
 * serves the plane count, the residuals and the plan alike, so the three agree on what a plane is.
 * UpdateLines puts the finished update into words for the terminal.
 */
#include "session/session_model.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

namespace gyracal::cli::session {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Plane points and normals of one plane agree to this (mm, and in the normal's components).
constexpr double kSamePlane = 1e-3;

bool SamePlane(const BasicSample& a, const Vector3& point, const Vector3& normal) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.plane_point[i] - point[i]) > kSamePlane || std::fabs(a.plane_normal[i] - normal[i]) > kSamePlane)
            return false;
    return true;
}

// Which plane each sample is on, planes in the order their first sample came.
std::vector<int> PlaneIndex(const std::vector<BasicSample>& samples, std::vector<PlaneResidual>* planes) {
    // A plane keeps the point and normal of its first sample, so the tolerance is measured from
    // there and does not drift as samples join. Samples on planes A, B, A give the indices 0, 1, 0
    // and the counts 2 and 1. `planes` is added to, so it has to come in empty.
    std::vector<int> index;
    index.reserve(samples.size());
    for (const BasicSample& s : samples) {
        int found = -1;
        for (std::size_t p = 0; p < planes->size() && found < 0; ++p)
            if (SamePlane(s, (*planes)[p].point, (*planes)[p].normal)) found = static_cast<int>(p);
        if (found < 0) {
            PlaneResidual plane;
            plane.point = s.plane_point;
            plane.normal = s.plane_normal;
            planes->push_back(plane);
            found = static_cast<int>(planes->size()) - 1;
        }
        ++(*planes)[static_cast<std::size_t>(found)].samples;
        index.push_back(found);
    }
    return index;
}

// The refinement's point residuals come sample by sample, start points first, then end points
// (groups 0 and 1): the k-th of a group is sample k's.
void ResidualsByPlane(const Refinement& r, const std::vector<int>& planeOf, std::vector<PlaneResidual>* planes) {
    std::vector<double> sum(planes->size(), 0.0);
    std::vector<int> count(planes->size(), 0);
    // One counter for each group, as a residual's place within its group names its sample. With 3
    // samples, the fourth residual is the first of group 1 and belongs to sample 0.
    std::size_t seen[2] = {0, 0};
    for (std::size_t i = 0; i < r.residuals.size() && i < r.residual_groups.size(); ++i) {
        const int group = r.residual_groups[i];
        if (group != 0 && group != 1) continue;
        const std::size_t sample = seen[group]++;
        if (sample >= planeOf.size()) continue;
        const auto p = static_cast<std::size_t>(planeOf[sample]);
        // Start and end points of a plane share one sum. Residuals of 3 and 4 mm give sqrt(25 /
        // 2), about 3.54 mm.
        sum[p] += r.residuals[i] * r.residuals[i];
        ++count[p];
    }
    for (std::size_t p = 0; p < planes->size(); ++p)
        (*planes)[p].rmsMm = count[p] > 0 ? std::sqrt(sum[p] / count[p]) : kNaN;
}

std::string Figure(double value, const char* unit) {
    return std::isfinite(value) ? fmt::format("{:.3g} {}", value, unit) : std::string("unbounded");
}

std::string NormalText(const Vector3& n) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", n[0], n[1], n[2]); }

}  // namespace

// NaN stands for a missing uncertainty, so that it fails each comparison with a target, prints as
// "unbounded" and becomes null in the JSON.
double UncertaintyMm(const SessionUpdate& u) {
    return u.recommendation.has_uncertainty ? u.recommendation.expanded_translation_mm : kNaN;
}

double UncertaintyDeg(const SessionUpdate& u) {
    return u.recommendation.has_uncertainty ? u.recommendation.expanded_rotation_deg : kNaN;
}

bool MeetsTarget(const SessionUpdate& u, const Target& target) {
    // Without a target nothing counts as reached, so the session goes on asking for planes. A rank
    // below the parameter count means that some direction is still not fixed, whatever U says.
    if (!target.Any() || !u.recommendation.has_uncertainty || u.rank < u.parameters) return false;
    // Written as !(U <= target) because a NaN U must fail; U > target would be false for NaN and
    // let it through. When both targets are set, both have to be met.
    if (target.translationMm && !(UncertaintyMm(u) <= *target.translationMm)) return false;
    if (target.rotationDeg && !(UncertaintyDeg(u) <= *target.rotationDeg)) return false;
    return true;
}

int CountPlanes(const std::vector<BasicSample>& samples) {
    std::vector<PlaneResidual> planes;
    PlaneIndex(samples, &planes);
    return static_cast<int>(planes.size());
}

SessionUpdate Evaluate(const std::vector<BasicSample>& samples, bool endPoints, const SessionSettings& settings) {
    SessionUpdate u;
    u.samples = static_cast<int>(samples.size());
    // Fills u.residuals with one entry for each plane. planeOf stays in sample order, which
    // ResidualsByPlane relies on to match residuals to planes.
    const std::vector<int> planeOf = PlaneIndex(samples, &u.residuals);
    u.planes = static_cast<int>(u.residuals.size());

    BasicOptions options;
    options.samples = samples;
    options.samples_have_end_points = endPoints;
    options.current_matrix = settings.current;
    options.write_files = 0;
    options.refine = true;
    const auto t0 = std::chrono::steady_clock::now();
    const BasicRun run = RunBasic(options);
    const auto t1 = std::chrono::steady_clock::now();
    u.engineMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    u.result = run.result;
    u.recommendation = run.recommendation;
    if (run.refinement) {
        u.refined = run.refinement->status == RefinementStatus::Refined;
        u.iterations = run.refinement->iterations;
        ResidualsByPlane(*run.refinement, planeOf, &u.residuals);
    }

    // The prediction with the noise the data show, so that its figures are of this session's size.
    PlanNoise noise;
    // A sigma of zero, or no refinement at all, keeps the default noise of PlanNoise.
    if (run.refinement && run.refinement->robust_sigma_mm > 0.0) noise.point_mm = run.refinement->robust_sigma_mm;
    PlanOptions planOptions;
    planOptions.candidate_normals = settings.candidates;
    Prediction prediction;
    try {
        prediction = PredictBasicFromSamples(samples, endPoints, noise, planOptions);
    } catch (const std::exception& e) {
        // A failed prediction is kept as text, so the engine's answer above still reaches the
        // caller.
        prediction.problem = e.what();
    }
    // Replaces the initial 0, which would be shown as a predicted U of 0 mm.
    u.aheadMm = kNaN;
    if (prediction.ok) {
        u.rank = prediction.rank;
        u.parameters = prediction.parameter_count;
        u.weakest = prediction.weakest_direction;
        u.unobservable = prediction.unobservable;
        // The next plane: the plan's choice among its candidates for the planes measured so far,
        // each with its count of lines placed as a plan places them.
        BasicPlan plan;
        plan.end_points = endPoints;
        plan.noise = noise;
        for (const PlaneResidual& p : u.residuals) plan.planes.push_back({p.point, p.normal, p.samples});
        try {
            const Prediction ahead = PredictBasic(plan, planOptions);
            if (ahead.ok) u.next = ahead.next_best;
        } catch (const std::exception&) {
            // Only the suggestion is lost here; the rank and the weakest direction set above stay.
            u.next = NextBestPlane{};
        }
        // The measured U scaled as the prediction says the next plane scales the worst displacement.
        const double before = u.next.worst_before_mm;
        const double after = u.next.worst_after_mm;
        // With a measured U of 0.4 mm and a worst displacement going from 2.0 to 1.5 mm, the
        // predicted U is 0.4 * 1.5 / 2.0 = 0.3 mm. An infinite or zero value before gives no
        // usable ratio, so aheadMm stays NaN.
        if (u.next.found && std::isfinite(before) && before > 0.0 && std::isfinite(after))
            u.aheadMm = UncertaintyMm(u) * after / before;
    } else {
        // The rank is still 0 of 4 parameters here, so MeetsTarget below returns false even if the
        // engine's U is small enough.
        u.weakest = "no prediction: " + prediction.problem;
    }

    u.predictionMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
    u.targetReached = MeetsTarget(u, settings.target);
    // A reached target comes before any suggestion, even when a next plane was found.
    if (u.targetReached)
        u.advice = "target reached: stop measuring";
    else if (u.next.found)
        u.advice = fmt::format("measure next: a plane with normal {} through ({:.0f}, {:.0f}, {:.0f}) mm", NormalText(u.next.normal),
                               u.next.point[0], u.next.point[1], u.next.point[2]);
    else
        u.advice = "measure another plane, tilted unlike the ones so far";
    return u;
}

std::string UpdateLines(const SessionUpdate& u, const Target& target) {
    std::string text = fmt::format("plane {} ({} samples): U {} / {} (k={:.3g}), rank {}/{}\n", u.planes, u.samples,
                                   Figure(UncertaintyMm(u), "mm"), Figure(UncertaintyDeg(u), "deg"),
                                   u.recommendation.coverage_factor, u.rank, u.parameters);
    text += "  " + u.recommendation.verdict + "\n";
    if (!u.weakest.empty()) text += "  weakest: " + u.weakest + "\n";
    text += "  " + u.advice;
    if (!u.targetReached && std::isfinite(u.aheadMm)) text += fmt::format(" (predicted U {:.3g} mm)", u.aheadMm);
    if (!u.targetReached && target.Any()) {
        std::string wanted;
        if (target.translationMm) wanted += fmt::format("{} mm", *target.translationMm);
        // The comma appears only after a translation target: "0.1 mm, 0.05 deg" for both, "0.05
        // deg" for the rotation alone.
        if (target.rotationDeg) wanted += (wanted.empty() ? "" : ", ") + fmt::format("{} deg", *target.rotationDeg);
        text += "; target " + wanted;
    }
    return text + "\n";
}

}  // namespace gyracal::cli::session
