/*
 * Follows a text file while it grows. Poll compares the file's size and first bytes with what it
 * remembers, starts over through Reset if they do not fit, then reads from offset_ up to the last
 * newline and hands that text to Parse. Parse gathers tokens in pending_ and record values in
 * filling_, both of which outlive a poll, so a sample may arrive over several polls. Once problem_
 * is set, new lines still join Text() but are not parsed until a Reset.
 */
#include "session/measurement_tail.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>

namespace gyracal::cli::session {

namespace {

// Enough of the file's start to tell it from another file written in its place.
constexpr std::size_t kHeadBytes = 256;

// The test is negated so that a NaN length fails it too; a zero or non-finite vector comes back
// unscaled. (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
std::array<double, 3> Unit(const double* v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(n > 0.0) || !std::isfinite(n)) return {v[0], v[1], v[2]};
    return {v[0] / n, v[1] / n, v[2] / n};
}

// A field as the run's reader takes it: C++ stream extraction in the C locale, the whole token.
bool Number(const std::string& token, double* value) {
    std::istringstream in(token);
    in.imbue(std::locale::classic());
    in >> *value;
    // fail() is asked first, because peek on a stream already at its end sets the fail bit itself.
    // "1.5" passes; "1.5mm" stops at the "m" and is refused.
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

int FieldsOf(const std::string& keyword) {
    if (keyword == "Lines" || keyword == "Plane") return 6;
    if (keyword == "Endpt") return 3;
    return -1;
}

}  // namespace

// bytesRead_ is left out: it counts over restarts, so a file read again adds to it.
void MeasurementTail::Reset() {
    offset_ = 0;
    head_.clear();
    text_.clear();
    pending_.clear();
    samples_.clear();
    filling_ = BasicSample{};
    lineSeen_ = false;
    endPoints_ = false;
    problem_.clear();
}

bool MeasurementTail::Poll() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        // Deleted (or not there yet): what it held no longer counts.
        const bool had = !samples_.empty() || offset_ > 0;
        Reset();
        return had;
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes)), '\0');
    in.seekg(0);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Only the part both heads have is compared. With 40 bytes remembered and 256 now read, the
    // first 40 decide; an empty head_ fits any file.
    const std::size_t compare = std::min(head.size(), head_.size());
    bool restarted = false;
    if (size < offset_ || head.compare(0, compare, head_, 0, compare) != 0) {
        Reset();
        restarted = true;
    }
    // After a restart offset_ is 0, so equality then means the new file is empty, and the caller
    // is still told of the change.
    if (size == offset_) return restarted;
    std::string fresh(static_cast<std::size_t>(size - offset_), '\0');
    in.seekg(static_cast<std::streamoff>(offset_));
    in.read(fresh.data(), static_cast<std::streamsize>(fresh.size()));
    fresh.resize(static_cast<std::size_t>(in.gcount()));
    // Only complete lines: the rest is still being written.
    const std::size_t end = fresh.rfind('\n');
    if (end == std::string::npos) return restarted;
    fresh.resize(end + 1);
    // The offset stops after the last newline. From offset 100, "ab\ncd" moves it to 103, and the
    // next poll reads "cd" again with whatever followed it.
    offset_ += fresh.size();
    bytesRead_ += fresh.size();
    if (head_.size() < kHeadBytes) head_ = head.substr(0, std::min<std::size_t>(head.size(), offset_));
    text_ += fresh;
    const std::size_t before = samples_.size();
    if (problem_.empty()) Parse(fresh);
    return restarted || samples_.size() != before;
}

void MeasurementTail::Parse(const std::string& lines) {
    std::istringstream words(lines);
    std::string token;
    while (words >> token) {
        pending_.push_back(token);
        // The first token names the record, so it is looked up again for each token added. "Lines"
        // and "Plane" are complete at 8 tokens, "Endpt" at 5.
        const int fields = FieldsOf(pending_.front());
        if (fields < 0) {
            problem_ = "\"" + pending_.front() + "\" is no record of a measurement input file; reading stopped there";
            pending_.clear();
            return;
        }
        // Keyword, label, fields.
        if (static_cast<int>(pending_.size()) < fields + 2) continue;
        double v[6] = {};
        for (int i = 0; i < fields; ++i) {
            if (Number(pending_[static_cast<std::size_t>(i) + 2], &v[i])) continue;
            problem_ = "a field of a \"" + pending_.front() + "\" record does not parse (\"" +
                       pending_[static_cast<std::size_t>(i) + 2] + "\"); reading stopped there";
            pending_.clear();
            return;
        }
        const std::string keyword = pending_.front();
        pending_.clear();
        if (keyword == "Lines") {
            filling_.start = {v[0], v[1], v[2]};
            filling_.direction = Unit(v + 3);
            lineSeen_ = true;
        } else if (keyword == "Endpt") {
            filling_.end = {v[0], v[1], v[2]};
            endPoints_ = true;
        } else if (lineSeen_) {
            filling_.plane_point = {v[0], v[1], v[2]};
            filling_.plane_normal = Unit(v + 3);
            // At the limit further samples are dropped, but filling_ is still cleared so that the
            // next record starts afresh.
            if (samples_.size() < static_cast<std::size_t>(kBasicMaxSamples)) samples_.push_back(filling_);
            filling_ = BasicSample{};
            lineSeen_ = false;
        }
    }
}

}  // namespace gyracal::cli::session
