#ifndef GYRACAL_PLATFORM_PLATFORM_H
#define GYRACAL_PLATFORM_PLATFORM_H

// The only place that knows the operating system. Everything else asks here for time, directories,
// the working directory, path separators and the error message box.

#include <cstdint>
#include <string>

namespace gyracal::platform {

// Milliseconds of a monotonic clock, wrapping at 2^32 as the system tick count does.
std::uint32_t TickCountMs();

enum class DirectoryOutcome {
    Created,
    AlreadyExists,  // plays the role of the system's "already exists" error (183 on Windows)
    Failed
};

// Creates one directory (not its parents).
DirectoryOutcome CreateDirectory(const std::string& path);

// Creates `path` when missing; on any failure other than "already exists" tries once more and
// ignores the outcome, as the report writers do.
void EnsureDirectory(const std::string& path);

// Creates `path` and its missing parents. False, with `error` (may be null) saying why, when it
// cannot be created or is not a folder.
bool CreateDirectories(const std::string& path, std::string* error);

// Creates `path` as a new empty file, failing when anything (a file, a link, a folder) is there
// already; a planted link is never followed. False with `error` (may be null) set.
bool CreateNewFile(const std::string& path, std::string* error);

// Moves `from` onto `to`, replacing a file (or a link, not its target) there in one step.
bool ReplaceFile(const std::string& from, const std::string& to, std::string* error);

// A number that differs between processes running at once (the process id).
unsigned long ProcessNumber();

// An exclusive lock between processes (and threads), held from construction until destruction, on
// the lock file `path`: created when missing and left in place afterwards (removing it would let a
// waiting process and a new one each hold "the" lock). A lock that cannot be taken (the folder is
// not writable) is not held: `held()` says so and the caller goes on unprotected, as before.
class InterProcessLock {
public:
    explicit InterProcessLock(const std::string& path);
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;
    bool held() const { return handle_ != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

// True when `path` names a regular file (after links); false for folders, devices, pipes and
// missing files.
bool IsRegularFile(const std::string& path);

// True for a character or block device, a pipe or a socket: a source that can be read without
// end (/dev/zero) or block forever (a FIFO nobody writes to). Folders and files are not.
bool IsEndlessSource(const std::string& path);

// The error message box: a modal box captioned `caption` on Windows; on Linux one line
// "<caption>: <text>" on standard error, without waiting.
void ShowErrorMessage(const std::string& text, const std::string& caption = "Error");

// The full working directory, whatever its length; empty if it cannot be determined.
std::string CurrentDirectory();

// True for the characters that separate path components on this system.
bool IsPathSeparator(char c);

// The separator used when this system joins paths.
char PreferredSeparator();

// The directory part of `path`: everything up to and including the last separator anywhere in the
// path; empty when it has none.
std::string DirectoryPart(const std::string& path);

// The folder that stands for a report path's folder when the path names none: the root of the
// current drive ("\\") on Windows, where the reports of such paths have always gone; the working
// directory ("") elsewhere, where the root is no place for them.
std::string FolderOfBareName();

// Whether the final report's default folder, used when the first scan file's name has no folder,
// is created when missing: not on Windows, where it is a folder of the current drive's root that
// the host provides; elsewhere it is made in the working directory.
bool CreatesDefaultReportFolder();

// `directory` and `name` with exactly one separator between them; `name` alone for an empty
// directory.
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace gyracal::platform

#endif
