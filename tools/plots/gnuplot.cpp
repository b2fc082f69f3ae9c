#include "plots/gnuplot.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os.h"
#include "presentation/file_paths.h"

namespace gyracal::cli {

namespace {

// Set by --gnuplot; empty: looked for on PATH.
std::string chosenGnuplot;
bool (*gnuplotStop)() = nullptr;

// A gnuplot string literal: single quotes, a quote inside doubled (backslashes stay as they are).
std::string GnuplotQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

void UseGnuplot(const std::string& program) { chosenGnuplot = program; }

void StopGnuplotWhen(bool (*stopRequested)()) { gnuplotStop = stopRequested; }

std::string FindGnuplot() {
    if (!chosenGnuplot.empty()) return os::IsProgram(chosenGnuplot) ? AbsolutePath(chosenGnuplot) : std::string();
    return os::FindOnPath("gnuplot");
}

GnuplotOutcome RunGnuplot(const std::string& folder, const std::string& scriptName) {
    const std::string program = FindGnuplot();
    if (program.empty()) return GnuplotOutcome::NotInstalled;
    namespace fs = std::filesystem;
    // gnuplot itself changes into the folder (its script names its pictures relative to it), and
    // its output goes to the log opened for the child alone: this process keeps its own working
    // directory and standard streams.
    const std::string base = fs::absolute(folder).string();
    const std::string logPath = (fs::path(base) / (scriptName + ".log")).string();
    // The child writes a fresh file that cannot be a planted link; it is renamed over the log after.
    const std::string temporaryLog = fmt::format("{}.tmp-{}", logPath, os::ProcessNumber());
    std::error_code ignored;
    fs::remove(temporaryLog, ignored);
    std::string error;
    const int status =
        os::RunProgram(program, {"-e", "cd " + GnuplotQuoted(base), scriptName}, temporaryLog, &error, gnuplotStop);
    if (status == os::kProgramStopped) {
        fs::remove(temporaryLog, ignored);
        return GnuplotOutcome::Stopped;
    }
    if (status < 0) {
        fs::remove(temporaryLog, ignored);
        return GnuplotOutcome::Failed;
    }
    if (!os::ReplaceFile(temporaryLog, logPath, &error)) fs::remove(temporaryLog, ignored);
    return status == 0 ? GnuplotOutcome::Drawn : GnuplotOutcome::Failed;
}

std::string GnuplotMissingMessage(const std::string& folder, const std::string& scriptName) {
#ifdef _WIN32
    return fmt::format("gnuplot is not installed, so no pictures were drawn; install gnuplot for Windows and put the "
                       "folder of gnuplot.exe on PATH, or name it with --gnuplot PATH\\gnuplot.exe, then run "
                       "`cd /d \"{}\" && gnuplot {}`; the data files and the script are kept",
                       folder, scriptName);
#else
    return fmt::format("gnuplot is not installed, so no pictures were drawn; install it with `sudo apt-get install "
                       "gnuplot-nox` (or `bash scripts/install-deps.sh demo`), then run `cd {} && gnuplot {}`; the "
                       "data files and the script are kept",
                       folder, scriptName);
#endif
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
        case GnuplotOutcome::Stopped:
            for (const auto& picture : pictureNames) {
                std::error_code ignored;
                fs::remove(base / picture, ignored);
            }
            files.messages.push_back("stopped while drawing: no pictures were kept");
            break;
    }
    return files;
}

}  // namespace gyracal::cli
