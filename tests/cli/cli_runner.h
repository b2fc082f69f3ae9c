#ifndef GYRACAL_TESTS_CLI_CLI_RUNNER_H
#define GYRACAL_TESTS_CLI_CLI_RUNNER_H

#include <map>
#include <string>
#include <vector>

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

}  // namespace gyracal::testing

#endif
