// The README shows the program's --help texts as it prints them: each "$ gyracal ... --help" in the
// README's examples is run and compared with what follows it there.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

struct HelpExample {
    std::vector<std::string> args;
    std::string shown;
};

std::string TrimTrailingNewlines(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Every "$ gyracal ... --help" line of a fenced block, with the lines after it up to the next "$ "
// line or the fence's end.
std::vector<HelpExample> HelpExamples(const std::string& readme) {
    std::vector<HelpExample> examples;
    std::istringstream lines(readme);
    bool inFence = false;
    HelpExample* open = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) {
            inFence = !inFence;
            open = nullptr;
            continue;
        }
        if (!inFence) continue;
        if (line.rfind("$ ", 0) == 0) {
            open = nullptr;
            std::istringstream words(line.substr(2));
            std::vector<std::string> args;
            for (std::string word; words >> word;) args.push_back(word);
            if (args.size() >= 2 && args.front() == "gyracal" && args.back() == "--help") {
                examples.push_back({std::vector<std::string>(args.begin() + 1, args.end()), {}});
                open = &examples.back();
            }
            continue;
        }
        if (open != nullptr) open->shown += line + "\n";
    }
    return examples;
}

TEST(CliReadme, TheHelpTextsShownAreTheProgramsOwn) {
    if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    const std::string readme = ReadFile(std::string(GYRACAL_SOURCE_DIR) + "/README.md");
    const std::vector<HelpExample> examples = HelpExamples(readme);
    ASSERT_FALSE(examples.empty()) << "no `gyracal ... --help` example in the README";
    for (const HelpExample& example : examples) {
        const CliResult result = RunCli(example.args);
        std::string command;
        for (const std::string& arg : example.args) command += " " + arg;
        EXPECT_EQ(result.exitStatus, 0) << command;
        EXPECT_EQ(TrimTrailingNewlines(example.shown), TrimTrailingNewlines(result.out)) << "gyracal" << command;
    }
}

}  // namespace
}  // namespace gyracal::testing
