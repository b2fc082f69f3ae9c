#ifndef GYRACAL_TOOLS_PRESENTATION_FILE_PATHS_H
#define GYRACAL_TOOLS_PRESENTATION_FILE_PATHS_H

#include <string>

namespace gyracal::cli {

// `path` made absolute against the current directory (no symlinks resolved, nothing required to exist).
std::string AbsolutePath(const std::string& path);

// Creates `directory` and its parents when missing; false with `error` set when it cannot.
bool EnsureDirectory(const std::string& directory, std::string* error);

// True when `path` names a regular file that can be opened for reading; `error` says why not.
bool ReadableFile(const std::string& path, std::string* error);

// Why `path` cannot be read as a file ("no such file", "is a folder, not a file", "is not a regular
// file ...", ...); empty when it can. Only a regular file is opened to find out.
std::string UnreadableReason(const std::string& path);

// A file the tool owns, written whole under a fresh name beside `path` (created exclusively, so no
// one else's file is used) and renamed over it: an interrupted write never leaves a truncated file
// where a good one stood, and a link planted at `path` is replaced, never followed. False with
// `error` set when it could not be written; what stood at `path` then stays.
// Why a file the user named for output cannot be written there, checked before a run so that a run
// never ends in a message it could have given first: a folder stands at the name, or anything stands
// there and `force` is not given. "" when the place is free (or may be replaced).
std::string OutputPlaceProblem(const std::string& option, const std::string& path, bool force);

bool WriteTextFile(const std::string& path, const std::string& content, std::string* error);

}  // namespace gyracal::cli

#endif
