#ifndef GYRACAL_TESTS_WINDOWS_FIDELITY_FIDELITY_CASES_H
#define GYRACAL_TESTS_WINDOWS_FIDELITY_FIDELITY_CASES_H

// The table of simulated data sets that the Linux library and the DLL must answer alike: basic
// sets and multi-file sets of 1–3 files, several seeds, clean and with noise, heavy tails, offsets
// and outliers, and a few that end in a refusal or a failure, since those paths print and write too.

#include <string>
#include <vector>

#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::fidelity {

struct BasicCase {
    std::string name;
    simulation::BasicSimulationOptions options;
    int currentMatrixNumber = 1;
};

struct MultiFileCase {
    std::string name;
    simulation::MultiFileScenario scenario;
    int count = 0;               // how many of the files the call is given (0: all)
    double toleranceMm = 0.0;    // > 0: a tolerance buffer is passed with this in element 0
};

std::vector<BasicCase> BasicCases();
std::vector<MultiFileCase> MultiFileCases();

}  // namespace gyracal::fidelity

#endif
