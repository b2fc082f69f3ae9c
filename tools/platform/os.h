#ifndef GYRACAL_TOOLS_PLATFORM_OS_H
#define GYRACAL_TOOLS_PLATFORM_OS_H

// The only part of the tool that knows the operating system: the console, interrupts, new files,
// replacing files, finding and running another program. os_posix.cpp and os_windows.cpp implement
// it; everything else in the tool asks here.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace gyracal::cli::os {

// --- the console ---------------------------------------------------------------------------------

// Sets the console up for the tool's output: UTF-8 (the tool's texts hold ° and ×) on Windows;
// nothing elsewhere, where the terminal's own encoding applies.
void PrepareConsole();

// True when standard error is a terminal that can redraw a line and show colours with ANSI escape
// sequences: a POSIX terminal; a Windows console whose virtual-terminal mode could be turned on (an
// older console, a pipe or a file is not).
bool StandardErrorIsAnsiTerminal();

// The width in columns of the terminal (console) standard error shows in; 0 when it cannot be told.
int StandardErrorColumns();

// The width in columns of the terminal standard output shows in; 0 when it is not one (a pipe, a
// file) or its width cannot be told.
int StandardOutputColumns();

// From the first call on, notes when that terminal is resized (SIGWINCH on POSIX; a Windows console
// is asked for its width again).
void WatchTerminalResize();
// True once after each resize since the last call.
bool TerminalResized();

// --- interrupts ----------------------------------------------------------------------------------

// Calls `onStop` with the exit status the request stands for when the user asks the process to stop:
// SIGINT (130) or SIGTERM (143) on POSIX; on Windows Ctrl-C (130), and Ctrl-Break or the console
// being closed (143). `onStop` runs in a signal handler or on the system's handler thread, so it may
// only store into a lock-free atomic. The first request of a kind goes to `onStop`; a second one
// ends the process as the system would without the handler.
void InstallStopHandler(void (*onStop)(int exitStatus));

// One word of a command line as this system's shell takes it back whole: single-quoted on POSIX when
// it holds anything the shell would split or expand, double-quoted as a Windows program splits its
// command line there. For commands the tool prints for the user to copy.
std::string ShellWord(const std::string& word);

// --- files ---------------------------------------------------------------------------------------

// A number that differs between processes running at once (the process id).
unsigned long ProcessNumber();

// `folder` and `name` joined with this system's separator as narrow text, byte for byte (on Windows
// std::filesystem would convert a code-page name through UTF-16 and back as UTF-8).
std::string JoinNarrow(const std::string& folder, const std::string& name);

// Takes the exclusive lock of the lock file `path` (created when missing) for the rest of this
// process, without waiting: false, with `error` (may be null), when another process holds it.
// The system lets go of it when the process ends, however it ends.
bool HoldLockForThisProcess(const std::string& path, std::string* error);

// Outcome of CreateNewFile.
enum class NewFile { Created, Exists, Failed };

// Creates `path` as a new file holding `content`, failing with Exists when anything (a file, a
// link, a folder) stands there already; a planted link is never followed. A file created but not
// completely written is removed. `error` (may be null) says why it failed.
NewFile CreateNewFile(const std::string& path, const std::string& content, std::string* error);

// Moves `from` onto `to` in one step, replacing a file there (a link is replaced, not followed).
bool ReplaceFile(const std::string& from, const std::string& to, std::string* error);

// Removes the file `path` when it is there; errors are ignored (a clean-up).
void RemoveFile(const std::string& path);

// --- other programs ------------------------------------------------------------------------------

// The full path of `program` found along PATH ("gnuplot" is looked for as gnuplot.exe on Windows),
// empty when none is there.
std::string FindOnPath(const std::string& program);

// True when `path` names a file that can be run as a program.
bool IsProgram(const std::string& path);

// Runs `program` with `arguments` (argv[1]...), its standard output and error into `outputPath`,
// created as a new file (CreateNewFile's rules); standard input is empty. The child runs apart from
// the terminal's signals (its own process group; on Windows a new process group), so a Ctrl-C meant
// for the tool does not cut it off mid-file: the tool ends it itself when `stopRequested` (may be
// null) says so, and then returns kProgramStopped. Otherwise waits for it and returns its exit
// status, or -1 with `error` set when it could not be started.
constexpr int kProgramStopped = -2;
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputPath,
               std::string* error, bool (*stopRequested)() = nullptr);

// --- checksums -----------------------------------------------------------------------------------

// SHA-256 of the bytes handed to Add, in order: OpenSSL's libcrypto on POSIX, the system's CNG
// (bcrypt) on Windows. When the build has neither, or the system refuses, Ok() is false from the
// start and `Error()` says why; a failing Add makes it false for good, so a digest of part of the
// bytes is never returned.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool Ok() const;
    const std::string& Error() const;
    void Add(const void* bytes, std::size_t count);
    // The digest as 64 lowercase hex digits; empty when !Ok(). Ends the hashing: call once.
    std::string FinishHex();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace gyracal::cli::os

#endif
