#ifndef GYRACAL_TOOLS_PRESENTATION_PROGRESS_BAR_H
#define GYRACAL_TOOLS_PRESENTATION_PROGRESS_BAR_H

#include <atomic>
#include <functional>
#include <thread>

namespace gyracal::cli {

// Polls a progress percentage from a second thread while a calibration runs on the caller's thread,
// as a host would poll fnGyraCalibProgress, and shows it on standard error: a bar redrawn with '\r'
// when standard error is a terminal (coloured unless NO_COLOR is set), one "progress N%" line per
// change otherwise, so logs and scripts see plain text.
class ProgressReporter {
public:
    using Poll = std::function<int()>;

    // `enabled` false shows nothing (the poll still runs, which costs nothing of note).
    ProgressReporter(Poll poll, bool enabled);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // Stops polling and shows `finalPercent` as the last value.
    void Finish(int finalPercent);

private:
    void Run();
    void Show(int percent);

    Poll poll_;
    bool enabled_ = false;
    bool terminal_ = false;
    bool colour_ = false;
    int shown_ = -1;
    bool finished_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// True when standard error is a terminal.
bool StandardErrorIsTerminal();
// True unless NO_COLOR is set to anything (https://no-color.org) or the terminal is "dumb".
bool ColourAllowed();

}  // namespace gyracal::cli

#endif
