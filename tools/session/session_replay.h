#ifndef GYRACAL_TOOLS_SESSION_SESSION_REPLAY_H
#define GYRACAL_TOOLS_SESSION_SESSION_REPLAY_H

// A finished basic data set played back as if it were being measured: its samples grouped by plane
// (in the order the planes first come), and every `interval` seconds the next plane's records
// appended to one measurement input file, each plane in two writes that part a line, so that the
// session meets a half-written record as it would with a real host.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace gyracal::cli::session {

class Replay {
public:
    // `source`: a measurement input file, or a folder holding GyraCalibrationInput.txt. False with
    // `error` set when it holds no sample.
    bool Load(const std::string& source, std::string* error);
    int Planes() const { return static_cast<int>(planes_.size()); }

    // Starts writing into `target` (created; it must not exist) on a thread of its own.
    void Start(const std::string& target, double intervalSeconds);
    // True once the last plane is written (or writing failed).
    bool Done() const { return done_.load(); }
    void Stop();
    ~Replay() { Stop(); }

private:
    void Play(std::string target, double intervalSeconds);

    std::vector<std::string> planes_;  // the records of each plane, as text
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
};

}  // namespace gyracal::cli::session

#endif
