/*
 * Turns simulation options into a measurement file on disk and the same samples in memory, both
 * from a single simulation, so that file-based and in-memory runs can be compared.
 */
#include "support/basic_scenario.h"

#include <gtest/gtest.h>

namespace gyracal::testing {

BasicScenario WriteBasicScenario(const simulation::BasicSimulationOptions& options, const std::string& inputPath,
                                 const std::string& currentMatrixPath) {
    BasicScenario scenario;
    scenario.simulation = simulation::SimulateBasicCalibration(options);
    scenario.inputPath = inputPath;
    // A failed write is recorded without stopping, so the caller still receives a filled scenario.
    EXPECT_TRUE(simulation::WriteBasicSimulationFiles(scenario.simulation, inputPath, currentMatrixPath)) << inputPath;
    scenario.samples = simulation::EngineSamples(scenario.simulation);
    return scenario;
}

simulation::BasicSimulationOptions AcceptedBasicOptions(std::uint64_t seed) {
    simulation::BasicSimulationOptions options;
    // The seed alone varies between callers; equal seeds give equal data.
    options.seed = seed;
    options.sampleCount = 300;
    options.pointNoiseMm = 0.005;
    options.directionNoise = 0.0001;
    return options;
}

}  // namespace gyracal::testing
