/*
 * Keeps one MeasurementTail per watched file in a map sorted by path and joins what they have
 * read. Poll brings the set of files up to date and advances the tails; the other methods only
 * gather from them, so they show the state as of the last Poll. Nothing here locks, so Poll must
 * not overlap with the readers.
 */
#include "session/session_watch.h"

#include <filesystem>
#include <system_error>

namespace gyracal::cli::session {

namespace fs = std::filesystem;

Watch::Watch(std::string path) : path_(std::move(path)) {
    std::error_code ignored;
    // Decided once: a path that does not exist yet is treated as a file from then on, even if a
    // folder is later created there.
    folder_ = fs::is_directory(path_, ignored);
    if (!folder_) files_[path_] = std::make_unique<MeasurementTail>(path_);
}

bool Watch::Poll() {
    bool changed = false;
    if (folder_) {
        std::map<std::string, bool> present;
        std::error_code error;
        for (fs::directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
            std::error_code kind;
            const std::string name = it->path().filename().string();
            // Hidden files are a host's files in the making (".part", editors' copies).
            if (!it->is_regular_file(kind) || name.empty() || name[0] == '.' || it->path().extension() != ".txt")
                continue;
            present[it->path().string()] = true;
        }
        for (auto it = files_.begin(); it != files_.end();) {
            if (present.count(it->first) == 0) {
                changed = changed || !it->second->Samples().empty();
                it = files_.erase(it);
            } else {
                ++it;
            }
        }
        // A new file gets its tail before the loop below, so it is first read in this same call.
        for (const auto& [name, ignoredFlag] : present)
            if (files_.count(name) == 0) files_[name] = std::make_unique<MeasurementTail>(name);
    }
    // Goes through every tail even after one reports a change; stopping early would leave later
    // files unread.
    for (auto& [name, tail] : files_)
        if (tail->Poll()) changed = true;
    return changed;
}

// Name order is text order, so "run10.txt" comes before "run2.txt". Beyond the limit, the samples
// last in that order are dropped.
std::vector<BasicSample> Watch::Samples() const {
    std::vector<BasicSample> all;
    for (const auto& [name, tail] : files_) all.insert(all.end(), tail->Samples().begin(), tail->Samples().end());
    if (all.size() > static_cast<std::size_t>(kBasicMaxSamples)) all.resize(static_cast<std::size_t>(kBasicMaxSamples));
    return all;
}

bool Watch::HasEndPoints() const {
    for (const auto& [name, tail] : files_)
        if (tail->HasEndPoints()) return true;
    return false;
}

std::string Watch::Text() const {
    std::string text;
    // No separator is added, so each tail's text has to bring its own line ends.
    for (const auto& [name, tail] : files_) text += tail->Text();
    return text;
}

std::vector<std::string> Watch::Problems() const {
    std::vector<std::string> problems;
    for (const auto& [name, tail] : files_)
        if (!tail->Problem().empty()) problems.push_back(name + ": " + tail->Problem());
    return problems;
}

}  // namespace gyracal::cli::session
