#ifndef GYRACAL_TOOLS_PRESENTATION_PROGRESS_BAR_H
#define GYRACAL_TOOLS_PRESENTATION_PROGRESS_BAR_H

namespace gyracal::cli {

// A calibration's progress on standard error, as the run reports it: a bar redrawn with '\r' at
// every change when standard error is a terminal (coloured unless NO_COLOR is set); otherwise plain
// "progress N%" lines for logs and scripts, the first, then one whenever the run has moved on by
// kProgressLineStep percent or reached 100, so a log holds a few lines, not one per percent.
class ProgressBar {
public:
    // `enabled` false shows nothing.
    explicit ProgressBar(bool enabled);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Shows `percent` when it differs from the last one shown (as a line: see above).
    void Show(int percent);
    // Ends the bar's line on a terminal.
    void Finish();

private:
    bool enabled_ = false;
    bool terminal_ = false;
    bool colour_ = false;
    int shown_ = -1;
    int lastLine_ = -1;
    bool finished_ = false;
};

// True when standard error is a terminal that understands ANSI escape sequences (a Windows console
// without them gets the plain lines).
bool StandardErrorIsTerminal();
// True unless NO_COLOR is set to anything (https://no-color.org) or the terminal is "dumb".
bool ColourAllowed();

}  // namespace gyracal::cli

#endif
