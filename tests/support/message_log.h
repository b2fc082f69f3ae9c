#ifndef GYRACAL_TESTS_SUPPORT_MESSAGE_LOG_H
#define GYRACAL_TESTS_SUPPORT_MESSAGE_LOG_H

#include <string>
#include <vector>

#include "core/run_observer.h"
#include "gyracal/run_common.h"

namespace gyracal::testing {

// An observer that keeps what it is told: the progress lines as one text, the alerts, and every
// progress fraction in order. Holds its observer in place, so it is neither copied nor moved.
class MessageLog {
public:
    MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    RunObserver& observer() { return observer_; }
    const std::string& lines() const { return lines_; }
    const std::vector<std::string>& alerts() const { return alerts_; }
    const std::vector<float>& progress() const { return progress_; }

    // The lines said since the last call.
    std::string TakeLines();

    // A sink that appends the lines to `lines` and the alerts to `alerts`, for options' messages.
    static MessageSink Into(std::string& lines, std::vector<std::string>& alerts);

private:
    std::string lines_;
    std::vector<std::string> alerts_;
    std::vector<float> progress_;
    RunObserver observer_;
};

}  // namespace gyracal::testing

#endif
