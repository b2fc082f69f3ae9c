#include "presentation/run_folder.h"

#include <fmt/format.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/os.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"

namespace gyracal::cli {

namespace {

// Enough for any burst of runs started in one second; beyond it something else is making folders.
constexpr int kSameSecondAttempts = 1000;

// The zeros stay when the local time cannot be worked out, so the name keeps its usual shape.
std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "00000000-000000";
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", local);
    return text;
}

}  // namespace

bool PrepareRunFolder(const std::string& requested, const std::string& job, std::string* folder, std::string* error) {
    if (!requested.empty()) {
        *folder = AbsolutePath(requested);
        if (!EnsureDirectory(*folder, error)) return false;
        // A folder belongs to one run at a time: two at once would mix their files.
        // Joined as narrow text: on Windows std::filesystem would convert a code-page name through
        // UTF-16 and back as UTF-8, and name another folder.
        const std::string lock = os::JoinNarrow(*folder, kRunFolderLockName);
        std::string why;
        if (!os::HoldLockForThisProcess(lock, &why) && why == "held by another process") {
            *error = fmt::format("another gyracal run is using {} now; give this one an --out of its own, or wait",
                                 *folder);
            return false;
        }
        // A lock file that cannot be made (a read-only share) leaves the run unguarded, as before.
        return true;
    }
    const std::string runs = AbsolutePath(kRunsFolder);
    *folder = runs;
    if (!EnsureDirectory(runs, error)) return false;
    const std::string stem = Timestamp() + "-" + job;
    for (int attempt = 1; attempt <= kSameSecondAttempts; ++attempt) {
        *folder = (std::filesystem::path(runs) / (attempt == 1 ? stem : fmt::format("{}-{}", stem, attempt))).string();
        // Only a folder this call made counts: two runs never share one.
        std::error_code code;
        if (std::filesystem::create_directory(*folder, code)) return true;
        if (code && code != std::errc::file_exists) {
            *error = fmt::format("cannot create folder {}: {}", *folder, code.message());
            return false;
        }
    }
    *error = fmt::format("cannot create a new folder for the run in {}: every name is taken", runs);
    return false;
}

std::string CurrentMatrixFolder(const std::string& requestedOut) {
    return AbsolutePath(requestedOut.empty() ? "." : requestedOut);
}

}  // namespace gyracal::cli
