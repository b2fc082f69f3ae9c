/*
 * Carries out the same platform calls through the Win32 API, on Windows builds only. Paths and
 * texts go to the system's ANSI functions, so their bytes are read in the process's ANSI code
 * page. A lock object keeps its file handle as an integer from constructor to destructor; the
 * other functions hold nothing between calls.
 */
#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// <windows.h> maps CreateDirectory onto CreateDirectoryA; ours is a different function.
#undef CreateDirectory

#include "platform/platform.h"

#include <string>
#include <vector>

namespace gyracal::platform {

// The system count is already 32 bits wide and wraps after about 49.7 days.
std::uint32_t TickCountMs() { return static_cast<std::uint32_t>(::GetTickCount()); }

DirectoryOutcome CreateDirectory(const std::string& path) {
    if (::CreateDirectoryA(path.c_str(), nullptr)) return DirectoryOutcome::Created;
    return ::GetLastError() == ERROR_ALREADY_EXISTS ? DirectoryOutcome::AlreadyExists
                                                     : DirectoryOutcome::Failed;
}

bool CreateNewFile(const std::string& path, std::string* error) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // For a file that already exists the text reads "cannot be created (error 80)".
        if (error != nullptr) *error = "cannot be created (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    ::CloseHandle(file);
    return true;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

InterProcessLock::InterProcessLock(const std::string& path) {
    // Sharing lets other processes open the file too and then wait at the lock; without it their
    // open would fail and they would go on unprotected.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole{};
    // With no fail-immediately flag this call waits. The zeroed structure starts the range at
    // offset 0 and the two MAXDWORD halves give its length, which may reach past the end of an
    // empty file.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        ::CloseHandle(file);
        return;
    }
    // Cannot equal kNone, since INVALID_HANDLE_VALUE, which is -1, has returned above.
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

InterProcessLock::~InterProcessLock() {
    if (handle_ == kNone) return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Unlocking must name the same offset and length as the locking did.
    OVERLAPPED whole{};
    ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file);
}

void ShowErrorMessage(const std::string& text, const std::string& caption) {
    ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

std::string CurrentDirectory() {
    // This call counts the terminating null, the second does not: a 7-character folder gives
    // needed 8, a buffer of 9 and written 7.
    const DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return std::string();
    std::vector<char> buffer(needed + 1);
    const DWORD written = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    // If another thread changes to a longer folder between the calls, written is the size
    // required, not a length, and the buffer must not be used.
    if (written == 0 || written >= buffer.size()) return std::string();
    return std::string(buffer.data(), written);
}

// Windows accepts both characters in paths, though joins use the backslash.
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

char PreferredSeparator() { return '\\'; }

std::string FolderOfBareName() { return "\\"; }

bool CreatesDefaultReportFolder() { return false; }

}  // namespace gyracal::platform

#endif
