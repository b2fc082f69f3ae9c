#include "platform/platform.h"

namespace gyracal::platform {

void EnsureDirectory(const std::string& path) {
    if (path.empty()) return;
    if (CreateDirectory(path) == DirectoryOutcome::Failed) {
        (void)CreateDirectory(path);
    }
}

std::string DirectoryPart(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsPathSeparator(path[i - 1])) return path.substr(0, i);
    }
    return std::string();
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (IsPathSeparator(directory.back())) return directory + name;
    return directory + PreferredSeparator() + name;
}

}  // namespace gyracal::platform
