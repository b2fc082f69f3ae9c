#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
