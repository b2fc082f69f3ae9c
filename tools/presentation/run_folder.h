#ifndef GYRACAL_TOOLS_PRESENTATION_RUN_FOLDER_H
#define GYRACAL_TOOLS_PRESENTATION_RUN_FOLDER_H

#include <string>

namespace gyracal::cli {

// Where a run of the tool puts its files. With `--out DIR`, DIR (created when missing). Without it, a
// folder of its own: gyracal-runs/<date>-<time>-<job>/ in the working directory, made new for this
// run (a second run in the same second gets "-2", "-3", ...), so no earlier run's files are touched.
// False with `error` set when the folder cannot be made; `folder` is then the one that failed.
bool PrepareRunFolder(const std::string& requested, const std::string& job, std::string* folder, std::string* error);

// The folder that holds the numbered current-matrix files N-Trova.txt of `--current N` and
// `--save-current N`: DIR of `--out DIR`, else the working directory (a run's own folder is new, so
// it holds none), made absolute.
std::string CurrentMatrixFolder(const std::string& requestedOut);

constexpr const char* kRunsFolder = "gyracal-runs";

}  // namespace gyracal::cli

#endif
