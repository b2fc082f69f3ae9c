#ifndef GYRACAL_TESTS_CLI_CLI_RUNNER_H
#define GYRACAL_TESTS_CLI_CLI_RUNNER_H

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "simulation/multifile_simulation.h"

namespace gyracal::testing {

struct CliResult {
    int exitStatus = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the gyracal program with `args` in the current directory, standard output and error each
// into a file (so neither is a terminal). `environment` entries are set (an empty value unsets).
CliResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment = {});

// The path of the program under test; empty when the tool is not built.
std::string CliPath();

// The stand-in gnuplot (fake_gnuplot/), as the program under test is to be told it: on Windows the
// path beside this test program as Windows names it; empty when it is not built.
std::string FakeGnuplotPath();

// The program's standard output as one JSON object; a test failure showing both outputs (and an
// empty object) when it is not JSON.
nlohmann::json JsonOutput(const CliResult& result);

// `matrix` (row-major 4×4) as a matrix file the program reads back to the last bit: 16 numbers,
// one row a line.
void WriteMatrixFile(const std::string& path, const double* matrix);

// "multi" and one "--pair SCAN PLANE" per generated file pair.
std::vector<std::string> MultiPairArguments(const simulation::GeneratedMultiFileData& data);

}  // namespace gyracal::testing

#endif
