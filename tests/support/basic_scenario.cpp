#include "support/basic_scenario.h"

#include <gtest/gtest.h>

namespace gyracal::testing {

namespace {

std::array<double, 3> Array(const Vec3& v) { return {v.x, v.y, v.z}; }

}  // namespace

BasicScenario WriteBasicScenario(const simulation::BasicSimulationOptions& options, const std::string& inputPath,
                                 const std::string& currentMatrixPath) {
    BasicScenario scenario;
    scenario.simulation = simulation::SimulateBasicCalibration(options);
    scenario.inputPath = inputPath;
    EXPECT_TRUE(simulation::WriteBasicSimulationFiles(scenario.simulation, inputPath, currentMatrixPath)) << inputPath;
    for (const simulation::SimulatedSample& s : scenario.simulation.samples) {
        BasicSample sample;
        sample.start = Array(s.startPoint);
        sample.direction = Array(s.direction);
        sample.end = Array(s.endPoint);
        sample.plane_point = Array(s.planePoint);
        sample.plane_normal = Array(s.planeNormal);
        scenario.samples.push_back(sample);
    }
    return scenario;
}

simulation::BasicSimulationOptions AcceptedBasicOptions(std::uint64_t seed) {
    simulation::BasicSimulationOptions options;
    options.seed = seed;
    options.sampleCount = 300;
    options.pointNoiseMm = 0.005;
    options.directionNoise = 0.0001;
    return options;
}

}  // namespace gyracal::testing
