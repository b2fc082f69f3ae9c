#include "cli/cli_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/test_support.h"

namespace gyracal::testing {

nlohmann::json JsonOutput(const CliResult& result) {
    try {
        return nlohmann::json::parse(result.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << result.out << result.err;
        return {};
    }
}

void WriteMatrixFile(const std::string& path, const double* matrix) {
    std::string text;
    char number[32];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(number, sizeof number, "%.17g%c", matrix[i], i % 4 == 3 ? '\n' : ' ');
        text += number;
    }
    WriteFile(path, text);
}

std::vector<std::string> MultiPairArguments(const simulation::GeneratedMultiFileData& data) {
    std::vector<std::string> args = {"multi"};
    for (std::size_t i = 0; i < data.scanPaths.size(); ++i)
        args.insert(args.end(), {"--pair", data.scanPaths[i], data.planePaths[i]});
    return args;
}

std::string CliPath() {
#ifdef GYRACAL_CLI_PATH
    return GYRACAL_CLI_PATH;
#else
    return {};
#endif
}

CliResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
    CliResult result;
    const std::string outPath = ".cli-stdout";
    const std::string errPath = ".cli-stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        for (const auto& [name, value] : environment) {
            if (value.empty()) ::unsetenv(name.c_str());
            else ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        const std::string program = CliPath();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return result;
}

}  // namespace gyracal::testing
