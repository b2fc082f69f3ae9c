#ifndef GYRACAL_TOOLS_COMMANDS_LIBRARY_CALL_H
#define GYRACAL_TOOLS_COMMANDS_LIBRARY_CALL_H

#include <string>
#include <vector>

#include "commands/output_capture.h"
#include "presentation/file_paths.h"

namespace gyracal::cli {

// Runs `call` (one calibration through the library) inside `folder`, where the library writes its
// per-run files, with its standard output going to `logPath` (and to standard error when `echo`).
// False with `setupError` set when the folder cannot be entered or the log cannot be opened: the
// library is then not called, since its lines would be lost or land in the summary. A log that lost
// bytes is a warning, not a failure: the run itself went through.
template <typename Call>
bool CallInFolder(const std::string& folder, const std::string& logPath, bool echo, std::string* setupError,
                  std::vector<std::string>* warnings, Call call) {
    WorkingDirectoryScope inFolder(folder);
    if (!inFolder.entered()) {
        *setupError = inFolder.error();
        return false;
    }
    StandardOutputCapture capture(logPath, echo);
    if (!capture.active()) {
        *setupError = capture.error();
        return false;
    }
    call();
    if (!capture.Finish()) warnings->push_back(capture.error());
    return true;
}

}  // namespace gyracal::cli

#endif
