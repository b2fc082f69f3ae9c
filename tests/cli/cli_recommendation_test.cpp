// The tool shows the library's one answer as the library gives it: the first line of the summary is
// the C interface's verdict, --json holds its matrix to the last bit, and the exit status follows its
// usability. Run by the Windows suite too, where the tool and the DLL are the Windows ones.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "gyracal/gyracal_c.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

TEST(CliRecommendation, TheToolShowsTheLibrarysAnswer) {
    if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
    ScratchDirectory scratch;
    const struct {
        const char* name;
        std::vector<std::string> simulate;
        bool refine;
        bool usable;
        int exitStatus;
    } cases[] = {
        {"accepted", {"--samples", "300", "--point-noise", "0.005"}, true, true, 0},
        {"two planes", {"--samples", "300", "--planes", "2", "--point-noise", "0.005"}, true, false, 9},
        {"six samples", {"--samples", "6"}, true, false, 5},
        {"vertical planes", {"--samples", "300", "--min-tilt", "90", "--max-tilt", "90"}, false, false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = std::string("data ") + c.name;
        std::vector<std::string> simulate = {"simulate", "basic", "--out", data, "--seed", "4"};
        simulate.insert(simulate.end(), c.simulate.begin(), c.simulate.end());
        ASSERT_EQ(RunCli(simulate).exitStatus, 0);
        const std::string input = data + "/basic_input.txt";
        std::vector<std::string> run = {"basic", input, "--no-current", "--out", std::string("tool ") + c.name};
        if (c.refine) run.push_back("--refine");
        const CliResult text = RunCli(run);
        run[4] += " json";
        run.push_back("--json");
        const CliResult json = RunCli(run);
        const nlohmann::json shown = JsonOutput(json)["recommendation"];

        gyracal_recommendation record{};
        record.size = sizeof record;
        const std::string folder = std::string("library ") + c.name;
        const int usable = gyracal_recommend_basic(input.c_str(), nullptr, folder.c_str(), c.refine ? 1 : 0, &record);
        ASSERT_EQ(record.started, 1) << record.error;
        EXPECT_EQ(usable, c.usable ? 1 : 0);
        EXPECT_EQ(shown["usable"].get<bool>(), c.usable);
        EXPECT_EQ(shown["verdict"].get<std::string>(), record.verdict);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(shown["matrix"][k].get<double>(), record.matrix[k]) << k;
        EXPECT_EQ(text.out.substr(0, text.out.find('\n')).rfind(std::string(record.verdict) + "; calibration result ", 0), 0u)
            << text.out;
        EXPECT_EQ(text.exitStatus, c.exitStatus) << text.out << text.err;
        EXPECT_EQ(json.exitStatus, c.exitStatus);
    }
}

}  // namespace
}  // namespace gyracal::testing
