// The pages show the program's --help texts as it prints them: each "$ gyracal ... --help" in the
// examples of README.md and docs/*.md (the CLI reference holds every command's) is run and compared
// with what follows it there. Here, unlike the pages' own examples test, also against gyracal.exe.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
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
std::vector<HelpExample> HelpExamples(const std::string& page) {
    std::vector<HelpExample> examples;
    std::istringstream lines(page);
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

std::vector<std::string> Pages() {
    const std::filesystem::path source(GYRACAL_SOURCE_DIR);
    std::vector<std::string> pages{(source / "README.md").string()};
    for (const auto& entry : std::filesystem::directory_iterator(source / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path().string());
    std::sort(pages.begin() + 1, pages.end());
    return pages;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The names a --help text lists under "Subcommands:".
std::vector<std::string> Subcommands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    bool listing = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Subcommands:", 0) == 0) {
            listing = true;
        } else if (listing && line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (listing && !line.empty() && line[0] != ' ') {
            listing = false;
        }
    }
    return names;
}

TEST(CliDocs, TheHelpTextsShownAreTheProgramsOwn) {
    if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    std::set<std::string> shown;
    for (const std::string& page : Pages()) {
        for (const HelpExample& example : HelpExamples(ReadFile(page))) {
            // As a pipe shows it (an empty COLUMNS sets no width): the full layout the pages show.
            const CliResult result = RunCli(example.args, {{"COLUMNS", ""}});
            const std::string command = "gyracal " + Joined(example.args);
            EXPECT_EQ(result.exitStatus, 0) << page << ": " << command;
            EXPECT_EQ(TrimTrailingNewlines(example.shown), TrimTrailingNewlines(result.out)) << page << ": " << command;
            shown.insert(Joined(example.args));
        }
    }
    // Every command and subcommand the program lists has its --help shown (in the CLI reference).
    std::vector<std::vector<std::string>> pending{{}};
    while (!pending.empty()) {
        const std::vector<std::string> words = pending.back();
        pending.pop_back();
        std::vector<std::string> args = words;
        args.push_back("--help");
        EXPECT_EQ(shown.count(Joined(args)), 1u) << "no page shows gyracal " << Joined(args);
        for (const std::string& name : Subcommands(RunCli(args).out)) {
            std::vector<std::string> deeper = words;
            deeper.push_back(name);
            pending.push_back(deeper);
        }
    }
}

}  // namespace
}  // namespace gyracal::testing
