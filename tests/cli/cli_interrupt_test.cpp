// Ctrl-C and SIGTERM during a run: the tool stops the run at its next step, removes what it had
// under temporary names, says "interrupted" and exits with 128 + the signal; the files of an
// earlier run in the same folder stay exactly as they were.
// POSIX signals only: a Windows console's Ctrl-C cannot be sent to a program without a console of its
// own (as under CTest and Wine), so the Windows stop handler is not exercised here.
#ifndef _WIN32

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using gyracal::testing::CliPath;
using gyracal::testing::ReadFileBytes;
using gyracal::testing::RunCli;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

struct Interrupted {
    int status = -1;
    std::string err;
    bool signalled = false;  // the signal was sent while the run was still going
};

// Starts `args`, waits until standard error shows `cue`, sends `signal` and collects the rest.
Interrupted RunAndSignal(const std::vector<std::string>& args, const std::string& cue, int signal) {
    Interrupted outcome;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<std::string> words = {CliPath()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return outcome;
    }
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        outcome.err.append(buffer, static_cast<std::size_t>(got));
        if (!outcome.signalled && outcome.err.find(cue) != std::string::npos) {
            outcome.signalled = ::kill(child, signal) == 0;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return outcome;
}

TEST(CliInterrupt, StopsTheRunAndLeavesTheEarlierFilesAsTheyWere) {
    if (CliPath().empty()) GTEST_SKIP() << "the tool is not built";
    ScratchDirectory scratch;
    // Large enough, and started far enough off, that the solver is still iterating when the signal
    // comes.
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "data", "--files", "3", "--records", "900", "--points", "800",
                      "--scan-noise", "0.02", "--start-angle", "10", "--start-offset", "5"})
                  .exitStatus,
              0);
    fs::create_directories("run");
    const std::string report = "run/TrovaInfiledCalibration_Report_Final.txt";
    WriteFile(report, "the report of an earlier run\n");
    WriteFile("run/gyracal.log", "the log of an earlier run\n");

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const Interrupted outcome = RunAndSignal(
            {"multi", "--list", "data/multi_pairs.txt", "--start", "data/multi_start.txt", "--out", "run"},
            "progress  10%", signal);
        ASSERT_TRUE(outcome.signalled) << outcome.err;
        EXPECT_EQ(outcome.status, 128 + signal) << outcome.err;
        EXPECT_NE(outcome.err.find("gyracal: interrupted"), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFileBytes(report), "the report of an earlier run\n");
        EXPECT_EQ(ReadFileBytes("run/gyracal.log"), "the log of an earlier run\n");
        for (const auto& entry : fs::directory_iterator("run"))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// Stopped while the pictures are drawn: gnuplot (in a process group of its own, so the terminal's
// Ctrl-C does not cut it off mid-picture) is ended by the tool, and the run ends there like at any
// other stage: exit 130, no result that claims the run finished.
TEST(CliInterrupt, AStopWhileThePicturesAreDrawnEndsTheRunThere) {
#ifndef GYRACAL_FAKE_GNUPLOT_PATH
    GTEST_SKIP() << "no stand-in gnuplot built";
#else
    if (CliPath().empty()) GTEST_SKIP() << "the tool is not built";
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "data", "--files", "2"}).exitStatus, 0);
    ::setenv("FAKE_GNUPLOT_SLEEP_MS", "20000", 1);
    const Interrupted outcome = RunAndSignal({"multi", "--list", "data/multi_pairs.txt", "--start", "data/multi_start.txt",
                                              "--out", "run", "--plot", "--gnuplot", GYRACAL_FAKE_GNUPLOT_PATH},
                                             "plots", SIGINT);
    ::unsetenv("FAKE_GNUPLOT_SLEEP_MS");
    ASSERT_TRUE(outcome.signalled) << outcome.err;
    EXPECT_EQ(outcome.status, 128 + SIGINT) << outcome.err;
    EXPECT_NE(outcome.err.find("gyracal: interrupted"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists("fake_gnuplot_finished")) << "gnuplot was let finish";
    EXPECT_FALSE(fs::exists("run/gyracal-result.json")) << outcome.err;
#endif
}

}  // namespace

#endif  // _WIN32
