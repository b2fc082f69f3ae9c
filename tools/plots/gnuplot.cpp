#include "plots/gnuplot.h"

#include <fcntl.h>
#include <spawn.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace gyracal::cli {

std::string FindGnuplot() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream entries(path);
    for (std::string directory; std::getline(entries, directory, ':');) {
        if (directory.empty()) continue;
        const std::string candidate = directory + "/gnuplot";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

namespace {

// A gnuplot string literal: single quotes, a quote inside doubled.
std::string GnuplotQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

GnuplotOutcome RunGnuplot(const std::string& folder, const std::string& scriptName) {
    const std::string program = FindGnuplot();
    if (program.empty()) return GnuplotOutcome::NotInstalled;
    namespace fs = std::filesystem;
    // gnuplot itself changes into the folder (its script names its pictures relative to it), and
    // its output goes to the log opened for the child alone: this process keeps its own working
    // directory and standard streams.
    const std::string base = fs::absolute(folder).string();
    const std::string logPath = (fs::path(base) / (scriptName + ".log")).string();
    const std::string change = "cd " + GnuplotQuoted(base);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return GnuplotOutcome::Failed;
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_APPEND, 0644);
    std::string arg0 = "gnuplot", arg1 = "-e", arg3 = scriptName;
    std::string arg2 = change;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), nullptr};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return GnuplotOutcome::Failed;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return GnuplotOutcome::Failed;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? GnuplotOutcome::Drawn : GnuplotOutcome::Failed;
}

bool WriteTextFile(const std::string& path, const std::string& content, std::string* error) {
    std::ofstream out(path, std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
        if (error != nullptr) *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string GnuplotMissingMessage(const std::string& folder, const std::string& scriptName) {
    return fmt::format("gnuplot is not installed, so no pictures were drawn; install it with `sudo apt-get install "
                       "gnuplot-nox` (or `bash scripts/install-deps.sh demo`), then run `cd {} && gnuplot {}`; the "
                       "data files and the script are kept",
                       folder, scriptName);
}

PlotFiles DrawPlots(const std::string& folder, const std::vector<PlotSource>& sources, const std::string& scriptName,
                    const std::vector<std::string>& pictureNames) {
    namespace fs = std::filesystem;
    PlotFiles files;
    const fs::path base(folder);
    std::string error;
    for (const auto& source : sources) {
        const std::string path = (base / source.name).string();
        if (!WriteTextFile(path, source.content, &error)) {
            files.messages.push_back(error);
            return files;
        }
        files.sources.push_back(path);
    }
    switch (RunGnuplot(folder, scriptName)) {
        case GnuplotOutcome::Drawn:
            for (const auto& picture : pictureNames) files.pictures.push_back((base / picture).string());
            break;
        case GnuplotOutcome::NotInstalled:
            files.messages.push_back(GnuplotMissingMessage(folder, scriptName));
            break;
        case GnuplotOutcome::Failed:
            files.messages.push_back(
                fmt::format("gnuplot failed; its messages are in {}", (base / (scriptName + ".log")).string()));
            break;
    }
    return files;
}

}  // namespace gyracal::cli
