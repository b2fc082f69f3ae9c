// `--html` on `basic` and `multi`, and `gyracal report RUN.json --html FILE`: one page per run that
// holds the run's JSON object, the same page whichever way it was made, plot data bounded in size,
// text that cannot break out of the page's script, and clear refusals. (The page in a browser:
// tests/browser.)

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

class CliHtmlReport : public ::testing::Test {
protected:
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
#if !GYRACAL_CLI_HAS_HTML_REPORT
        GTEST_SKIP() << "the tool is built without the HTML report (no uPlot from npm)";
#endif
    }
};

// A realistically noisy basic data set, which the calibration accepts.
void WriteBasicInput(const std::string& path, int samples) {
    simulation::BasicSimulationOptions options;
    options.sampleCount = samples;
    options.pointNoiseMm = 0.005;
    options.directionNoise = 0.0001;
    options.outlierFraction = 0.02;
    ASSERT_TRUE(simulation::WriteMeasurementInputFile(path, simulation::SimulateBasicCalibration(options)));
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The run object the page holds, read back from its script element.
nlohmann::json EmbeddedRun(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"gyracal-run\">";
    const std::size_t from = page.find(open);
    if (from == std::string::npos) return nullptr;
    const std::size_t start = from + open.size();
    const std::size_t end = page.find("</script>", start);
    return nlohmann::json::parse(page.substr(start, end - start), nullptr, false);
}

TEST_F(CliHtmlReport, SavedJsonAndHtmlGiveTheSamePageWithTheRunsNumbers) {
    ScratchDirectory scratch;
    WriteBasicInput("input.txt", 500);

    const CliResult run = RunCli({"basic", "input.txt", "--out", "run", "--json", "--html", "pages/run.html"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json j = JsonOutput(run);
    const std::string page = ReadFileBytes("pages/run.html");
    EXPECT_EQ(j["html_report"], fs::absolute("pages/run.html").string());
    EXPECT_EQ(j["files_written"].back(), fs::absolute("pages/run.html").string());
    EXPECT_EQ(EmbeddedRun(page), j) << "the page holds the run's JSON object";
    // Self-contained: nothing is fetched.
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);

    // The report's grade checks are the grade's, number for number.
    const nlohmann::json& data = j["report_data"];
    ASSERT_EQ(data["checks"].size(), j["grade"].size());
    for (std::size_t i = 0; i < j["grade"].size(); ++i) {
        EXPECT_EQ(data["checks"][i]["figure"], j["grade"][i]["figure"]);
        EXPECT_EQ(data["checks"][i]["limit"], j["grade"][i]["limit"]);
    }
    EXPECT_EQ(data["samples"]["total"], 500);
    EXPECT_EQ(data["samples"]["sample"].size(), 500u);

    WriteFile("saved.json", run.out);
    const CliResult again = RunCli({"report", "saved.json", "--html", "again.html"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, fs::absolute("again.html").string() + "\n");
    EXPECT_EQ(ReadFileBytes("again.html"), page) << "report RUN.json and --html draw one page";

    // Without --json the summary lists the page among the files written.
    const CliResult text = RunCli({"basic", "input.txt", "--out", "run", "--html", "text.html"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(fs::absolute("text.html").string()), std::string::npos) << text.out;
}

// A multi-file run's grid has more samples than a plot shows: the page gets the lowest and highest of
// each stretch, with their file, record and point, and says how many it left out.
TEST_F(CliHtmlReport, MultiFilePlotDataAreDecimatedAndKeepTheirIdentity) {
    ScratchDirectory scratch;
    simulation::MultiFileScenario scenario;
    scenario.files = 3;
    scenario.recordsPerFile = 900;
    scenario.pointsPerRecord = 800;
    scenario.scanNoiseMm = 0.01;
    scenario.startRotationErrorDegrees = 0.2;
    scenario.startTranslationErrorMm = 0.2;
    simulation::GeneratedMultiFileData data;
    std::string error;
    ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, data, &error)) << error;
    WriteMatrixFile("start.txt", data.start);
    std::vector<std::string> args = MultiPairArguments(data);
    for (const char* a : {"--start", "start.txt", "--out", "run", "--json", "--no-progress", "--html", "multi.html"})
        args.emplace_back(a);
    const CliResult run = RunCli(args);
    ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 3) << run.err;
    const nlohmann::json j = JsonOutput(run);
    const nlohmann::json& samples = j["report_data"]["samples"];
    EXPECT_EQ(samples["total"], 3 * 60 * 32);
    EXPECT_LE(samples["shown"].get<int>(), 4000);
    EXPECT_EQ(samples["residual_mm"].size(), samples["shown"].get<std::size_t>());
    EXPECT_NE(samples["decimation"].get<std::string>().find("of 5760 samples shown"), std::string::npos);
    for (std::size_t i = 0; i < samples["sample"].size(); ++i) {
        const int number = samples["sample"][i].get<int>() - 1;  // numbered over the grid, from 1
        EXPECT_EQ(samples["group"][i].get<int>(), number / (60 * 32));
        EXPECT_EQ(samples["record"][i].get<int>(), (number % (60 * 32)) / 32 * 15);
        EXPECT_EQ(samples["point"][i].get<int>(), number % 32 * 25);
    }
    EXPECT_LT(fs::file_size("multi.html"), 600u * 1024u);
}

// Text from the input (here a bad token the warnings quote) cannot end the page's script.
TEST_F(CliHtmlReport, TextFromTheInputCannotBreakOutOfThePage) {
    ScratchDirectory scratch;
    WriteBasicInput("input.txt", 40);
    WriteFile("input.txt", ReadFile("input.txt") + "</script><script>alert(1)</script>\n");
    const CliResult run = RunCli({"basic", "input.txt", "--out", "run", "--json", "--html", "page.html"});
    const nlohmann::json j = JsonOutput(run);
    ASSERT_NE(j["warnings"].dump().find("</script>"), std::string::npos) << "the warning quotes the token";
    const std::string page = ReadFileBytes("page.html");
    EXPECT_EQ(Count(page, "</script>"), 3u) << "the run's data, the charting library, the report's script";
    EXPECT_EQ(EmbeddedRun(page), j);
}

// A saved result whose members contradict one another or have the wrong types is refused with the
// member that is wrong: it was drawn with "ACCEPTED" under a "result 3" title, or with sections blank.
TEST_F(CliHtmlReport, ReportRefusesForgedAndDeepResults) {
    ScratchDirectory scratch;
    WriteBasicInput("input.txt", 200);
    const nlohmann::json run = JsonOutput(RunCli({"basic", "input.txt", "--out", "run", "--json"}));
    ASSERT_TRUE(run["accepted"].get<bool>());
    const struct {
        const char* pointer;
        nlohmann::json value;
        const char* says;
    } cases[] = {
        {"/result_code", 3, "\"accepted\" is true for result 3"},
        {"/report_data/verdict/accepted", false, "contradicts"},
        {"/report_data/verdict/text", "usable: the least-squares matrix meets the limits",
         "its report verdict's \"text\" is not its recommendation's verdict"},
        {"/report_data/verdict/result", "calibration result 2 TROVA_CALIB_CURRENT_MATRIX_OK",
         "does not begin \"calibration result 1 \""},
        {"/recommendation/usable", false, "contradicts its recommendation's \"usable\""},
        {"/result_name", "TROVA_CALIB_FAILED", "\"result_name\" is not TROVA_CALIB_NEW_MATRIX_OK"},
        {"/report_data/checks", "all passed", "report_data \"checks\" is not an array"},
        {"/report_data/samples", nlohmann::json::array(), "report_data \"samples\" is not an object"},
        {"/matrix", nlohmann::json::array({1, 0, 0}), "\"matrix\" is not an array of 16 numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        nlohmann::json forged = run;
        forged[nlohmann::json::json_pointer(c.pointer)] = c.value;
        WriteFile("forged.json", forged.dump());
        const CliResult result = RunCli({"report", "forged.json", "--html", "out.html"});
        EXPECT_EQ(result.exitStatus, 4);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists("out.html"));
    }
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
    deep += "1" + std::string(100000, '}');
    WriteFile("deep.json", deep);
    const CliResult result = RunCli({"report", "deep.json", "--html", "out.html"});
    EXPECT_EQ(result.exitStatus, 4);
    EXPECT_NE(result.err.find("nested deeper than 32 levels"), std::string::npos) << result.err;
    WriteFile("saved.json", run.dump());
    EXPECT_EQ(RunCli({"report", "saved.json", "--html", "out.html"}).exitStatus, 0) << "the result as saved is drawn";
}

TEST_F(CliHtmlReport, ReportRefusesWhatIsNotARunsJson) {
    ScratchDirectory scratch;
    WriteFile("text.json", "not json at all");
    WriteFile("other.json", R"({"command": "check", "files": []})");
    WriteFile("old.json", R"({"command": "basic", "result_code": 1})");
    const struct {
        const char* file;
        const char* says;
    } cases[] = {{"missing.json", "no such file"},
                 {"text.json", "not JSON"},
                 {"other.json", "not the --json result"},
                 {"old.json", "no \"report_data\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult result = RunCli({"report", c.file, "--html", "out.html"});
        EXPECT_EQ(result.exitStatus, 4);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists("out.html"));
    }
    EXPECT_EQ(RunCli({"report", "text.json"}).exitStatus, 2) << "--html FILE is required";
}

// A page that cannot be written is an error of its own; the run and its other files stand.
TEST_F(CliHtmlReport, AnUnwritablePageIsReportedAndLeftOutOfTheFilesWritten) {
    ScratchDirectory scratch;
    WriteBasicInput("input.txt", 200);
    WriteFile("blocker", "a file where a folder should be");
    const CliResult run = RunCli({"basic", "input.txt", "--out", "run", "--json", "--html", "blocker/page.html"});
    EXPECT_EQ(run.exitStatus, 4);
    EXPECT_NE(run.err.find("--html"), std::string::npos) << run.err;
    const nlohmann::json j = JsonOutput(run);
    EXPECT_EQ(j["result_code"], 1);
    EXPECT_FALSE(j.contains("html_report"));
    EXPECT_EQ(j["files_written"].dump().find("page.html"), std::string::npos);
}

}  // namespace
}  // namespace gyracal::testing
