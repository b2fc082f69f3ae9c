#include "presentation/progress_bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "presentation/cli_constants.h"
#include "presentation/terminal.h"

namespace gyracal::cli {

namespace {

// Below this many cells a bar says nothing a percentage does not.
constexpr int kNarrowestBar = 10;
// How often the terminal line is redrawn when the run reports nothing new.
constexpr std::chrono::milliseconds kRedrawEvery{250};

// Columns a UTF-8 text takes (each code point one: the line holds no wide characters).
int Width(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `columns` columns of `text`.
std::string Cut(const std::string& text, int columns) {
    std::string out;
    int width = 0;
    for (char c : text) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && ++width > columns) break;
        out += c;
    }
    return out;
}

}  // namespace

bool ColourAllowed() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    return !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

std::string ProgressBar::Line(int percent, const std::string& stage, double seconds, int columns, bool colour) {
    const int clamped = std::clamp(percent, 0, 100);
    const std::string figure = fmt::format("{:3d}%", percent);
    const std::string staged = stage.empty() ? std::string() : "  " + stage + "…";
    const std::string time = fmt::format("  {:.1f} s", seconds);
    // The last column stays free: a terminal that wraps on the last column would start a new line.
    const int room = columns > 0 ? columns - 1 : 1 << 20;
    const std::string label = "calibrating";
    const int fixed = Width(label + " [] " + figure + staged + time);
    const int cells = std::min(kProgressBarWidth, room - fixed);
    if (cells >= kNarrowestBar) {
        const int filled = clamped * cells / 100;
        const std::string done(static_cast<std::size_t>(filled), '#');
        const std::string open(static_cast<std::size_t>(cells - filled), '-');
        return fmt::format("{} [{}{}] {}{}{}", label, colour ? "\033[32m" + done + "\033[0m" : done, open, figure,
                           staged, time);
    }
    // Too narrow for a bar: the figures alone, the least needed last.
    for (const std::string& line : {label + " " + figure + staged + time, label + " " + figure + staged,
                                    label + " " + figure})
        if (Width(line) <= room) return line;
    return Cut(figure, std::max(room, 0));
}

ProgressBar::ProgressBar(bool enabled)
    : enabled_(enabled), terminal_(StandardErrorIsTerminal()), start_(std::chrono::steady_clock::now()) {
    colour_ = terminal_ && ColourAllowed();
    if (enabled_ && terminal_) {
        WatchTerminalResize();
        columns_ = TerminalColumns();
        clock_ = std::thread([this] { Tick(); });
    }
}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopClock_) {
        wake_.wait_for(lock, kRedrawEvery);
        if (!stopClock_ && !finished_ && shown_ >= 0) Draw();
    }
}

void ProgressBar::StopClock() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopClock_ = true;
    }
    wake_.notify_all();
    if (clock_.joinable()) clock_.join();
}

double ProgressBar::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressBar::Draw() {
    if (ResizedSinceLastAsked()) columns_ = TerminalColumns();
    // "\033[K" clears what a longer line before this one (or before a resize) left on the right.
    std::fprintf(stderr, "\r%s\033[K", Line(shown_, stage_, Seconds(), columns_, colour_).c_str());
    std::fflush(stderr);
}

void ProgressBar::Show(int percent) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || finished_ || percent == shown_) return;
    shown_ = percent;
    if (!terminal_) {
        if (lastLine_ >= 0 && percent < lastLine_ + kProgressLineStep && percent < 100) return;
        lastLine_ = percent;
        std::fprintf(stderr, "progress %3d%%\n", percent);
        std::fflush(stderr);
        return;
    }
    Draw();
}

void ProgressBar::Stage(const std::string& stage) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || finished_ || stage == stage_) return;
    stage_ = stage;
    if (shown_ < 0) shown_ = 100;
    if (!terminal_) {
        std::fprintf(stderr, "progress %3d%% %s...\n", shown_, stage.c_str());
        std::fflush(stderr);
        return;
    }
    Draw();
}

void ProgressBar::Finish(bool interrupted) {
    StopClock();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    finished_ = true;
    if (!enabled_ || shown_ < 0) return;
    if (!terminal_) {
        if (interrupted) std::fprintf(stderr, "progress stopped at %d%% (interrupted)\n", shown_);
        std::fflush(stderr);
        return;
    }
    if (interrupted) {
        // Over the bar and the "^C" the terminal echoed into it.
        const std::string line = fmt::format("calibrating: stopped at {}% after {:.1f} s", shown_, Seconds());
        std::fprintf(stderr, "\r%s\033[K\n", Cut(line, columns_ > 0 ? columns_ - 1 : Width(line)).c_str());
    } else {
        Draw();
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

}  // namespace gyracal::cli
