/*
 * Implements the tool's system services with POSIX calls: terminal queries, signals, files and
 * locks, and child processes. The signal handlers do no more than store a flag or forward a
 * number, and ordinary code picks the result up later through TerminalResized or the stopRequested
 * function given to RunProgram. Functions with an `error` parameter report failure by return value
 * and add the system's message when the pointer is not null. The stop handler is installed without
 * SA_RESTART, so blocking calls may return EINTR, which the write and wait loops here retry.
 */
#if !defined(_WIN32)

#include "platform/os.h"

#include <fcntl.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

// POSIX leaves this declaration to the program. RunProgram passes it on, so a child gets the
// tool's own environment.
extern char** environ;

namespace gyracal::cli::os {

namespace {

// Read inside the signal handler, so InstallStopHandler sets it before it registers the handler.
void (*stopCallback)(int) = nullptr;

std::atomic<bool> resized{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void RecordResize(int) { resized.store(true, std::memory_order_relaxed); }

// 128 plus the signal number is the shell's convention for a process ended by a signal: SIGINT (2)
// gives 130, SIGTERM (15) gives 143.
extern "C" void ForwardSignal(int signal) {
    if (stopCallback != nullptr) stopCallback(128 + signal);
}

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

// write(2) until done; false on an error.
bool WriteAll(int fd, const char* data, std::size_t size) {
    // write may take fewer bytes than asked, so the pointer and the remaining size move on by what
    // was taken. A signal arriving before any byte was written shows as EINTR and is simply tried
    // again.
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

void PrepareConsole() {}

bool StandardErrorIsAnsiTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int StandardErrorColumns() {
    struct winsize size {};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

int StandardOutputColumns() {
    // A pipe or a file gives 0 here, which callers read as "no known width".
    if (::isatty(STDOUT_FILENO) != 1) return 0;
    struct winsize size {};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void WatchTerminalResize() {
    struct sigaction action {};
    action.sa_handler = RecordResize;
    sigemptyset(&action.sa_mask);
    // A resize must not cut a read or a write short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

// Reads and clears the flag in one atomic step, so a resize arriving in between is not lost.
// Several resizes between two calls count as one.
bool TerminalResized() { return resized.exchange(false, std::memory_order_relaxed); }

// SA_RESETHAND works per signal: after a first Ctrl-C a second one ends the process, while a first
// SIGTERM would still reach the callback.
void InstallStopHandler(void (*onStop)(int exitStatus)) {
    stopCallback = onStop;
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    sigemptyset(&action.sa_mask);
    // The first signal asks for a clean stop; the handler then gives way to the default action.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(::getpid()); }

NewFile CreateNewFile(const std::string& path, const std::string& content, std::string* error) {
    // O_EXCL makes the existence test and the creation one step, so no other process can slip a
    // file in between.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int openErrno = errno;
        SetError(error, std::strerror(openErrno));
        return openErrno == EEXIST ? NewFile::Exists : NewFile::Failed;
    }
    const bool written = WriteAll(fd, content.data(), content.size());
    // Saved at once because close may overwrite errno. A failing close also counts as a failed
    // write, since some file systems report a write error only then. Removing the file is right in
    // both cases, as this call created it.
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        SetError(error, std::strerror(written ? errno : writeErrno));
        ::unlink(path.c_str());
        return NewFile::Failed;
    }
    return NewFile::Created;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string* error) {
    // rename(2) replaces whatever stands at `to`, a link included, without following it.
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    SetError(error, std::strerror(errno));
    return false;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool IsProgram(const std::string& path) {
    struct stat status {};
    // The regular-file test matters because folders usually carry the execute bit too and would
    // pass the access check alone.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream entries(path);
    // Entries are tried in PATH order and the first runnable match wins. Empty entries, which a
    // shell would read as the current folder, are skipped.
    for (std::string directory; std::getline(entries, directory, ':');) {
        if (directory.empty()) continue;
        const std::string candidate = directory + "/" + program;
        if (IsProgram(candidate)) return candidate;
    }
    return {};
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputPath,
               std::string* error, bool (*stopRequested)()) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        SetError(error, "cannot prepare the process");
        return -1;
    }
    // The child opens a fresh file that cannot be a planted link.
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, outputPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW,
                                       0644);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must not change from here until the
    // spawn. The closing null marks the end of the list.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    // posix_spawn does no PATH search, so `program` has to be a path, such as one from FindOnPath.
    // It returns the error number itself and not through errno.
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        SetError(error, std::strerror(spawned));
        return -1;
    }
    int status = 0;
    bool stopped = false;
    for (;;) {
        // With a stopRequested function the wait only polls, so that function gets asked between
        // tries. Without one, or once SIGTERM is sent, the wait blocks and does not return 0, so
        // the code below never calls a null pointer.
        const pid_t waited = ::waitpid(child, &status, stopRequested != nullptr && !stopped ? WNOHANG : 0);
        if (waited == child) break;
        if (waited < 0) {
            if (errno == EINTR) continue;
            SetError(error, std::strerror(errno));
            return -1;
        }
        if (stopRequested()) {
            ::kill(child, SIGTERM);
            stopped = true;
            continue;
        }
        // 20 million nanoseconds, or 20 ms: a stop request is noticed within about that time
        // without keeping a processor busy.
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    // Once a stop was sent, the result is kProgramStopped however the child ended, even with
    // status 0.
    if (stopped) {
        SetError(error, "stopped");
        return kProgramStopped;
    }
    // A child ended by a signal is reported as a shell would: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// "data" and "a.txt" give "data/a.txt"; "data/" gets no second separator, and an empty folder
// gives the bare name, not a path at the root.
std::string JoinNarrow(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + name;
}

bool HoldLockForThisProcess(const std::string& path, std::string* error) {
    // Never closed: the lock lasts as long as the process.
    // Taken once per process: a second run of this process in the folder (a session's final run) is
    // the same holder, not another one.
    static std::set<std::string> held;
    static std::mutex heldGuard;
    const std::lock_guard<std::mutex> guard(heldGuard);
    if (held.count(path) != 0) return true;
    // flock ties the lock to this open file, so opening the same file again would be refused even
    // in this process; `held` answers repeat calls before that. O_CLOEXEC keeps programs started
    // by RunProgram from inheriting the descriptor and holding the lock after the tool has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error != nullptr) *error = errno == EWOULDBLOCK ? "held by another process" : std::strerror(errno);
        ::close(fd);
        return false;
    }
    held.insert(path);
    return true;
}

std::string ShellWord(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./=:,+@%") ==
                             std::string::npos)
        return word;
    // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
    // escaped one and opens them again: it's becomes 'it'\''s'. An empty word becomes '' and so
    // still counts as an argument.
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace gyracal::cli::os

#endif
