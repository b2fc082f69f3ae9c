#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// <windows.h> maps ReplaceFile onto ReplaceFileA; ours is a different function.
#undef ReplaceFile

#include "platform/os.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace gyracal::cli::os {

namespace {

void (*stopCallback)(int) = nullptr;
std::atomic<bool> interruptSeen{false};
std::atomic<bool> terminateSeen{false};

constexpr int kInterruptStatus = 130;  // as 128 + SIGINT
constexpr int kTerminateStatus = 143;  // as 128 + SIGTERM

// Runs on a thread the system starts for the event. TRUE: handled, the process goes on (for a
// closed console the system ends it anyway once the handler returns, after the run has had the
// moment to stop); FALSE: the next handler, the system's, ends the process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    std::atomic<bool>& seen = event == CTRL_C_EVENT ? interruptSeen : terminateSeen;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (seen.exchange(true)) return FALSE;
    if (stopCallback != nullptr) stopCallback(event == CTRL_C_EVENT ? kInterruptStatus : kTerminateStatus);
    if (event == CTRL_CLOSE_EVENT) ::Sleep(2000);
    return TRUE;
}

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

// The system's message for `code`, without its trailing line end.
std::string SystemMessage(DWORD code) {
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : "error " + std::to_string(code);
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// One argument as the C run-time library of the program started splits its command line: quoted
// when it holds a blank or a quote (or is empty), backslashes doubled before a quote.
std::string QuotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// A new file for writing, never one that is already there (CREATE_NEW does not follow a link
// standing at the name: the link itself exists).
HANDLE CreateNewHandle(const std::string& path, bool inheritable, std::string* error, bool* exists) {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = inheritable ? TRUE : FALSE;
    // Shared for deleting too: a program's inherited copy may outlive it for a moment (a console
    // host the system starts beside it), and the finished file is then moved into place all the same.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &attributes,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (exists != nullptr) *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        SetError(error, SystemMessage(code));
    }
    return file;
}

}  // namespace

namespace {
// The console's output code page before the tool set its own, given back when the program ends (the
// console outlives it).
UINT previousOutputCodePage = 0;
void RestoreOutputCodePage() { ::SetConsoleOutputCP(previousOutputCodePage); }
}  // namespace

void PrepareConsole() {
    // The tool's texts are UTF-8; without this a console shows them in its own code page.
    previousOutputCodePage = ::GetConsoleOutputCP();
    if (previousOutputCodePage != 0 && previousOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreOutputCodePage);
}

bool StandardErrorIsAnsiTerminal() {
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    // Consoles before Windows 10 refuse the mode: they get the plain lines.
    return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int StandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int StandardOutputColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

namespace {
// The console's width when last asked; a console tells no resize, so each question compares.
std::atomic<int> watchedColumns{-1};
}  // namespace

void WatchTerminalResize() { watchedColumns.store(StandardErrorColumns()); }

bool TerminalResized() {
    if (watchedColumns.load() < 0) return false;
    const int now = StandardErrorColumns();
    return watchedColumns.exchange(now) != now;
}

void InstallStopHandler(void (*onStop)(int exitStatus)) {
    stopCallback = onStop;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

NewFile CreateNewFile(const std::string& path, const std::string& content, std::string* error) {
    bool exists = false;
    const HANDLE file = CreateNewHandle(path, false, error, &exists);
    if (file == INVALID_HANDLE_VALUE) return exists ? NewFile::Exists : NewFile::Failed;
    bool written = true;
    DWORD writeError = 0;
    for (std::size_t done = 0; done < content.size() && written;) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD count = 0;
        written = ::WriteFile(file, content.data() + done, chunk, &count, nullptr) != 0;
        if (!written) writeError = ::GetLastError();
        done += count;
    }
    const bool closed = ::CloseHandle(file) != 0;
    if (!written || !closed) {
        SetError(error, SystemMessage(written ? ::GetLastError() : writeError));
        ::DeleteFileA(path.c_str());
        return NewFile::Failed;
    }
    return NewFile::Created;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string* error) {
    // rename() of the C library refuses an existing target here; this replaces it in one step.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    SetError(error, SystemMessage(::GetLastError()));
    return false;
}

void RemoveFile(const std::string& path) { ::DeleteFileA(path.c_str()); }

bool IsProgram(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const bool hasExtension = program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
    const std::string name = hasExtension ? program : program + ".exe";
    std::stringstream entries(path);
    for (std::string directory; std::getline(entries, directory, ';');) {
        // PATH entries may be quoted when they hold a semicolon.
        if (directory.size() >= 2 && directory.front() == '"' && directory.back() == '"')
            directory = directory.substr(1, directory.size() - 2);
        if (directory.empty()) continue;
        const char last = directory.back();
        const std::string candidate = directory + (last == '\\' || last == '/' ? "" : "\\") + name;
        if (IsProgram(candidate)) return candidate;
    }
    return {};
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputPath,
               std::string* error, bool (*stopRequested)()) {
    const HANDLE output = CreateNewHandle(outputPath, true, error, nullptr);
    if (output == INVALID_HANDLE_VALUE) return -1;
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    const HANDLE input = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string commandLine = QuotedArgument(program);
    for (const std::string& argument : arguments) commandLine += " " + QuotedArgument(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    std::fflush(stdout);
    std::fflush(stderr);
    // A process group of its own: the console's Ctrl-C reaches the tool, which ends the child itself.
    const BOOL started = ::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process);
    const DWORD startError = ::GetLastError();
    ::CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (!started) {
        SetError(error, SystemMessage(startError));
        return -1;
    }
    bool stopped = false;
    while (::WaitForSingleObject(process.hProcess, stopRequested != nullptr ? 20 : INFINITE) == WAIT_TIMEOUT) {
        if (!stopRequested()) continue;
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        stopped = true;
        break;
    }
    if (stopped) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        SetError(error, "stopped");
        return kProgramStopped;
    }
    DWORD status = 0;
    const bool known = ::GetExitCodeProcess(process.hProcess, &status) != 0;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (!known) {
        SetError(error, SystemMessage(::GetLastError()));
        return -1;
    }
    return static_cast<int>(status);
}

std::string JoinNarrow(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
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
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error != nullptr) *error = "cannot be opened (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        if (error != nullptr) *error = "held by another process";
        ::CloseHandle(file);
        return false;
    }
    held.insert(path);
    return true;
}

std::string ShellWord(const std::string& word) { return QuotedArgument(word); }

}  // namespace gyracal::cli::os

#endif
