/*
 * A pipe takes the place of descriptor 1, and a thread copies what arrives from it into the log.
 * The constructor opens the log, makes the pipe, swaps the descriptor and starts the thread, in
 * that order; Finish, which the destructor also calls, swaps back and waits for the thread. Both
 * threads use the log descriptor and writeFailed_, so the finishing side leaves them alone until
 * the join.
 */
#include "commands/output_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace gyracal::cli {
namespace {

constexpr std::size_t kPumpBufferBytes = 4096;

void FlushStandardOutput() {
    std::cout.flush();
    std::fflush(stdout);
}

// write(2) until done; false on an error.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

StandardOutputCapture::StandardOutputCapture(const std::string& logPath, bool echoToStandardError)
    : logPath_(logPath), echo_(echoToStandardError) {
    logFd_ = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd_ < 0) {
        error_ = "cannot create " + logPath + ": " + std::strerror(errno);
        return;
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        error_ = std::string("cannot create a pipe: ") + std::strerror(errno);
        ::close(logFd_);
        logFd_ = -1;
        return;
    }
    // Text buffered before the capture would otherwise come out after the swap and land in the
    // log.
    FlushStandardOutput();
    savedStdout_ = ::dup(STDOUT_FILENO);
    if (savedStdout_ < 0 || ::dup2(pipeEnds[1], STDOUT_FILENO) < 0) {
        error_ = std::string("cannot redirect standard output: ") + std::strerror(errno);
        if (savedStdout_ >= 0) ::close(savedStdout_);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::close(logFd_);
        savedStdout_ = logFd_ = -1;
        return;
    }
    ::close(pipeEnds[1]);
    const int readEnd = pipeEnds[0];
    pump_ = std::thread([this, readEnd] { Pump(readEnd); });
    active_ = true;
}

StandardOutputCapture::~StandardOutputCapture() { Finish(); }

void StandardOutputCapture::Pump(int readEnd) {
    char buffer[kPumpBufferBytes];
    for (;;) {
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const auto size = static_cast<std::size_t>(got);
        // A failed write does not end the loop: a pipe that nobody empties fills up and blocks
        // whoever prints.
        if (!WriteAll(logFd_, buffer, size)) writeFailed_ = true;
        if (echo_) WriteAll(STDERR_FILENO, buffer, size);
    }
    ::close(readEnd);
}

bool StandardOutputCapture::Finish() {
    // A second call, such as the destructor's, ends here with the same verdict, since a failed
    // write left error_ set.
    if (!active_) return error_.empty();
    active_ = false;
    // Has to happen while descriptor 1 is still the pipe, or the last buffered lines miss the log.
    FlushStandardOutput();
    // Putting the saved descriptor back closes the pipe's last write end, so the pump sees the end.
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::close(savedStdout_);
    savedStdout_ = -1;
    pump_.join();
    if (::close(logFd_) != 0) writeFailed_ = true;
    logFd_ = -1;
    if (writeFailed_) error_ = "could not write every line to " + logPath_;
    return !writeFailed_;
}

}  // namespace gyracal::cli
