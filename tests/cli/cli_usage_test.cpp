// Arguments, help, version and usage errors of the gyracal program.

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

// Skipping in SetUp keeps the test body from running, so a build without the program reports
// skipped tests rather than failed ones.
class CliUsage : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    }
};

TEST_F(CliUsage, VersionPrintsTheProjectVersion) {
    ScratchDirectory scratch;
    const CliResult result = RunCli({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    // The whole output is compared, so any extra text around the version fails the test.
    EXPECT_EQ(result.out, std::string(GYRACAL_EXPECTED_VERSION) + "\n");
}

// Help has to win over missing arguments: "check --help" must end with 0 here, while a bare
// "check" must end with 2 in UsageErrorsExitWithTwo.
TEST_F(CliUsage, HelpWorksOnEveryCommandWithoutOtherArguments) {
    ScratchDirectory scratch;
    const std::vector<std::vector<std::string>> commands = {
        {"--help"}, {"basic", "--help"}, {"multi", "--help"}, {"check", "--help"}, {"simulate", "--help"},
        {"simulate", "basic", "--help"}, {"simulate", "multi", "--help"}, {"demo", "--help"}};
    for (const auto& args : commands) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitStatus, 0) << args[0] << " " << args.back() << "\n" << result.err;
        EXPECT_NE(result.out.find("Usage:"), std::string::npos) << args[0];
    }
}

TEST_F(CliUsage, UsageErrorsExitWithTwo) {
    ScratchDirectory scratch;
    // The empty list runs the program with no arguments at all. The test creates none of the files
    // named here, so status 2 has to come from checking the arguments, not from failing to read a
    // file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nonsense"},
        {"basic", "--bogus"},
        {"basic", "in.txt", "--current", "1", "--current-file", "m.txt"},
        {"basic", "--current", "one"},
        {"multi", "--start-identity"},
        {"multi", "--pair", "a.scan", "a.txt"},
        {"multi", "--pair", "a.scan", "--start-identity"},
        {"multi", "--start-identity", "--pair", "a.scan", "a.txt", "b.scan"},
        {"multi", "--pair", "a.scan", "a.txt", "--start", "s.txt", "--start-identity"},
        {"check"},
        {"simulate"},
        {"simulate", "basic"},
        {"simulate", "basic", "--out", "x", "--current", "maybe"},
    };
    for (const auto& args : cases) {
        const CliResult result = RunCli(args);
        // The arguments are joined only to show in a failure message which case broke.
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(result.exitStatus, 2) << line << "\n" << result.out << result.err;
        // The complaint must reach standard error; text on standard output alone does not pass.
        EXPECT_FALSE(result.err.empty()) << line;
    }
}

}  // namespace
}  // namespace gyracal::testing
