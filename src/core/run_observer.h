#ifndef GYRACAL_CORE_RUN_OBSERVER_H
#define GYRACAL_CORE_RUN_OBSERVER_H

// What a run tells the world while it goes: its progress lines and error box (to the caller's
// message sink), its progress fraction, its result code and its stage. The engine's runs own one
// each, so two runs never share any of it; the exported functions give theirs hooks that copy every
// change into the process-wide run status, which is how a polling host sees them.

#include <cstdarg>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "core/printf_format.h"
#include "gyracal/run_common.h"

namespace gyracal {

class RunObserver {
public:
    RunObserver() = default;
    explicit RunObserver(MessageSink sink) : sink_(std::move(sink)) {}

    // Hooks called on every change, after the value is stored; any may be empty.
    std::function<void(float fraction)> onProgress;
    std::function<void(int code)> onResult;
    std::function<void(int percent)> onStage;

    // Where Write's text goes instead of the sink, when set: the exported functions write some of
    // their lines through the standard output stream and the rest with the C library's print, and a
    // host that redirects the stream's buffer must see exactly the former.
    std::function<void(std::string_view text)> streamSink;

    // A piece of progress text, passed on unchanged: the lines written to the output stream.
    void Write(std::string_view text) const {
        if (streamSink) {
            streamSink(text);
        } else if (sink_) {
            Host([&] { sink_(MessageKind::Line, text); });
        }
    }
    // The C library's formatted print, into the sink.
    GYRACAL_PRINTF_FORMAT(2, 3)
    void Printf(const char* format, ...) const;
    // The text of the error box.
    void Alert(std::string_view text) const {
        if (sink_) Host([&] { sink_(MessageKind::Alert, text); });
    }

    // The progress fraction, held in single precision as the run status holds it.
    void SetProgress(float fraction) {
        progress_ = fraction;
        if (onProgress) Host([&] { onProgress(fraction); });
    }
    // Where an addition reads the value it adds to, when set: the process-wide progress, which a
    // host may reset between two additions; otherwise this observer's own value.
    std::function<float()> progressSource;

    // The sum is formed in double precision and stored back as a float.
    void AddProgress(double increment) {
        const float current = progressSource ? progressSource() : progress_;
        SetProgress(static_cast<float>(static_cast<double>(current) + increment));
    }
    float progress() const { return progress_; }

    void SetResult(int code) {
        result_ = code;
        resultSet_ = true;
        if (onResult) onResult(code);
    }
    int result() const { return result_; }
    bool resultSet() const { return resultSet_; }

    void SetStage(int percent) {
        stage_ = percent;
        if (onStage) Host([&] { onStage(percent); });
    }
    int stage() const { return stage_; }

    // The caller's stop request, asked by StopRequested(); may be empty.
    std::function<bool()> stopRequested;
    // True once the caller asked the run to stop. The answer is kept, so a run that was told to
    // stop stays stopped without asking again.
    bool StopRequested() {
        if (!stopped_ && stopRequested) Host([&] { stopped_ = stopped_ || stopRequested(); });
        return stopped_;
    }
    bool stopped() const { return stopped_; }
    // What a callback of the host raised, when one did: the run was stopped there, as if asked to.
    const std::string& hostError() const { return hostError_; }

private:
    // A host's callback (the sink, progress, stage, stop request) that throws must not unwind
    // through the calibration: it is caught here and turned into a stop with its message.
    template <typename Call>
    void Host(Call&& call) const {
        try {
            call();
        } catch (const std::exception& e) {
            Stop(std::string("a callback of the host raised an error: ") + e.what());
        } catch (...) {
            Stop("a callback of the host raised an error");
        }
    }
    void Stop(const std::string& why) const {
        if (hostError_.empty()) hostError_ = why;
        stopped_ = true;
    }

    MessageSink sink_;
    float progress_ = 0.0f;
    int result_ = 0;
    bool resultSet_ = false;
    int stage_ = 0;
    mutable bool stopped_ = false;
    mutable std::string hostError_;
};

// An observer that says nothing and tells no one: for internal calls whose messages are not wanted.
RunObserver& SilentObserver();

}  // namespace gyracal

#endif
