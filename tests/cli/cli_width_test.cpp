// What the tool prints fits the terminal: at COLUMNS=80 and 40 no line of a summary, history,
// comparison, plan or help is wider, the numbers of a folded table stay whole, and output piped
// without COLUMNS keeps its full layout. In a terminal (no COLUMNS) its own width applies.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

// Characters, not bytes: the tool prints °, ±, ×, →.
int Width(const std::string& line) {
    int width = 0;
    // A UTF-8 continuation byte has 10 as its top two bits and adds nothing, so each character
    // counts once: ° is the bytes C2 B0, where C2 counts and B0 does not, giving width 1.
    for (const char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return width;
}

// The lines of `text` wider than `columns`, for the failure message.
std::string WideLines(const std::string& text, int columns) {
    std::istringstream in(text);
    std::string line, wide;
    while (std::getline(in, line)) {
        // getline splits at the newline alone; a carriage return left at the end would count as a
        // column and make a line that just fits look one too wide.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Width(line) > columns) wide += "[" + std::to_string(Width(line)) + "] " + line + "\n";
    }
    return wide;
}

// Compares whole blank-separated tokens, so a number broken across two lines, or found only as
// part of a longer one, does not match.
bool HasWord(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    std::string token;
    while (in >> token)
        if (token == word) return true;
    return false;
}

class CliWidth : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }

    // The ASSERT needs a void function and leaves only this helper: after a failed write the
    // calling test still goes on.
    static void WriteBasicInput(const std::string& path, int seed) {
        simulation::BasicSimulationOptions options;
        options.seed = static_cast<std::uint64_t>(seed);
        options.sampleCount = 300;
        options.pointNoiseMm = 0.005;
        options.directionNoise = 0.0001;
        ASSERT_TRUE(simulation::WriteMeasurementInputFile(path, simulation::SimulateBasicCalibration(options)));
    }

    // Also writes start.txt into the current directory and names it by relative path, so the
    // arguments work only when run from that same directory. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    static std::vector<std::string> MultiArguments() {
        simulation::MultiFileScenario scenario;
        scenario.seed = 4;
        scenario.files = 3;
        scenario.recordsPerFile = 40;
        simulation::GeneratedMultiFileData data;
        EXPECT_TRUE(simulation::GenerateMultiFileData(scenario, data));
        WriteMatrixFile("start.txt", data.start);
        std::vector<std::string> args = MultiPairArguments(data);
        args.insert(args.end(), {"--start", "start.txt", "--no-progress"});
        return args;
    }
};

TEST_F(CliWidth, EveryTableAndHelpFitsEightyAndFortyColumns) {
    ScratchDirectory scratch;
    WriteBasicInput("a.txt", 1);
    WriteBasicInput("b.txt", 2);
    std::vector<std::vector<std::string>> commands = {
        {"basic", "a.txt", "--out", "ra", "--matrix-forms"},
        {"plan", "--from", "a.txt"},
        {"--help"}};
#ifdef GYRACAL_WITH_REFINEMENT
    // Order matters from here: these two runs write rb and rc, which the history and compare
    // commands below then read.
    commands.push_back({"basic", "b.txt", "--out", "rb", "--refine"});
    commands.push_back({"basic", "a.txt", "--out", "rc", "--refine"});
    commands.push_back({"history", "rb", "rc"});
    commands.push_back({"compare", "rb/gyracal-result.json", "rc/gyracal-result.json"});
#endif
    std::vector<std::string> multi = MultiArguments();
    multi.insert(multi.end(), {"--out", "rm", "--matrix-forms"});
    commands.push_back(multi);
    for (const char* command : {"basic", "multi", "check", "simulate", "demo", "compare", "plan", "history", "report"})
        commands.push_back({command, "--help"});
    commands.push_back({"simulate", "basic", "--help"});
    // The whole list runs once per width, so the pass at 40 writes into the output folders that
    // the pass at 80 already filled.
    for (const int columns : {80, 40}) {
        for (const auto& args : commands) {
            const CliResult r = RunCli(args, {{"COLUMNS", std::to_string(columns)}});
            std::string shown;
            for (const std::string& a : args) shown += a + " ";
            // A graded result (even 3, no matrix within the limits) prints every table.
            EXPECT_TRUE(r.exitStatus <= 1 || r.exitStatus == 3) << shown << r.err;
            // Empty output has no wide line and would pass the width check below unnoticed.
            EXPECT_FALSE(r.out.empty()) << shown;
            EXPECT_EQ(WideLines(r.out, columns), "") << "COLUMNS=" << columns << " gyracal " << shown;
        }
    }
}

TEST_F(CliWidth, AFoldedMatrixKeepsEveryNumberWhole) {
    ScratchDirectory scratch;
    WriteBasicInput("a.txt", 1);
    const nlohmann::json j = JsonOutput(RunCli({"basic", "a.txt", "--out", "r1", "--json"}));
    const CliResult narrow = RunCli({"basic", "a.txt", "--out", "r2"}, {{"COLUMNS", "40"}});
    ASSERT_EQ(j["recommendation"]["matrix"].size(), 16u);
    for (const auto& value : j["recommendation"]["matrix"])
    {
        char number[64];
        // Ten decimals, as the table prints them: 0.5 is looked for as 0.5000000000.
        std::snprintf(number, sizeof number, "%.10f", value.get<double>());
        EXPECT_TRUE(HasWord(narrow.out, number)) << number << "\n" << narrow.out;
    }
    // Four numbers of at least 12 characters each need 48 columns, more than the 40 given, so the
    // matrix is printed in blocks of columns.
    EXPECT_NE(narrow.out.find("columns 3–4 of 4:"), std::string::npos) << narrow.out;
}

TEST_F(CliWidth, PipedOutputWithoutColumnsKeepsTheFullLayout) {
    ScratchDirectory scratch;
    WriteBasicInput("a.txt", 1);
    // The empty value unsets COLUMNS, so a width exported by the shell that started the tests
    // cannot reach the program.
    const CliResult piped = RunCli({"basic", "a.txt", "--out", "r1"}, {{"COLUMNS", ""}});
    // The figures table's header, 84 columns, on one line; every matrix row with its four numbers.
    EXPECT_NE(piped.out.find("as read       rotated    calibrated       current\n"), std::string::npos) << piped.out;
    EXPECT_EQ(piped.out.find("columns 1–2"), std::string::npos) << piped.out;
    const CliResult help = RunCli({"basic", "--help"}, {{"COLUMNS", ""}});
    // Here a wide line is wanted: at least one over 120 columns shows that the help was not
    // folded.
    EXPECT_NE(WideLines(help.out, 120), "");
}

#ifndef _WIN32
// The program in a terminal `columns` wide, COLUMNS unset: what it wrote there.
std::string InTerminal(const std::vector<std::string>& args, int columns) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, with the size
    // already set when it starts; the parent reads what it writes through `terminal`.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) return {};
    if (child == 0) {
        ::unsetenv("COLUMNS");
        const std::string program = CliPath();
        // argv holds pointers into `program` and `args`, not copies, so both must stay alive and
        // unchanged until execv.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::string output;
    char buffer[4096];
    // Reads until end of file or an error, since Linux reports EIO once the child's side is
    // closed. Draining comes before waitpid because a child blocked on a full terminal buffer
    // would never exit.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return output;
}

TEST_F(CliWidth, InATerminalItsOwnWidthApplies) {
    const std::string help = InTerminal({"multi", "--help"}, 50);
    // A failed fork or exec yields no help text and stops here, rather than passing the width
    // check with nothing to measure.
    ASSERT_NE(help.find("--pair"), std::string::npos) << help;
    EXPECT_EQ(WideLines(help, 50), "");
}
#endif

}  // namespace
}  // namespace gyracal::testing
