#include "presentation/progress_bar.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "presentation/cli_constants.h"

namespace gyracal::cli {

bool StandardErrorIsTerminal() { return os::StandardErrorIsAnsiTerminal(); }

bool ColourAllowed() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    return !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled), terminal_(StandardErrorIsTerminal()) {
    colour_ = terminal_ && ColourAllowed();
}

void ProgressBar::Show(int percent) {
    if (!enabled_ || finished_ || percent == shown_) return;
    shown_ = percent;
    if (!terminal_) {
        if (lastLine_ >= 0 && percent < lastLine_ + kProgressLineStep && percent < 100) return;
        lastLine_ = percent;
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

void ProgressBar::Finish() {
    if (finished_) return;
    finished_ = true;
    if (enabled_ && terminal_ && shown_ >= 0) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

}  // namespace gyracal::cli
