#ifndef GYRACAL_TESTS_SUPPORT_BASIC_SCENARIO_H
#define GYRACAL_TESTS_SUPPORT_BASIC_SCENARIO_H

#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "simulation/basic_simulation.h"

namespace gyracal::testing {

// A simulated basic data set written as a measurement input file, with the same samples as the
// engine takes them in memory (the file holds 17 significant digits, so both carry the same
// doubles).
struct BasicScenario {
    simulation::BasicSimulation simulation;
    std::string inputPath;
    std::vector<BasicSample> samples;
};

// Writes `options`' data set to `inputPath` (and its current-matrix file, when the options ask for
// one, to `currentMatrixPath`). Fails the calling test when the files cannot be written.
BasicScenario WriteBasicScenario(const simulation::BasicSimulationOptions& options, const std::string& inputPath,
                                 const std::string& currentMatrixPath = std::string());

// A noisy data set that a run accepts: 300 samples on 8 planes, end points, no current matrix.
simulation::BasicSimulationOptions AcceptedBasicOptions(std::uint64_t seed = 7);

}  // namespace gyracal::testing

#endif
