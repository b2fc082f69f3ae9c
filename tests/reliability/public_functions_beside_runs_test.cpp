// Every public function of the library called on host threads while other threads run
// calibrations, some of which make the matrix library raise. The matrix library keeps a
// process-wide trace of the functions it is in; a public function that enters it outside the
// library-wide lock corrupts that trace beside a raising run and crashes the process, then or in a
// later run. Each function must give, beside the runs, what it gives alone. Built with
// -fsanitize=thread by `make test-tsan` (and with AddressSanitizer by `make test-sanitize`).

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/basic.h"
#include "gyracal/consistency.h"
#include "gyracal/gyracal.h"
#include "gyracal/gyracal_c.h"
#include "gyracal/multifile.h"
#include "gyracal/plan.h"
#include "gyracal/readers.h"
#include "gyracal/refinement.h"
#include "reliability/reliability_fixture.h"
#include "support/test_support.h"

namespace {

using namespace gyracal::reliability;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

std::string Figures(std::initializer_list<double> values) {
    std::string text;
    char number[32];
    for (double v : values) {
        std::snprintf(number, sizeof number, "%.17g ", v);
        text += number;
    }
    return text;
}

std::string Figures(const std::vector<double>& values) {
    std::string text;
    for (double v : values) text += Figures({v});
    return text;
}

std::string OfPrediction(const gyracal::Prediction& p) {
    return (p.ok ? "ok " : "refused " + p.problem) + Figures(p.covariance) + p.weakest_direction + p.next_best.text;
}

struct PublicCall {
    const char* name;
    std::function<std::string()> call;  // what the call gives, in a form that compares exactly
};

// The public functions, each on inputs that make it do its real work (the plane reader also on
// points whose flatness fit overflows, so that the matrix library raises inside it).
std::vector<PublicCall> PublicCalls(const std::string& input, const std::string& matrixFile,
                                    const std::string& scan, const std::string& plane,
                                    const std::string& overflowingPlane) {
    gyracal::BasicPlan basicPlan;
    basicPlan.planes = {{{0, 0, 0}, {0, 0, 1}, 30}, {{100, 0, 0}, {1, 0, 0.2}, 30}, {{0, 100, 0}, {0, 1, 0.3}, 30}};
    gyracal::MultiFilePlan multiPlan;
    multiPlan.files = {{{0, 0, 0}, {0, 0, 1}, 30, 100, 20, 250.0, {}},
                       {{0, 0, 0}, {1, 0, 1}, 30, 100, 20, 250.0, {}},
                       {{0, 0, 0}, {0, 1, 1}, 30, 100, 20, 250.0, {}}};
    gyracal::CalibrationEstimate a;
    a.matrix = gyracal::IdentityMatrix();
    a.parameter_count = 4;
    a.covariance = {1e-8, 0, 0, 0, 0, 1e-4, 0, 0, 0, 0, 1e-4, 0, 0, 0, 0, 1e-4};
    gyracal::CalibrationEstimate b = a;
    b.matrix[3] = 0.01;
    b.degrees_of_freedom = 40;
    return {
        {"ReadMeasurementFile",
         [=] {
             const auto f = gyracal::ReadMeasurementFile(input);
             std::vector<double> all;
             for (const auto& s : f.samples) all.insert(all.end(), s.start.begin(), s.start.end());
             return Figures(all) + std::to_string(f.findings.size());
         }},
        {"ReadMatrixFile single",
         [=] {
             const auto m = gyracal::ReadMatrixFile(matrixFile).matrix;
             return Figures(std::vector<double>(m.begin(), m.end()));
         }},
        {"ReadMatrixFile double",
         [=] {
             const auto m = gyracal::ReadMatrixFile(matrixFile, gyracal::MatrixPrecision::Double).matrix;
             return Figures(std::vector<double>(m.begin(), m.end()));
         }},
        {"ReadScanFile every record",
         [=] {
             const auto f = gyracal::ReadScanFile(scan);
             return Figures({double(f.records), double(f.grid_samples), double(f.non_finite_points)});
         }},
        {"ReadScanFile grid",
         [=] {
             const auto f = gyracal::ReadScanFile(scan, {false});
             return Figures({double(f.records_checked), double(f.grid_samples)});
         }},
        {"ScanFileRecords",
         [=] {
             gyracal::ScanFileRecords records(scan, gyracal::kGridRecordStep);
             gyracal::ScanRecordBlock block;
             double sum = 0.0;
             while (records.Next(4, &block))
                 for (float v : block.points) sum += v;
             return Figures({sum});
         }},
        {"ReadPlaneFile",
         [=] {
             const auto f = gyracal::ReadPlaneFile(plane);
             return Figures({f.normal[0], f.normal[1], f.normal[2], f.flatness_rms_mm, double(f.spans_plane)});
         }},
        {"ReadPlaneFile overflowing",
         [=] {
             const auto f = gyracal::ReadPlaneFile(overflowingPlane);
             return Figures({f.normal[0], f.normal[1], f.normal[2], double(f.spans_plane)});
         }},
        {"PredictBasic", [=] { return OfPrediction(gyracal::PredictBasic(basicPlan)); }},
        {"PredictMultiFile", [=] { return OfPrediction(gyracal::PredictMultiFile(multiPlan)); }},
        {"PredictBasicFromSamples",
         [=] {
             return OfPrediction(
                 gyracal::PredictBasicFromSamples(gyracal::ReadMeasurementFile(input).samples, true, {}));
         }},
        {"CompareCalibrations", [=] { return gyracal::CompareCalibrations(a, b).verdict; }},
        {"ChiSquareSurvival and FisherSurvival",
         [] { return Figures({gyracal::ChiSquareSurvival(3.5, 4), gyracal::FisherSurvival(1.2, 4, 30)}); }},
        {"BasicOptions::IsValid",
         [=] {
             gyracal::BasicOptions options;
             options.input_path = input;
             std::string why;
             return std::to_string(options.IsValid(&why)) + why;
         }},
        {"MultiFileOptions::IsValid",
         [=] {
             gyracal::MultiFileOptions options;
             options.files = {{scan, plane}};
             std::string why;
             return std::to_string(options.IsValid(&why)) + why;
         }},
        {"names and versions",
         [] {
             return std::string(gyracal::Version()) + gyracal_version() + gyracal::ResultName(gyracal::ResultCode::NewMatrixOk) +
                    gyracal::SolverStopName(gyracal::SolverStop::Gradient) +
                    gyracal::RefinementStatusName(gyracal::RefinementStatus::Refined) +
                    gyracal::MatrixChoiceName(gyracal::MatrixChoice::LeastSquares) +
                    std::to_string(gyracal::HasRefinement()) + std::to_string(gyracal_has_refinement()) +
                    gyracal::CovarianceParameterNames(6).front();
         }},
    };
}

// Raising multi-file runs, ordinary basic runs and threads that call every public function in turn,
// all at once. Each public call must give what it gave alone, and a raising run made alone
// afterwards must still fail cleanly (the trace a race corrupts outlives the race).
TEST(ThreadSafety, EveryPublicFunctionBesideRaisingAndOrdinaryRuns) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data = MultiFileData();
    WriteFile("empty_plane.txt", "");
    WriteFile("overflowing_plane.txt", "1 2\n1e308 0 0\n0 1e308 0\n0 0 1e308\n-1e308 0 1e308\n");
    WriteFile("input.txt", BasicInputText(300));
    WriteFile("1-Trova.txt", "1 0 0 0.25\n0 1 0 -3.125\n0 0 1 7.0000000001\n0 0 0 1\n");
    gyracal::MultiFileOptions raising;
    for (int k = 0; k < 3; ++k) raising.files.push_back({data.scanPaths[k], data.planePaths[k]});
    raising.files[1].plane = scratch.File("empty_plane.txt");
    std::copy(data.start, data.start + 16, raising.start.begin());
    raising.output_folder = scratch.File("raising");
    gyracal::BasicOptions ordinary;
    ordinary.input_path = scratch.File("input.txt");
    ordinary.output_folder = scratch.File("ordinary");

    const std::vector<PublicCall> calls =
        PublicCalls(scratch.File("input.txt"), scratch.File("1-Trova.txt"), data.scanPaths[0], data.planePaths[0],
                    scratch.File("overflowing_plane.txt"));
    std::vector<std::string> alone;
    for (const PublicCall& c : calls) alone.push_back(c.call());
    ASSERT_EQ(gyracal::RunMultiFile(raising).result, gyracal::ResultCode::Failed);

    constexpr int kRuns = 3;
    constexpr int kCallers = 3;
    std::atomic<bool> runsOver{false};
    std::atomic<int> raisingNotFailed{0}, ordinaryNotOk{0};
    std::vector<std::vector<int>> wrong(kCallers, std::vector<int>(calls.size(), 0));
    std::vector<int> rounds(kCallers, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRuns; ++i)
            if (gyracal::RunMultiFile(raising).result != gyracal::ResultCode::Failed) ++raisingNotFailed;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRuns; ++i)
            if (!gyracal::RunBasic(ordinary).ok()) ++ordinaryNotOk;
    });
    for (int t = 0; t < kCallers; ++t) {
        threads.emplace_back([&, t] {
            // Every caller goes through the whole table at least once, and on until the runs end.
            do {
                for (std::size_t i = 0; i < calls.size(); ++i)
                    if (calls[i].call() != alone[i]) ++wrong[t][i];
                ++rounds[t];
            } while (!runsOver.load());
        });
    }
    threads[0].join();
    threads[1].join();
    runsOver = true;
    for (std::size_t t = 2; t < threads.size(); ++t) threads[t].join();
    const gyracal::MultiFileRun after = gyracal::RunMultiFile(raising);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(raisingNotFailed.load(), 0);
    EXPECT_EQ(ordinaryNotOk.load(), 0);
    for (int t = 0; t < kCallers; ++t)
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(wrong[t][i], 0) << calls[i].name << " on caller " << t << " of " << rounds[t] << " rounds";
    EXPECT_EQ(after.result, gyracal::ResultCode::Failed);
    EXPECT_FALSE(after.completed);
}

}  // namespace
