#ifndef GYRACAL_TOOLS_COMMANDS_RUN_LOG_H
#define GYRACAL_TOOLS_COMMANDS_RUN_LOG_H

#include <string>
#include <vector>

#include "gyracal/run_common.h"

namespace gyracal::cli {

// What a run says as it goes, kept for "gyracal.log" in the output folder: its progress lines as
// they come, and the text of each error box as an "Error: " line, which also goes to standard error
// at once (a host would have shown it in a box). With `echo` the progress lines go to standard error
// too, as they come.
class RunLog {
public:
    explicit RunLog(bool echo) : echo_(echo) {}
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // The run's message sink; it refers to this object, which must outlive the run.
    MessageSink Sink();
    const std::string& text() const { return text_; }

    // Writes the log to `path` safely; false, with a warning for the summary appended, when it cannot.
    bool Save(const std::string& path, std::vector<std::string>* warnings) const;

private:
    void Take(MessageKind kind, std::string_view text);

    bool echo_ = false;
    std::string text_;
};

}  // namespace gyracal::cli

#endif
