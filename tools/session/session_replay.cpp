/*
 * Regroups the records of a finished measurement file into one block of text per plane, then
 * writes the blocks out at intervals from a background thread. Load has to finish before Start,
 * because the thread reads planes_ without a lock; from then on the owner and the thread signal
 * each other through the two atomic flags.
 */
#include "session/session_replay.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gyracal/readers.h"
#include "presentation/cli_constants.h"

namespace gyracal::cli::session {

namespace fs = std::filesystem;

namespace {

// Sleeps up to `seconds`, waking early when asked to stop.
void Pause(double seconds, const std::atomic<bool>& stop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stop.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Seventeen significant digits bring a double back unchanged when the text is parsed again.
std::string Triple(const std::array<double, 3>& v) { return fmt::format("{:.17g} {:.17g} {:.17g}", v[0], v[1], v[2]); }

}  // namespace

bool Replay::Load(const std::string& source, std::string* error) {
    std::error_code ignored;
    const std::string path =
        fs::is_directory(source, ignored) ? (fs::path(source) / kDefaultInputName).string() : source;
    const MeasurementFile file = ReadMeasurementFile(path);
    if (!file.readable) {
        *error = path + ": " + file.error;
        return false;
    }
    if (file.samples.empty()) {
        *error = path + ": no sample to replay";
        return false;
    }
    std::vector<std::array<double, 6>> keys;
    // Labels count samples across the whole file, not within a plane. Planes A, B, A give labels
    // 0, 1, 2: the first block holds 0 and 2, the second holds 1.
    int label = 0;
    for (const BasicSample& s : file.samples) {
        // Samples share a block only if all six numbers compare equal; the same plane given by
        // another point on it starts a new block.
        const std::array<double, 6> key = {s.plane_point[0], s.plane_point[1], s.plane_point[2],
                                           s.plane_normal[0], s.plane_normal[1], s.plane_normal[2]};
        std::size_t p = 0;
        while (p < keys.size() && keys[p] != key) ++p;
        if (p == keys.size()) {
            keys.push_back(key);
            planes_.emplace_back();
        }
        std::string& text = planes_[p];
        text += fmt::format("Lines {} {} {}\n", label, Triple(s.start), Triple(s.direction));
        if (file.has_end_points) text += fmt::format("Endpt {} {}\n", label, Triple(s.end));
        text += fmt::format("Plane {} {} {}\n", label, Triple(s.plane_point), Triple(s.plane_normal));
        ++label;
    }
    return true;
}

void Replay::Start(const std::string& target, double intervalSeconds) {
    thread_ = std::thread([this, target, intervalSeconds] { Play(target, intervalSeconds); });
}

void Replay::Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void Replay::Play(std::string target, double intervalSeconds) {
    std::FILE* out = std::fopen(target.c_str(), "wb");
    for (std::size_t p = 0; out != nullptr && p < planes_.size() && !stop_.load(); ++p) {
        if (p > 0) Pause(intervalSeconds, stop_);
        if (stop_.load()) break;
        // Part-way into a line, as a host's buffered write may leave it for a moment.
        const std::string& text = planes_[p];
        const std::size_t cut = text.size() / 2;
        std::fwrite(text.data(), 1, cut, out);
        std::fflush(out);
        // A quarter of the interval, at most 50 ms: 0.1 s gives 25 ms, 1 s gives 50 ms. A stop
        // only shortens this wait; the second half is still written.
        Pause(std::min(0.05, intervalSeconds / 4), stop_);
        std::fwrite(text.data() + cut, 1, text.size() - cut, out);
        std::fflush(out);
    }
    if (out != nullptr) std::fclose(out);
    // Also reached after a stop or a failed open, so it means the thread is through with the file.
    done_.store(true);
}

}  // namespace gyracal::cli::session
