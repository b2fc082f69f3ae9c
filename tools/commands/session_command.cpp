// `gyracal session`: a guided basic calibration. Watches where the host writes the measurements,
// and after each new plane runs the engine on everything so far and says where U stands and which
// plane to measure next, in the terminal and on a local page; when it ends (Ctrl-C, --until-target,
// the end of a replay) it writes a run folder as `gyracal basic --refine` does.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "commands/commands.h"
#include "commands/interrupt.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/run_folder.h"
#include "report/report_assets.h"
#include "session/session_json.h"
#include "session/session_model.h"
#include "session/session_page.h"
#include "session/session_replay.h"
#include "session/session_server.h"
#include "session/session_watch.h"

namespace gyracal::cli {
namespace {

namespace fs = std::filesystem;
using namespace gyracal::cli::session;

// The session's copy of what it read, the input of its final run (never the watched file itself).
constexpr const char* kSessionInputName = "session-input.txt";
constexpr const char* kSessionRecordName = "session.json";
// How long the page is still served once the session ended, so that it shows the end.
constexpr double kLingerSeconds = 1.5;

struct SessionCommandOptions {
    std::string watch;
    std::string replay;
    double interval = 2.0;
    double poll = 0.2;
    std::optional<double> targetMm;
    std::optional<double> targetDeg;
    bool untilTarget = false;
    bool noPage = false;
    std::string out;
};

int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "gyracal session: %s\n", message.c_str());
    return status;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    *error = path + ": cannot be written";
    return false;
}

int RunSession(const SessionCommandOptions& o) {
    if (o.watch.empty() == o.replay.empty())
        return Fail("give the file or folder to watch, or --replay FOLDER (not both)", kExitUsage);
    if (o.untilTarget && !o.targetMm && !o.targetDeg)
        return Fail("--until-target needs --target-u-mm or --target-u-deg", kExitUsage);
    if (!(o.interval >= 0.0) || !(o.poll > 0.0)) return Fail("--interval and --poll must be positive", kExitUsage);
    if (!o.watch.empty()) {
        std::error_code ignored;
        if (!fs::exists(o.watch, ignored) && !fs::exists(fs::path(o.watch).parent_path().empty() ? "." : fs::path(o.watch).parent_path(), ignored))
            return Fail(o.watch + ": neither it nor its folder exists", kExitInputError);
    }
    Replay replay;
    std::string error;
    if (!o.replay.empty() && !replay.Load(o.replay, &error)) return Fail(error, kExitInputError);

    std::string folder;
    if (!PrepareRunFolder(o.out, "session", &folder, &error)) return Fail(error, kExitInputError);
    std::string watched = o.watch.empty() ? std::string() : AbsolutePath(o.watch);
    if (!o.replay.empty()) {
        const fs::path live = fs::path(folder) / "live";
        std::error_code made;
        fs::create_directories(live, made);
        watched = (live / kDefaultInputName).string();
        if (made || fs::exists(watched, made)) return Fail(watched + ": the replay's file exists already", kExitInputError);
    }

    SessionSettings settings;
    settings.target.translationMm = o.targetMm;
    settings.target.rotationDeg = o.targetDeg;

    Server server;
    if (!o.noPage) {
        const Assets& assets = ReportAssets();
        if (!Server::Available() || !assets.chartAvailable) {
            std::fprintf(stderr, "gyracal session: %s; the terminal shows the session\n",
                         Server::Available() ? "this build has no charting library for the page"
                                             : "this build has no session page (no cpp-httplib)");
        } else if (!server.Start(SessionPage(assets.chartScript, assets.chartStyle), &error)) {
            std::fprintf(stderr, "gyracal session: the page: %s; the terminal shows the session\n", error.c_str());
        } else {
            std::printf("page: %s\n", server.Url().c_str());
        }
    }
    std::printf("watching %s%s\n", watched.c_str(),
                o.replay.empty() ? "" : fmt::format(" (a replay of {} planes, one every {} s)", replay.Planes(), o.interval).c_str());
    std::fflush(stdout);
    if (!o.replay.empty()) replay.Start(watched, o.interval);

    Watch watch(watched);
    std::vector<SessionUpdate> updates;
    const auto started = std::chrono::steady_clock::now();
    bool pending = false;
    std::string ending;
    while (true) {
        if (Interrupted()) {
            ForgetInterrupt();
            ending = "interrupted";
            break;
        }
        const bool replayDone = !o.replay.empty() && replay.Done();
        const bool changed = watch.Poll();
        // A burst of files or a plane written in pieces: one update once the data stop changing.
        if (changed) {
            pending = true;
        } else if (pending) {
            pending = false;
            const std::vector<BasicSample> samples = watch.Samples();
            if (!samples.empty()) {
                SessionUpdate update = Evaluate(samples, watch.HasEndPoints(), settings);
                update.number = static_cast<int>(updates.size()) + 1;
                update.secondsIn = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                std::fputs(UpdateLines(update, settings.target).c_str(), stdout);
                std::fflush(stdout);
                updates.push_back(update);
                server.Publish(SessionJson(updates, settings.target, false, "").dump());
                if (o.untilTarget && update.targetReached) {
                    ending = "target reached";
                    break;
                }
            }
        } else if (replayDone) {
            ending = "replay finished";
            break;
        }
        Sleep(o.poll);
    }
    replay.Stop();
    for (const std::string& problem : watch.Problems()) std::fprintf(stderr, "gyracal session: %s\n", problem.c_str());
    std::printf("session ended (%s) after %zu update(s)\n", ending.c_str(), updates.size());
    std::fflush(stdout);

    const std::string text = watch.Text();
    int status = kExitNoData;
    std::string message;
    if (watch.Samples().empty()) {
        message = "session ended without a sample: no run written";
        std::fprintf(stderr, "gyracal session: %s\n", message.c_str());
    } else {
        const std::string input = (fs::path(folder) / kSessionInputName).string();
        const std::string record = (fs::path(folder) / kSessionRecordName).string();
        if (!WriteText(input, text, &error) ||
            !WriteText(record, SessionJson(updates, settings.target, true, ending).dump(2) + "\n", &error))
            return Fail(error, kExitInputError);
        BasicRunRequest request;
        request.inputPath = input;
        request.outputFolder = folder;
        request.noCurrent = true;
        request.refine = true;
        const std::string html = ReportAssets().chartAvailable ? (fs::path(folder) / "report.html").string() : "";
        status = RunBasicAsCommand(request, html);
        message = "session ended (" + ending + "); run folder: " + folder;
    }
    server.Publish(SessionJson(updates, settings.target, true, message).dump());
    if (server.Port() > 0) Sleep(kLingerSeconds);
    server.Stop();
    return status;
}

}  // namespace

void AddSessionCommand(CLI::App& app, int* exitStatus) {
    auto o = std::make_shared<SessionCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "session",
        "A guided basic calibration: watch where the measurements arrive, refit after each new plane, show U and "
        "the next best plane (terminal and a local page), stop advising at the target; at the end write a run "
        "folder as `basic --refine` does.");
    command->add_option("WATCH", o->watch,
                        "The measurement input file the host writes (it may grow), or a folder whose *.txt files arrive");
    command->add_option("--replay", o->replay,
                        "Replay a finished data set (a measurement input file, or a folder holding "
                        "GyraCalibrationInput.txt) plane by plane as if measured live");
    command->add_option("--interval", o->interval, "With --replay: seconds between planes (default 2)");
    command->add_option("--poll", o->poll, "Seconds between looks at the watched files (default 0.2)");
    command->add_option("--target-u-mm", o->targetMm, "Stop advising once the translation's expanded U is at most this (mm)");
    command->add_option("--target-u-deg", o->targetDeg, "... and (or) the rotation's expanded U at most this (deg)");
    command->add_flag("--until-target", o->untilTarget, "End the session when the target is reached");
    command->add_flag("--no-page", o->noPage, "Do not serve the local page");
    command->add_option("--out", o->out,
                        "Folder for the session's run (default: a new folder gyracal-runs/<date>-<time>-session/)");
    command->callback([o, exitStatus] { *exitStatus = RunSession(*o); });
}

}  // namespace gyracal::cli
