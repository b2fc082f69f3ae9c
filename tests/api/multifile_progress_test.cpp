#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/process_observer.h"
#include "core/run_status.h"
#include "gyracal/gyracal.h"
#include "simulation/multifile_simulation.h"
#include "support/generated_multifile_data.h"
#include "support/test_support.h"

namespace {

// The distinct consecutive percentages a host thread saw while one calibration ran.
std::vector<int> PollDuringRun(gyracal::simulation::GeneratedMultiFileData& data, int count, bool& ok) {
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    gyracal::SetRunProgress(0.73f);  // what an earlier run left: the new run must start from 0

    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::vector<int> seen;
    std::thread host([&] {
        started = true;
        for (;;) {
            const bool last = finished.load();
            const int percent = fnGyraCalibProgress();
            if (seen.empty() || seen.back() != percent) seen.push_back(percent);
            if (last) break;
        }
    });
    while (!started) std::this_thread::yield();
    testing::internal::CaptureStdout();
    ok = fnGyraCalibrationPro(data.files.data(), count, 0, matrix, nullptr);
    testing::internal::GetCapturedStdout();
    finished = true;
    host.join();
    return seen;
}

bool Contains(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Order is checked on every run. Whether the poller caught each short-lived stage depends on the
// scheduler, so a run that missed one is repeated a few times instead of failing the test.
TEST(MultiFileProgress, PollingThreadSeesBothPassesInOrder) {
    gyracal::testing::ScratchDirectory scratch;
    gyracal::simulation::MultiFileScenario scenario;
    scenario.seed = 11;
    scenario.files = 4;
    scenario.recordsPerFile = 300;
    scenario.pointsPerRecord = 800;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.startRotationErrorDegrees = 0.2;
    scenario.startTranslationErrorMm = 0.5;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));

    constexpr int kAttempts = 8;
    bool complete = false;
    for (int attempt = 0; attempt < kAttempts && !complete; ++attempt) {
        bool ok = false;
        const std::vector<int> seen = PollDuringRun(data, scenario.files, ok);
        ASSERT_TRUE(ok);
        std::string trace;
        for (int percent : seen) trace += std::to_string(percent) + " ";
        SCOPED_TRACE(trace);

        // The earlier run's value, then the new run from 0, rising only (a pass of at most 200
        // iterations adds at most 50, so 0, 50 and 100 keep the order), ending at 100.
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[0], 73);
        for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
        EXPECT_EQ(seen.back(), 100);
        if (::testing::Test::HasFailure()) return;

        const bool firstPassRose = std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 50; });
        const bool secondPassRose = std::any_of(seen.begin(), seen.end(), [](int p) { return p > 50 && p < 100; });
        complete = seen[1] == 0 && Contains(seen, 50) && firstPassRose && secondPassRose;
    }
    EXPECT_TRUE(complete) << "no run showed 0, a rise, 50, a rise and 100 in " << kAttempts << " attempts";
}

// The observer of the exported functions adds to the one process-wide value: a reset by
// fnGyraCalibResult between two additions makes the next one start from 0.
TEST(MultiFileProgress, AnAdditionAfterAResetStartsFromZero) {
    gyracal::SetRunProgress(0.5f);
    gyracal::RunObserver observer = gyracal::ProcessWideObserver();
    observer.AddProgress(0.0025);
    EXPECT_EQ(gyracal::GetRunProgress(), static_cast<float>(0.5 + 0.0025));
    fnGyraCalibResult();
    EXPECT_EQ(fnGyraCalibProgress(), 0);
    observer.AddProgress(0.0025);
    EXPECT_EQ(gyracal::GetRunProgress(), static_cast<float>(0.0025));
    gyracal::SetRunProgress(0.0f);
}

// A host that asks for the result code during the second pass (progress above 50) sets the one
// progress value to 0; the pass goes on counting from there, below 50, until the run ends at 100.
// When the reset comes too late to see a count after it, the run is repeated.
TEST(MultiFileProgress, AResultQueryDuringARunRestartsTheProgressFromZero) {
    gyracal::testing::ScratchDirectory scratch;
    gyracal::simulation::MultiFileScenario scenario;
    scenario.seed = 11;
    scenario.files = 4;
    scenario.recordsPerFile = 300;
    scenario.pointsPerRecord = 800;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.startRotationErrorDegrees = 0.2;
    scenario.startTranslationErrorMm = 0.5;
    gyracal::simulation::GeneratedMultiFileData data;
    ASSERT_TRUE(gyracal::testing::GenerateFiles(scenario, data));

    constexpr int kAttempts = 8;
    bool seenAfterReset = false;
    for (int attempt = 0; attempt < kAttempts && !seenAfterReset; ++attempt) {
        double matrix[16];
        std::memcpy(matrix, data.start, sizeof(matrix));
        std::atomic<bool> finished{false};
        std::vector<int> after;  // the distinct percentages seen after the reset
        bool reset = false;
        std::thread host([&] {
            for (;;) {
                const bool last = finished.load();
                const int percent = fnGyraCalibProgress();
                if (!reset && percent > 50 && percent < 100) {
                    fnGyraCalibResult();
                    reset = true;
                } else if (reset && (after.empty() || after.back() != percent)) {
                    after.push_back(percent);
                }
                if (last) break;
            }
        });
        testing::internal::CaptureStdout();
        const bool ok = fnGyraCalibrationPro(data.files.data(), scenario.files, 0, matrix, nullptr);
        testing::internal::GetCapturedStdout();
        finished = true;
        host.join();
        ASSERT_TRUE(ok);
        if (!reset) continue;
        std::string trace;
        for (int percent : after) trace += std::to_string(percent) + " ";
        SCOPED_TRACE(trace);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), 100);
        for (std::size_t i = 0; i + 1 < after.size(); ++i) EXPECT_LT(after[i], 50);
        if (::testing::Test::HasFailure()) return;
        seenAfterReset = after.size() >= 2 && after[after.size() - 2] > 0;
    }
    EXPECT_TRUE(seenAfterReset) << "no run showed a count after the reset in " << kAttempts << " attempts";
}

}  // namespace
