/*
 * Collects a run's messages in one string through a callback and writes them to a file when Save
 * is called. Progress text is kept exactly as it comes, line breaks included; other kinds get a
 * caption and a closing line break.
 */
#include "commands/run_log.h"

#include <cstdio>

#include "presentation/file_paths.h"

namespace gyracal::cli {

namespace {

// The caption the error box has.
constexpr const char* kAlertCaption = "Error: ";

}  // namespace

MessageSink RunLog::Sink() {
    return [this](MessageKind kind, std::string_view text) { Take(kind, text); };
}

void RunLog::Take(MessageKind kind, std::string_view text) {
    if (kind == MessageKind::Line) {
        text_.append(text);
        if (echo_) {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        }
        return;
    }
    // Trailing line ends are replaced by a single one: "disk full\r\n" becomes "Error: disk
    // full\n".
    std::string line = kAlertCaption;
    line.append(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += '\n';
    text_ += line;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

bool RunLog::Save(const std::string& path, std::vector<std::string>* warnings) const {
    std::string error;
    if (WriteTextFile(path, text_, &error)) return true;
    warnings->push_back(error + "; the run's lines are lost");
    return false;
}

}  // namespace gyracal::cli
