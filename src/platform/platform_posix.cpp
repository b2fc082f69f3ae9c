/*
 * Carries out the system-dependent platform calls through POSIX functions, on builds for anything
 * but Windows. Failures come back as an outcome, false with optional error text, an empty string
 * or a lock not held, rather than as exceptions of its own. The only state kept between calls is
 * the descriptor in a lock object, which the constructor stores and the destructor releases.
 */
#if !defined(_WIN32)

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace gyracal::platform {

std::uint32_t TickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 4294967 s and 296 ms make 2^32 ms, which returns 0. Unsigned
    // subtraction of two readings still gives the elapsed time across one wrap.
    return static_cast<std::uint32_t>(ms);
}

DirectoryOutcome CreateDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return DirectoryOutcome::Created;
    // EEXIST also comes back when a file has that name, so AlreadyExists does not prove there is a
    // folder.
    return errno == EEXIST ? DirectoryOutcome::AlreadyExists : DirectoryOutcome::Failed;
}

bool CreateNewFile(const std::string& path, std::string* error) {
    // O_EXCL makes the existence check and the creation one step, so of two processes racing for a
    // name only one succeeds.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(::getpid()); }

InterProcessLock::InterProcessLock(const std::string& path) {
    // flock ties the lock to this open, so threads with their own lock objects exclude each other,
    // and a second object for the same path in one thread would wait for itself.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    int locked;
    // Waits without a time limit; a signal that interrupts the wait just starts it again.
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    handle_ = fd;
}

InterProcessLock::~InterProcessLock() {
    if (handle_ == kNone) return;
    ::flock(static_cast<int>(handle_), LOCK_UN);
    ::close(static_cast<int>(handle_));
}

void ShowErrorMessage(const std::string& text, const std::string& caption) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), line.c_str());
    std::fflush(stderr);
}

std::string CurrentDirectory() {
    // Doubles from 1024 bytes while getcwd reports ERANGE; other errors end the loop with an empty
    // string.
    std::vector<char> buffer(1024);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool IsPathSeparator(char c) { return c == '/'; }

char PreferredSeparator() { return '/'; }

std::string FolderOfBareName() { return std::string(); }

bool CreatesDefaultReportFolder() { return true; }

}  // namespace gyracal::platform

#endif
