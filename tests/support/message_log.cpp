/*
 * Records what an observer is told, keeping alerts apart from running text. The callbacks refer to
 * the log's own members, so it must outlive every use of its observer.
 */
#include "support/message_log.h"

#include <utility>

namespace gyracal::testing {

MessageSink MessageLog::Into(std::string& lines, std::vector<std::string>& alerts) {
    return [&lines, &alerts](MessageKind kind, std::string_view text) {
        if (kind == MessageKind::Alert) {
            alerts.emplace_back(text);
        } else {
            lines.append(text);
        }
    };
}

MessageLog::MessageLog() : observer_(Into(lines_, alerts_)) {
    observer_.onProgress = [this](float fraction) { progress_.push_back(fraction); };
}

// The exchange empties the stored text, so the next call returns only what came later.
std::string MessageLog::TakeLines() { return std::exchange(lines_, std::string()); }

}  // namespace gyracal::testing
