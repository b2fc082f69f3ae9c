#ifndef GYRACAL_TOOLS_SESSION_MEASUREMENT_TAIL_H
#define GYRACAL_TOOLS_SESSION_MEASUREMENT_TAIL_H

// A basic measurement input file that a host is still writing, read a piece at a time: each Poll
// reads only the bytes added since the last one, and of those only complete lines, so a record the
// host is half-way through writing is left for the next poll. A file that shrank or was replaced by
// another is read again from its start. Records as a run reads them: "Lines" (a label, start point,
// direction), "Endpt" (a label, end point), "Plane" (a label, point, normal), a sample completed by
// its "Plane". The session's final run reads the whole file with the run's own reader.

#include <cstdint>
#include <string>
#include <vector>

#include "gyracal/basic.h"

namespace gyracal::cli::session {

class MeasurementTail {
public:
    explicit MeasurementTail(std::string path) : path_(std::move(path)) {}

    // Reads what is new. True when samples were added or the file was read again from its start
    // (then Samples() holds the new reading); false when nothing changed.
    bool Poll();

    const std::string& Path() const { return path_; }
    const std::vector<BasicSample>& Samples() const { return samples_; }
    bool HasEndPoints() const { return endPoints_; }
    // The complete lines read so far, as they were in the file.
    const std::string& Text() const { return text_; }
    // Why reading stopped for good (a token that is no record), empty while it goes on.
    const std::string& Problem() const { return problem_; }
    // Bytes read in all (complete lines), for the tests of "only what is new".
    std::uint64_t BytesRead() const { return bytesRead_; }

private:
    void Reset();
    void Parse(const std::string& lines);

    std::string path_;
    std::uint64_t offset_ = 0;       // bytes of the file taken in as complete lines
    std::uint64_t bytesRead_ = 0;
    std::string head_;               // the file's first bytes as read, to see it replaced by another
    std::string text_;
    std::vector<std::string> pending_;  // tokens of a record not yet complete
    std::vector<BasicSample> samples_;
    BasicSample filling_;
    bool lineSeen_ = false;
    bool endPoints_ = false;
    std::string problem_;
};

}  // namespace gyracal::cli::session

#endif
