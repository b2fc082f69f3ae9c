/*
 * Starts the command-line program under test as a child process and hands back its exit status and
 * both output streams, with helpers that build its arguments and input files and parse its output.
 * RunCli exists once for Windows and once for POSIX; both send the child's output to two fixed
 * files in the current directory, wait for it to end, then let CollectOutputs read and remove
 * them. Because the names are fixed, two runs must not overlap in one directory.
 */
#include "cli/cli_runner.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/test_support.h"

namespace gyracal::testing {

// A parse error becomes a non-fatal test failure instead of an exception, so the calling test goes
// on with the value returned here.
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
        // Seventeen significant digits are enough to get the same double back. The longest number,
        // such as -1.2345678901234567e-308, takes 24 characters, so with separator and terminator
        // 26 of the 32 are used.
        std::snprintf(number, sizeof number, "%.17g%c", matrix[i], i % 4 == 3 ? '\n' : ' ');
        text += number;
    }
    WriteFile(path, text);
}

std::vector<std::string> MultiPairArguments(const simulation::GeneratedMultiFileData& data) {
    std::vector<std::string> args = {"multi"};
    // planePaths must be at least as long as scanPaths, as both are read at the same index.
    for (std::size_t i = 0; i < data.scanPaths.size(); ++i)
        args.insert(args.end(), {"--pair", data.scanPaths[i], data.planePaths[i]});
    return args;
}

std::string FakeGnuplotPath() {
#ifndef GYRACAL_FAKE_GNUPLOT_PATH
    return {};
#elif defined(_WIN32)
    char self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A length that reaches the buffer size means the path was cut off, so it is not used.
    if (length == 0 || length >= MAX_PATH) return {};
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + "fake_gnuplot.exe";
#else
    return GYRACAL_FAKE_GNUPLOT_PATH;
#endif
}

std::string CliPath() {
#ifdef GYRACAL_CLI_PATH
    return GYRACAL_CLI_PATH;
#else
    return {};
#endif
}

namespace {

const std::string kOutPath = ".cli-stdout";
const std::string kErrPath = ".cli-stderr";

// Call this only once the child has ended and, on Windows, the parent's handles are closed: they
// are opened without delete sharing, so the removal would fail.
CliResult CollectOutputs(int exitStatus) {
    CliResult result;
    result.exitStatus = exitStatus;
    result.out = ReadFile(kOutPath);
    result.err = ReadFile(kErrPath);
    std::remove(kOutPath.c_str());
    std::remove(kErrPath.c_str());
    return result;
}

#ifdef _WIN32

// One argument as the started program's C library splits its command line.
std::string QuotedArgument(const std::string& argument) {
    // An empty argument needs the quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes escape only in front of a quote: such a run is doubled, plus one for the
        // quote itself, while a run before another character is kept.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE InheritableOutput(const std::string& path) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

#endif

}  // namespace

#ifdef _WIN32

// CreateProcess, the child inheriting this process's environment with `environment` applied for the
// call (and put back after it).
CliResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
    // The flag tells an unset variable from one set to an empty string, so that the former is
    // removed again afterwards.
    std::map<std::string, std::pair<bool, std::string>> saved;
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name.c_str());
        saved[name] = {old != nullptr, old != nullptr ? old : ""};
        ::SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    const HANDLE out = InheritableOutput(kOutPath);
    const HANDLE err = InheritableOutput(kErrPath);
    const std::string program = CliPath();
    std::string commandLine = QuotedArgument(program);
    for (const auto& arg : args) commandLine += " " + QuotedArgument(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    int exitStatus = -1;
    if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code)) exitStatus = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << program << ": error " << ::GetLastError();
    }
    ::CloseHandle(out);
    ::CloseHandle(err);
    for (const auto& [name, old] : saved)
        ::SetEnvironmentVariableA(name.c_str(), old.first ? old.second.c_str() : nullptr);
    return CollectOutputs(exitStatus);
}

#else

CliResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment) {
    const pid_t child = ::fork();
    if (child == 0) {
        // These changes happen after the fork, in the child alone, so the parent has nothing to
        // restore.
        for (const auto& [name, value] : environment) {
            if (value.empty()) ::unsetenv(name.c_str());
            else ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int out = ::open(kOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(kErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        const std::string program = CliPath();
        std::vector<char*> argv;
        // The pointers refer to program and args, which outlive the execv call; it returns only on
        // failure, and the child then ends with 127.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    return CollectOutputs(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

#endif

}  // namespace gyracal::testing
