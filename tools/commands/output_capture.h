#ifndef GYRACAL_TOOLS_COMMANDS_OUTPUT_CAPTURE_H
#define GYRACAL_TOOLS_COMMANDS_OUTPUT_CAPTURE_H

#include <string>
#include <thread>

namespace gyracal::cli {

// Sends everything written to standard output (file descriptor 1: the C library's printf and
// std::cout alike) into a log file for the object's lifetime, and, when asked, also to standard
// error as it arrives. The library prints its progress lines there; the terminal keeps the summary.
class StandardOutputCapture {
public:
    StandardOutputCapture(const std::string& logPath, bool echoToStandardError);
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    // False when the log could not be opened or the redirection failed; `error()` says why. The
    // output then stays where it was.
    bool active() const { return active_; }
    const std::string& error() const { return error_; }

    // Restores standard output and closes the log; true when every byte reached the log.
    bool Finish();

private:
    void Pump(int readEnd);

    std::string logPath_;
    bool echo_ = false;
    bool active_ = false;
    bool writeFailed_ = false;
    int savedStdout_ = -1;
    int logFd_ = -1;
    std::thread pump_;
    std::string error_;
};

}  // namespace gyracal::cli

#endif
