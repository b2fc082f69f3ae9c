#include "presentation/progress_bar.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "presentation/cli_constants.h"

namespace gyracal::cli {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool ColourAllowed() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    return !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

ProgressReporter::ProgressReporter(Poll poll, bool enabled)
    : poll_(std::move(poll)), enabled_(enabled), terminal_(StandardErrorIsTerminal()) {
    colour_ = terminal_ && ColourAllowed();
    thread_ = std::thread([this] { Run(); });
}

ProgressReporter::~ProgressReporter() {
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
}

void ProgressReporter::Run() {
    while (!stop_) {
        Show(poll_());
        std::this_thread::sleep_for(std::chrono::milliseconds(kProgressPollMs));
    }
}

void ProgressReporter::Show(int percent) {
    if (!enabled_ || percent == shown_) return;
    shown_ = percent;
    if (!terminal_) {
        std::fprintf(stderr, "progress %3d%%\n", percent);
        std::fflush(stderr);
        return;
    }
    const int clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    const int filled = clamped * kProgressBarWidth / 100;
    const std::string done(static_cast<std::size_t>(filled), '#');
    const std::string open(static_cast<std::size_t>(kProgressBarWidth - filled), '-');
    const std::string bar = colour_ ? fmt::format("\033[32m{}\033[0m{}", done, open) : done + open;
    std::fprintf(stderr, "\rcalibrating [%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
}

void ProgressReporter::Finish(int finalPercent) {
    if (finished_) return;
    finished_ = true;
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    Show(finalPercent);
    if (enabled_ && terminal_ && shown_ >= 0) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

}  // namespace gyracal::cli
