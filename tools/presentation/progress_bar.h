#ifndef GYRACAL_TOOLS_PRESENTATION_PROGRESS_BAR_H
#define GYRACAL_TOOLS_PRESENTATION_PROGRESS_BAR_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace gyracal::cli {

// A calibration's progress on standard error, as the run reports it, with the elapsed time and,
// after 100 %, what the tool does next ("least squares", "plots").
// - On a terminal: one line redrawn with '\r' at every change (the bar coloured unless NO_COLOR is
//   set), cut to the terminal's width so that it never wraps, and fitted again after a resize. A
//   clock of its own redraws it a few times a second, so the time and the width stay true while a
//   stage reports nothing (the least-squares fit, the plots).
// - Otherwise (a pipe, a log): plain lines, the first, then one whenever the run has moved on by
//   kProgressLineStep percent or reached 100, and one per stage, so a log holds a few lines.
class ProgressBar {
public:
    // `enabled` false shows nothing.
    explicit ProgressBar(bool enabled);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Ends the line as Finish does, when that was not done.
    ~ProgressBar();

    // Shows `percent` when it differs from the last one shown (as a line: see above).
    void Show(int percent);
    // Shows what follows the calibration: the percentage stays, the stage is named beside it.
    void Stage(const std::string& stage);
    // Ends the line on a terminal; an interrupted run's line is replaced by one that says where it
    // stopped, so the shell's prompt and the "interrupted" message start on a clean line.
    void Finish(bool interrupted = false);

    // The terminal line for `percent`, `stage` and `seconds` in at most `columns` columns (0: no
    // limit known), without colour. For tests and for Draw.
    static std::string Line(int percent, const std::string& stage, double seconds, int columns, bool colour);

private:
    void Draw();  // with mutex_ held
    double Seconds() const;
    void Tick();
    void StopClock();

    bool enabled_ = false;
    bool terminal_ = false;
    bool colour_ = false;
    int columns_ = 0;
    int shown_ = -1;
    int lastLine_ = -1;
    std::string stage_;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_;

    // The clock that redraws the terminal line; Show, Stage, Finish and it draw under the mutex.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopClock_ = false;
    std::thread clock_;
};

// True unless NO_COLOR is set to anything (https://no-color.org) or the terminal is "dumb".
bool ColourAllowed();

}  // namespace gyracal::cli

#endif
