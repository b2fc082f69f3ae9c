#include "plots/gnuplot.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

GnuplotOutcome RunGnuplot(const std::string& folder, const std::string& scriptName) {
    const std::string program = FindGnuplot();
    if (program.empty()) return GnuplotOutcome::NotInstalled;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return GnuplotOutcome::Failed;
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        const std::string logName = scriptName + ".log";
        const int log = ::open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
        ::execl(program.c_str(), "gnuplot", scriptName.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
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
