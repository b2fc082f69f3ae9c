// `--refine` on `basic` and `multi`: the refinement beside the calibrated result in the summary and
// the JSON object, its report file, and a clear note when there is nothing to refine.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "gyracal/readers.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"
#include "support/test_support.h"

namespace gyracal::testing {
namespace {

namespace fs = std::filesystem;

// Runs basic and multi with --refine on simulated measurements whose true matrix is known, and
// judges a refined matrix by how far its translation lies from that truth. The fixture skips the
// tests when the program or the refinement is not there to run. Each test writes its input into a
// scratch directory, runs the tool there and reads back the summary, the JSON and the files. In
// the last test the order of the runs matters, since a matrix saved by the first is the current
// matrix of the second and the file the later ones try to replace.
class CliRefine : public ::testing::Test {
protected:
    // GoogleTest does not run a test's body after a skip in SetUp, so the tests call RunCli
    // without checking for the program themselves.
    void SetUp() override {
        if (CliPath().empty()) GTEST_SKIP() << "the gyracal program is not built";
#ifndef GYRACAL_WITH_REFINEMENT
        // Decided when this test is compiled, so the test target needs the same
        // GYRACAL_WITH_REFINEMENT definition as the library; without it these tests are skipped
        // even if the program can refine.
        GTEST_SKIP() << "the library is built without the refinement";
#endif
    }
};

// Compares translations only: 3, 7 and 11 are the last column of the first three rows. Differences
// of 0.03, 0.04 and 0 give 0.05, and a wrong rotation does not show here.
double Distance(const nlohmann::json& matrix, const double* truth) {
    double sum = 0.0;
    for (int k : {3, 7, 11}) sum += std::pow(matrix[k].get<double>() - truth[k], 2);
    return std::sqrt(sum);
}

TEST_F(CliRefine, BasicShowsBothResultsAndWritesTheReport) {
    ScratchDirectory scratch;
    simulation::BasicSimulationOptions options;
    options.sampleCount = 400;
    options.pointNoiseMm = 0.005;
    options.directionNoise = 0.0001;
    const auto data = simulation::SimulateBasicCalibration(options);
    ASSERT_TRUE(simulation::WriteMeasurementInputFile("input.txt", data));

    const CliResult text = RunCli({"basic", "input.txt", "--out", "run", "--refine"});
    EXPECT_EQ(text.exitStatus, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("least-squares refinement"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("verdict: the calibration matrix is"), std::string::npos) << text.out;
    EXPECT_TRUE(fs::exists("run/gyracal_refinement_report.txt"));

    const nlohmann::json j = JsonOutput(RunCli({"basic", "input.txt", "--out", "run2", "--refine", "--json"}));
    const nlohmann::json& r = j["refinement"];
    // value() gives false when the key is absent, so the test stops with the whole JSON printed.
    // It has to stop: the lookups below use operator[] on a const object, which is undefined for a
    // missing key.
    ASSERT_TRUE(r.value("refined", false)) << j.dump(2);
    EXPECT_TRUE(r["solver"]["converged"].get<bool>());
    // The bound follows the uncertainty that the run itself reports: with 0.002 mm reported, an
    // error below 0.006 mm passes. A reported uncertainty of zero cannot pass.
    EXPECT_LT(Distance(r["refined_matrix"], data.truth), r["uncertainty"]["translation_expanded_mm"].get<double>() * 3);
    // The refined matrix must also beat the calibrated one on the same data, so returning the
    // calibration unchanged fails, as the comparison is strict.
    EXPECT_LT(Distance(r["refined_matrix"], data.truth), Distance(j["matrix"], data.truth));
    EXPECT_GT(r["uncertainty"]["translation_expanded_mm"].get<double>(), 0.0);
    // --out was given as a relative path, but the JSON must name the report by its absolute one.
    EXPECT_EQ(r["report"].get<std::string>(), fs::absolute("run2/gyracal_refinement_report.txt").string());
}

// The refinement also runs where the calibration gave no matrix, as long as a handful of samples
// exist; below that it says how many it needs.
TEST_F(CliRefine, BasicWithoutEnoughSamplesSaysThereIsNothingToRefine) {
    ScratchDirectory scratch;
    // A single record, well under the five samples that the refinement asks for.
    WriteFile("input.txt", "Lines 0 0 0 0 1 0 0\n");
    const nlohmann::json j = JsonOutput(RunCli({"basic", "input.txt", "--out", "run", "--refine", "--json"}));
    EXPECT_FALSE(j["refinement"]["refined"].get<bool>());
    EXPECT_NE(j["refinement"]["error"].get<std::string>().find("fewer than 5 samples"), std::string::npos)
        << j.dump(2);
    const CliResult text = RunCli({"basic", "input.txt", "--out", "run2", "--refine"});
    EXPECT_NE(text.out.find("not refined: not enough data: "), std::string::npos) << text.out;
}

TEST_F(CliRefine, MultiRefinesTheKeptSamplesFromTheRunsMatrix) {
    ScratchDirectory scratch;
    simulation::MultiFileScenario scenario;
    scenario.recordsPerFile = 300;
    scenario.pointsPerRecord = 100;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    // The start is put off by 0.5 degrees and 0.5 mm on purpose: the 0.05 limit on the refined
    // translation further down is a tenth of that offset, so handing back the start matrix would
    // not do.
    scenario.startRotationErrorDegrees = 0.5;
    scenario.startTranslationErrorMm = 0.5;
    simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(simulation::GenerateMultiFileData(scenario, data));
    WriteMatrixFile("start.txt", data.start);
    std::vector<std::string> args = MultiPairArguments(data);
    args.insert(args.end(), {"--start", "start.txt", "--out", "run", "--json", "--no-progress", "--refine"});

    const nlohmann::json j = JsonOutput(RunCli(args));
    const nlohmann::json& r = j["refinement"];
    ASSERT_TRUE(r.value("refined", false)) << j.dump(2);
    // Exact equality of the two JSON arrays: the matrix shown beside the refined one must be the
    // run's own result, not a rounded or recomputed copy.
    EXPECT_EQ(r["calibrated_matrix"], j["matrix"]);
    EXPECT_LT(Distance(r["refined_matrix"], data.truth), 0.05);
    EXPECT_EQ(r["clusters"].get<int>() > 0, true);
    EXPECT_TRUE(fs::exists("run/gyracal_refinement_report.txt"));
}

// The recommended matrix saved with --save-matrix reads back to the last bit as a start or a current
// matrix file, and --save-current writes the N-Trova.txt the next basic run grades: the least-squares
// matrix found here is then the current one and already meets the limits (result 2). Neither
// replaces a file unless --force.
TEST_F(CliRefine, SavedMatricesReadBackAndNeverReplaceAFileUnlessForced) {
    ScratchDirectory scratch;
    simulation::BasicSimulationOptions options;
    options.sampleCount = 400;
    options.pointNoiseMm = 0.005;
    options.directionNoise = 0.0001;
    ASSERT_TRUE(simulation::WriteBasicSimulationFiles(simulation::SimulateBasicCalibration(options), "input.txt", ""));
    // One run saves the same matrix twice: best.txt in the working directory, and 5-Trova.txt in
    // the --out folder, which is where --current 5 looks for it later.
    const CliResult first = RunCli({"basic", "input.txt", "--out", "run", "--refine", "--json", "--save-matrix",
                                    "best.txt", "--save-current", "5"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const nlohmann::json j = JsonOutput(first);
    const nlohmann::json& recommended = j["recommendation"];
    EXPECT_EQ(recommended["choice"], "least squares") << recommended.dump(2);
    EXPECT_TRUE(recommended["usable"].get<bool>()) << recommended.dump(2);
    // One entry for each of the two save options.
    ASSERT_EQ(recommended["saved"].size(), 2u) << recommended.dump(2);

    const gyracal::MatrixFile asStart = gyracal::ReadMatrixFile("best.txt", gyracal::MatrixPrecision::Double);
    const gyracal::MatrixFile asCurrent = gyracal::ReadMatrixFile("run/5-Trova.txt", gyracal::MatrixPrecision::Single);
    // Both counts are checked before the loop, so that a short or unreadable file stops the test
    // instead of being compared element by element.
    ASSERT_EQ(asStart.count, 16);
    ASSERT_EQ(asCurrent.count, 16);
    for (std::size_t k = 0; k < 16; ++k) {
        const double value = recommended["matrix"][k].get<double>();
        EXPECT_EQ(asStart.matrix[k], value) << k;
        // This file is read in single precision, so the expected value is rounded to float and
        // widened again first. A value such as 0.1 comes back as about 0.1000000015 and would not
        // equal the double.
        EXPECT_EQ(asCurrent.matrix[k], static_cast<double>(static_cast<float>(value))) << k;
    }

    // Uses the same --out folder as the first run, since 5-Trova.txt was written there; with
    // another folder the current matrix would not be found.
    const nlohmann::json next = JsonOutput(RunCli({"basic", "input.txt", "--out", "run", "--current", "5", "--json"}));
    EXPECT_EQ(next["result_code"], 2) << next.dump(2);

    const std::string before = ReadFileBytes("best.txt");
    // Runs without --refine, so its matrix would differ from the least-squares one in best.txt.
    // The file's bytes, taken just before, show that the refusal left it untouched.
    const CliResult refused = RunCli({"basic", "input.txt", "--out", "other", "--save-matrix", "best.txt"});
    EXPECT_EQ(refused.exitStatus, 4);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFileBytes("best.txt"), before);
    const CliResult forced = RunCli({"basic", "input.txt", "--out", "other", "--save-matrix", "best.txt", "--force"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    // Holds only because this run's matrix differs from the saved one; with --refine added above,
    // the same matrix could be written again and the bytes might not change.
    EXPECT_NE(ReadFileBytes("best.txt"), before);  // now the calibration's matrix: nothing was refined
}

}  // namespace
}  // namespace gyracal::testing
