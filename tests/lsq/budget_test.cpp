// The uncertainty budget: its sources add up, with their correlations, to the refinement's own
// covariance, and each error the data are given lands in the source named after it.

#include "lsq/budget.h"

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "lsq/basic_refinement.h"
#include "lsq/multifile_refinement.h"
#include "lsq/refinement_result.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"

namespace gyracal::testing {
namespace {

using refinement::RefinementResult;
using simulation::BasicSimulation;
using simulation::BasicSimulationOptions;

constexpr double kClosure = 1e-9;

refinement::BasicRefinementInput InputOf(const BasicSimulation& simulation) {
    refinement::BasicRefinementInput input;
    input.hasEndPoints = simulation.endPoints;
    input.smrRadius = 19.05;
    for (const auto& s : simulation.samples) {
        refinement::BasicSample sample{};
        const Vec3* from[5] = {&s.startPoint, &s.direction, &s.endPoint, &s.planePoint, &s.planeNormal};
        double* to[5] = {sample.start, sample.direction, sample.end, sample.planePoint, sample.normal};
        for (int v = 0; v < 5; ++v) {
            to[v][0] = from[v]->x;
            to[v][1] = from[v]->y;
            to[v][2] = from[v]->z;
        }
        input.samples.push_back(sample);
    }
    return input;
}

// Every sample's plane record moved along its normal by its own error.
void OffsetEachPlaneRecord(BasicSimulation& simulation, double sigmaMm, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> offset(0.0, sigmaMm);
    for (auto& sample : simulation.samples) {
        const double shift = offset(random);
        sample.planePoint.x += shift * sample.planeNormal.x;
        sample.planePoint.y += shift * sample.planeNormal.y;
        sample.planePoint.z += shift * sample.planeNormal.z;
    }
}

// Σ sources + Σ correlations against the covariance, element by element, relative to the
// parameters' standard uncertainties.
double ClosureOf(const UncertaintyBudget& budget, const std::vector<double>& covariance, int p) {
    std::vector<double> sum(covariance.size(), 0.0);
    for (const BudgetSource& s : budget.sources) {
        for (std::size_t e = 0; e < sum.size(); ++e) sum[e] += s.covariance[e];
    }
    for (const BudgetCorrelation& c : budget.correlations) {
        for (std::size_t e = 0; e < sum.size(); ++e) sum[e] += c.covariance[e];
    }
    double worst = 0.0;
    for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
            const double scale = std::sqrt(covariance[static_cast<std::size_t>(r * p + r)] * covariance[static_cast<std::size_t>(c * p + c)]);
            worst = std::fmax(worst, std::fabs(sum[static_cast<std::size_t>(r * p + c)] - covariance[static_cast<std::size_t>(r * p + c)]) / scale);
        }
    }
    return worst;
}

const BudgetSource& Source(const UncertaintyBudget& budget, const std::string& id) {
    for (const BudgetSource& s : budget.sources) {
        if (s.id == id) return s;
    }
    ADD_FAILURE() << "no source " << id;
    return budget.sources.front();
}

struct BasicCase {
    const char* name;
    double pointNoiseMm;
    double directionNoise;
    double recordOffsetMm;   // each sample's own plane record
    double planeOffsetMm;    // one offset per plane, shared by its samples
    double tailDof;
    const char* dominant;    // the source that must hold the largest share of `parameter`
    int parameter;
    double share;            // at least this share
};

TEST(UncertaintyBudget, BasicSourcesAddUpToTheCovarianceAndNameTheErrorGiven) {
    const BasicCase cases[] = {
        {"scanner noise alone", 0.005, 1e-4, 0.0, 0.0, 0.0, "scanner_points", 3, 0.8},
        {"plane records alone", 0.0005, 1e-7, 0.01, 0.0, 0.0, "tracker_planes", 3, 0.8},
        // Directions far better than the points: their weight makes them fix the angle.
        {"precise directions fix the angle", 0.005, 1e-6, 0.0, 0.0, 0.0, "directions", 0, 0.8},
        {"an offset per plane", 0.001, 1e-7, 0.0, 0.02, 0.0, "plane_offsets", 3, 0.6},
        {"heavy tails", 0.005, 1e-5, 0.0, 0.0, 3.0, "scanner_points", 3, 0.4},
    };
    for (const BasicCase& c : cases) {
        BasicSimulationOptions options;
        options.seed = 5;
        options.sampleCount = 400;
        options.planeCount = 40;
        options.pointNoiseMm = c.pointNoiseMm;
        options.directionNoise = c.directionNoise;
        options.planeOffsetMm = c.planeOffsetMm;
        options.noiseTailDof = c.tailDof;
        BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
        OffsetEachPlaneRecord(simulation, c.recordOffsetMm, 11);
        const RefinementResult r = refinement::RefineBasic(InputOf(simulation), simulation.truth);
        ASSERT_EQ(r.status, refinement::RefinementStatus::Refined) << c.name;
        const UncertaintyBudget& b = r.budget;
        ASSERT_TRUE(b.available) << c.name;
        EXPECT_EQ(b.parameters, (std::vector<std::string>{"rz", "tx", "ty", "tz"}));
        EXPECT_LT(ClosureOf(b, r.robustCovariance, 4), kClosure) << c.name;
        EXPECT_LT(b.closure, kClosure) << c.name;
        const BudgetSource& dominant = Source(b, c.dominant);
        EXPECT_GT(dominant.share[static_cast<std::size_t>(c.parameter)], c.share) << c.name;
        // Directions move the angle, not the translation (beyond what the angle carries over).
        EXPECT_LT(Source(b, "directions").share[3], 0.01) << c.name;
        // The parameter's standard uncertainty, in the shown unit, is the run's.
        const double scale = c.parameter == 0 ? 180.0 / 3.14159265358979323846 : 1.0;
        EXPECT_NEAR(b.total_uncertainty[static_cast<std::size_t>(c.parameter)],
                    std::sqrt(r.robustCovariance[static_cast<std::size_t>(5 * c.parameter)]) * scale, 1e-15);
        // A source's sensitivity carries its input to its share of the parameter.
        if (dominant.input_uncertainty > 0.0) {
            EXPECT_NEAR(dominant.sensitivity[static_cast<std::size_t>(c.parameter)] * dominant.input_uncertainty,
                        std::fabs(dominant.uncertainty[static_cast<std::size_t>(c.parameter)]), 1e-12)
                << c.name;
        }
        // Gaussian noise leaves nearly nothing beyond 3 σ; Student's t with 3 dof a visible share.
        const double lack = Source(b, "lack_of_fit").share[3];
        if (c.tailDof > 0.0) {
            EXPECT_GT(lack, 0.01) << c.name;
        } else {
            EXPECT_LT(lack, 0.05) << c.name;
        }
    }
    // The scanner noise itself is recovered as the points' own input.
    BasicSimulationOptions options;
    options.seed = 9;
    options.sampleCount = 400;
    options.pointNoiseMm = 0.004;
    options.directionNoise = 1e-7;
    const BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
    const RefinementResult r = refinement::RefineBasic(InputOf(simulation), simulation.truth);
    // Coordinates with σ each: the distance along a unit normal has σ too.
    EXPECT_NEAR(Source(r.budget, "scanner_points").input_uncertainty, 0.004, 0.0005);
}

TEST(UncertaintyBudget, MultiFileSourcesAddUpToTheCovarianceWithTheirPlaneFitsAndPoses) {
    simulation::MultiFileScenario scenario;
    scenario.seed = 3;
    scenario.files = 4;
    scenario.recordsPerFile = 60;
    scenario.pointsPerRecord = 40;
    scenario.planePointsPerFile = 30;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.poseNoiseMm = 0.01;
    scenario.directory = "budget_data";
    simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(GenerateFiles(scenario, data));
    const RefinementResult r =
        refinement::RefineMultiFileFromFiles(data.files.data(), static_cast<int>(data.files.size()), data.start, data.truth);
    ASSERT_EQ(r.status, refinement::RefinementStatus::Refined);
    const UncertaintyBudget& b = r.budget;
    ASSERT_TRUE(b.available);
    EXPECT_EQ(b.parameters, (std::vector<std::string>{"rx", "ry", "rz", "tx", "ty", "tz"}));
    EXPECT_LT(ClosureOf(b, r.robustCovariance, 6), kClosure);
    for (const char* id : {"scanner_points", "poses", "tracker_planes", "file_offsets", "lack_of_fit"}) Source(b, id);
    // With a pose error per record far above what 40 points of scanner noise average to, what a
    // record's points share outweighs what each has alone.
    double poses = 0.0, scanner = 0.0;
    for (int k = 3; k < 6; ++k) {
        poses += Source(b, "poses").variance[static_cast<std::size_t>(k)];
        scanner += Source(b, "scanner_points").variance[static_cast<std::size_t>(k)];
    }
    EXPECT_GT(poses, scanner);
    EXPECT_GT(Source(b, "tracker_planes").variance[5], 0.0);
}

}  // namespace
}  // namespace gyracal::testing
