#include "plots/gnuplot.h"

#include <fcntl.h>
#include <spawn.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "presentation/file_paths.h"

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
    // The child opens a fresh file that cannot be a planted link; it is renamed over the log after.
    const std::string temporaryLog = fmt::format("{}.tmp-{}", logPath, ::getpid());
    std::error_code ignored;
    fs::remove(temporaryLog, ignored);
    const std::string change = "cd " + GnuplotQuoted(base);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return GnuplotOutcome::Failed;
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, temporaryLog.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, temporaryLog.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW,
                                       0644);
    std::string arg0 = "gnuplot", arg1 = "-e", arg3 = scriptName;
    std::string arg2 = change;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), nullptr};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        fs::remove(temporaryLog, ignored);
        return GnuplotOutcome::Failed;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return GnuplotOutcome::Failed;
    }
    if (std::rename(temporaryLog.c_str(), logPath.c_str()) != 0) fs::remove(temporaryLog, ignored);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? GnuplotOutcome::Drawn : GnuplotOutcome::Failed;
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
    // gnuplot opens its pictures by name and would write through a link planted there: such a link
    // is taken away first, so that it makes a file of its own.
    for (const auto& picture : pictureNames) {
        std::error_code ignored;
        if (fs::is_symlink(base / picture, ignored)) fs::remove(base / picture, ignored);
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
