// The progress display of `gyracal multi` as a person sees it in a terminal (a pseudo-terminal of a
// chosen width): the line never wraps, fits again after a resize, names what follows the
// calibration and the time taken, and gives way to a clean line on Ctrl-C; in a pipe, one line per
// change.

// Pseudo-terminals and signals: POSIX only. On Windows the plain lines in a pipe are checked by
// CliMulti.ProgressIsPlainPercentageLinesWhenNotATerminal.
#ifndef _WIN32

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

// What the program wrote to its terminal, and how it ended.
struct TerminalRun {
    std::string output;
    int exitStatus = -1;
    bool cueSeen = false;
};

// Each piece of output between carriage returns and line ends, without colour codes: what the
// terminal shows on one line at a time.
// Where the summary starts: its first line is the verdict on the recommended matrix.
std::size_t SummaryStart(const std::string& output) {
    const std::size_t usable = output.find("usable: ");
    if (usable == std::string::npos) return output.size();
    return usable >= 4 && output.compare(usable - 4, 4, "not ") == 0 ? usable - 4 : usable;
}

std::vector<std::string> ShownLines(const std::string& output) {
    const std::string plain = std::regex_replace(output, std::regex("\033\\[[0-9;]*[A-Za-z]"), "");
    std::vector<std::string> lines;
    std::string line;
    for (char c : plain) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

int Columns(const std::string& line) {
    int width = 0;
    for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

// Runs the program with standard error (and output) on a pseudo-terminal `columns` wide. When the
// output shows `cue`, `action` is called with the child's pid and the terminal; once it returns
// true, watching for the cue stops.
template <typename Action>
TerminalRun RunInTerminal(const std::vector<std::string>& args, int columns, const std::string& cue, Action action) {
    TerminalRun run;
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) return run;
    if (child == 0) {
        ::setenv("TERM", "xterm", 1);
        ::unsetenv("NO_COLOR");
        ::unsetenv("COLUMNS");
        const std::string program = CliPath();
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    bool watching = !cue.empty();
    for (;;) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the child has closed its side
        run.output.append(buffer, static_cast<std::size_t>(got));
        if (watching && run.output.find(cue) != std::string::npos) {
            run.cueSeen = true;
            watching = !action(child, terminal, run.output.size());
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return run;
}

class CliProgress : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    // A run long enough (many records, a start far off) that the solver is still iterating when
    // the test acts on what it shows.
    static void GenerateSlow() {
        ASSERT_EQ(RunCli({"simulate", "multi", "--out", "slow", "--files", "3", "--records", "900", "--points", "800",
                          "--scan-noise", "0.02", "--start-angle", "10", "--start-offset", "5"})
                      .exitStatus,
                  0);
    }
    static std::vector<std::string> SlowRun() {
        return {"multi", "--list", "slow/multi_pairs.txt", "--start", "slow/multi_start.txt", "--out", "run"};
    }
};

TEST_F(CliProgress, TheLineFitsTheTerminalAndNamesTheStagesAfterTheCalibration) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "d", "--files", "2"}).exitStatus, 0);
    const std::vector<std::string> args = {"multi", "--list", "d/multi_pairs.txt", "--start", "d/multi_start.txt",
                                           "--out", "run", "--plot", "--refine"};
    const std::regex elapsed(R"(\d+\.\d s$)");
    for (int columns : {120, 60, 40, 25, 12}) {
        SCOPED_TRACE(columns);
        const TerminalRun run = RunInTerminal(args, columns, "", [](pid_t, int, std::size_t) { return true; });
        ASSERT_LE(run.exitStatus, 3) << run.output;
        const std::vector<std::string> lines = ShownLines(run.output.substr(0, SummaryStart(run.output)));
        ASSERT_FALSE(lines.empty()) << run.output;
        for (const std::string& line : lines) EXPECT_LT(Columns(line), columns) << "wraps: " << line;
        if (columns >= 40) {
            bool leastSquares = false, plots = false;
            for (const std::string& line : lines) {
                leastSquares = leastSquares || line.find("100%  least squares…") != std::string::npos;
                plots = plots || line.find("100%  plots…") != std::string::npos;
                EXPECT_TRUE(std::regex_search(line, elapsed)) << line;
            }
            EXPECT_TRUE(leastSquares) << run.output;
            EXPECT_TRUE(plots) << run.output;
        }
        // The progress line is ended before the summary starts.
        EXPECT_EQ(run.output.compare(SummaryStart(run.output) - 2, 2, "\r\n"), 0) << run.output;
        // The summary after it folds to the terminal too.
        EXPECT_NE(run.output.find("\nmulti-file"), std::string::npos) << run.output;
        for (const std::string& line : ShownLines(run.output.substr(SummaryStart(run.output))))
            EXPECT_LE(Columns(line), columns) << "wider than the terminal: " << line;
    }
}

TEST_F(CliProgress, TheClockGoesOnWhileAStageReportsNothing) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "d", "--files", "2"}).exitStatus, 0);
    // A gnuplot that takes its time and draws nothing.
    WriteFile("slow_gnuplot.sh", "#!/bin/sh\nsleep 1.5\n");
    ::chmod("slow_gnuplot.sh", 0755);
    const TerminalRun run = RunInTerminal({"multi", "--list", "d/multi_pairs.txt", "--start", "d/multi_start.txt",
                                           "--out", "run", "--plot", "--gnuplot", scratch.path() + "/slow_gnuplot.sh"},
                                          80, "", [](pid_t, int, std::size_t) { return true; });
    ASSERT_LE(run.exitStatus, 3) << run.output;
    std::set<std::string> times;
    const std::regex plots(R"(100%  plots…  (\d+\.\d) s$)");
    for (const std::string& line : ShownLines(run.output)) {
        std::smatch m;
        if (std::regex_search(line, m, plots)) times.insert(m[1]);
    }
    // Redrawn a few times a second while gnuplot runs: the time shown moves on.
    EXPECT_GE(times.size(), 3u) << run.output;
}

TEST_F(CliProgress, AfterAResizeTheLineFitsTheNewWidth) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(GenerateSlow());
    std::size_t resizedAt = 0;
    // At 5 % the terminal narrows to 40 columns.
    const TerminalRun run = RunInTerminal(SlowRun(), 120, "  5%", [&](pid_t, int terminal, std::size_t at) {
        struct winsize size {};
        size.ws_col = 40;
        size.ws_row = 24;
        ::ioctl(terminal, TIOCSWINSZ, &size);  // the kernel sends the child SIGWINCH
        resizedAt = at;
        return true;
    });
    ASSERT_TRUE(run.cueSeen) << run.output;
    ASSERT_GT(resizedAt, 0u);
    // The lines drawn well after the resize (from 20 % on) fit in 40 columns.
    // The progress, without the summary after it.
    const std::string later = run.output.substr(resizedAt, SummaryStart(run.output) - resizedAt);
    const auto from = later.find(" 20%");
    ASSERT_NE(from, std::string::npos) << run.output;
    const auto start = later.rfind('\r', from);
    for (const std::string& line : ShownLines(later.substr(start == std::string::npos ? 0 : start))) {
        EXPECT_LT(Columns(line), 40) << line;
    }
}

TEST_F(CliProgress, CtrlCEndsTheBarWithACleanLine) {
    ScratchDirectory scratch;
    ASSERT_NO_FATAL_FAILURE(GenerateSlow());
    const TerminalRun run = RunInTerminal(SlowRun(), 80, " 10%", [](pid_t child, int, std::size_t) {
        ::kill(child, SIGINT);
        return true;
    });
    ASSERT_TRUE(run.cueSeen) << run.output;
    EXPECT_EQ(run.exitStatus, 130) << run.output;
    const std::vector<std::string> lines = ShownLines(run.output);
    ASSERT_GE(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines.back(), "gyracal: interrupted");
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex(R"(calibrating: stopped at \d+% after \d+\.\d s)")))
        << lines[lines.size() - 2];
    // The stopped line clears what the bar left to its right.
    EXPECT_NE(run.output.find("\033[K\r\ngyracal: interrupted"), std::string::npos) << run.output;
}

TEST_F(CliProgress, InAPipeEachChangeIsOneLine) {
    ScratchDirectory scratch;
    ASSERT_EQ(RunCli({"simulate", "multi", "--out", "d", "--files", "2"}).exitStatus, 0);
    const CliResult result = RunCli({"multi", "--list", "d/multi_pairs.txt", "--start", "d/multi_start.txt", "--out",
                                     "run", "--plot", "--refine"});
    ASSERT_LE(result.exitStatus, 3) << result.err;
    std::istringstream lines(result.err);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(progress +\d+%( (least squares|plots)\.\.\.)?)"))) << line;
        seen.push_back(line);
    }
    ASSERT_GE(seen.size(), 3u) << result.err;
    EXPECT_EQ(seen[seen.size() - 2], "progress 100% least squares...");
    EXPECT_EQ(seen.back(), "progress 100% plots...");
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace gyracal::testing

#endif  // _WIN32
