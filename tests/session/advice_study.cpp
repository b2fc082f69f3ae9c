/*
 * Simulates one calibration session per seed and counts the planes it takes to meet the target in
 * two orders. One simulated data set is split by plane, so both counts draw on identical samples.
 * Each count starts from one plane's samples, evaluates them, and appends another plane's until
 * the target is met or none is left. The two runs share one random generator, so the order of the
 * calls affects the result.
 */
#include "advice_study.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "session/session_model.h"
#include "simulation/basic_simulation.h"

namespace gyracal::study {

namespace {

using cli::session::Evaluate;
using cli::session::SessionSettings;
using cli::session::SessionUpdate;

constexpr double kPi = 3.14159265358979323846;
constexpr int kLinesPerPlane = 20;

// Tilts of 10, 35 and 60° from +Z at four azimuths: some nearly parallel, some far apart.
std::vector<Vector3> CandidateNormals() {
    std::vector<Vector3> normals;
    for (double tilt : {10.0, 35.0, 60.0})
        for (int a = 0; a < 4; ++a) {
            // The tilt is also added to the azimuth, so the three rings don't line up: tilt 35
            // with a = 1 points to 125°.
            const double t = tilt * kPi / 180.0, phi = (a * 90.0 + tilt) * kPi / 180.0;
            normals.push_back({std::sin(t) * std::cos(phi), std::sin(t) * std::sin(phi), std::cos(t)});
        }
    return normals;
}

// Planes added in `order` until the target is met; candidates + 1 when it never is.
int PlanesToTarget(const std::vector<std::vector<BasicSample>>& byPlane, const std::vector<Vector3>& normals,
                   int first, bool advised, std::mt19937& random) {
    std::vector<int> left;
    for (int p = 0; p < kAdviceCandidates; ++p)
        if (p != first) left.push_back(p);
    std::shuffle(left.begin(), left.end(), random);
    SessionSettings settings;
    settings.target.translationMm = kAdviceTargetMm;
    std::vector<BasicSample> samples = byPlane[static_cast<std::size_t>(first)];
    // `count` is the number of planes already in `samples`, starting at 1 for `first`.
    for (int count = 1;; ++count) {
        settings.candidates.clear();
        for (int p : left) settings.candidates.push_back(normals[static_cast<std::size_t>(p)]);
        const SessionUpdate u = Evaluate(samples, true, settings);
        if (u.targetReached) return count;
        // Checked after the evaluation, so the full set of 12 still gets its chance before 13 is
        // returned.
        if (left.empty()) return kAdviceCandidates + 1;
        std::size_t next = 0;  // random: the shuffled order
        // The advised normal is matched by exact equality; without advice or a match, `next` stays
        // 0 and the shuffled order decides.
        if (advised && u.next.found)
            for (std::size_t i = 0; i < left.size(); ++i)
                if (normals[static_cast<std::size_t>(left[i])] == u.next.normal) next = i;
        const auto& add = byPlane[static_cast<std::size_t>(left[next])];
        samples.insert(samples.end(), add.begin(), add.end());
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(next));
    }
}

}  // namespace

AdviceSession SimulateAdviceSession(int seed) {
    const std::vector<Vector3> normals = CandidateNormals();
    simulation::BasicSimulationOptions o;
    o.seed = static_cast<std::uint64_t>(seed);
    o.planeCount = kAdviceCandidates;
    o.sampleCount = kAdviceCandidates * kLinesPerPlane;
    o.pointNoiseMm = 0.02;
    o.directionNoise = 2e-4;
    for (int p = 0; p < kAdviceCandidates; ++p) {
        const Vector3& n = normals[static_cast<std::size_t>(p)];
        o.planeNormals.push_back({n[0], n[1], n[2]});
        o.planePoints.push_back({120.0 * n[0], 120.0 * n[1], 40.0 * (p % 3)});
    }
    const simulation::BasicSimulation sim = simulation::SimulateBasicCalibration(o);
    const std::vector<BasicSample> all = simulation::EngineSamples(sim);
    // The simulator cycles through the planes.
    std::vector<std::vector<BasicSample>> byPlane(kAdviceCandidates);
    // Sample i belongs to plane i % 12, so sample 25 goes to plane 1.
    for (std::size_t i = 0; i < all.size(); ++i) byPlane[i % kAdviceCandidates].push_back(all[i]);
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    const int first = static_cast<int>(random() % kAdviceCandidates);
    AdviceSession s;
    s.seed = seed;
    s.advisedPlanes = PlanesToTarget(byPlane, normals, first, true, random);
    // The generator has advanced through the advised run's shuffle, so swapping these calls would
    // change the figures for a seed.
    s.randomPlanes = PlanesToTarget(byPlane, normals, first, false, random);
    return s;
}

}  // namespace gyracal::study
