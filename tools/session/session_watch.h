#ifndef GYRACAL_TOOLS_SESSION_SESSION_WATCH_H
#define GYRACAL_TOOLS_SESSION_SESSION_WATCH_H

// Where a session's measurements arrive: one measurement input file that grows, or a folder whose
// measurement files (*.txt, in name order) are read one after the other as they appear and grow. A
// file deleted or renamed no longer counts; one renamed into the folder counts under its new name.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/measurement_tail.h"

namespace gyracal::cli::session {

class Watch {
public:
    explicit Watch(std::string path);

    // Reads what is new in every file. True when the samples changed.
    bool Poll();

    std::vector<BasicSample> Samples() const;
    bool HasEndPoints() const;
    // The complete lines of every file, in order: the input of the session's final run.
    std::string Text() const;
    // Why the reading of a file stopped, one line each.
    std::vector<std::string> Problems() const;

private:
    std::string path_;
    bool folder_ = false;
    std::map<std::string, std::unique_ptr<MeasurementTail>> files_;  // by name: name order
};

}  // namespace gyracal::cli::session

#endif
