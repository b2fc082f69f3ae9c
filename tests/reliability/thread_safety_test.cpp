// A host thread that polls the run status throughout a run, as hosts draw progress bars. Built
// with -fsanitize=thread by `make test-tsan`, these show that the polling races with nothing.

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "gyracal/gyracal.h"
#include "reliability/reliability_fixture.h"
#include "support/test_support.h"

namespace {

using namespace gyracal::reliability;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

struct Polls {
    long count = 0;
    bool progressInRange = true;
    bool resultKnown = true;
};

// Calls `run` while another thread keeps asking for the progress and the result code.
template <typename RunFunction>
Polls PollThroughout(RunFunction run) {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    Polls polls;
    std::thread host([&] {
        started = true;
        while (!finished.load()) {
            const int percent = fnGyraCalibProgress();
            const TROVA_CALIB_RESULT code = fnGyraCalibResult();
            polls.progressInRange = polls.progressInRange && percent >= 0 && percent <= 100;
            polls.resultKnown = polls.resultKnown && code >= TROVA_CALIB_NONE && code <= TROVA_CALIB_NO_SOLUTION &&
                                code != 4;
            ++polls.count;
        }
    });
    while (!started.load()) std::this_thread::yield();
    run();
    finished = true;
    host.join();
    return polls;
}

TEST(ThreadSafety, PollingDuringAMultiFileRun) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data = MultiFileData();
    double matrix[16];
    std::memcpy(matrix, data.start, sizeof(matrix));
    bool completed = false;
    const Polls polls = PollThroughout([&] { completed = RunMultiFile(data.files.data(), 3, matrix, nullptr); });
    EXPECT_TRUE(completed);
    EXPECT_GT(polls.count, 0);
    EXPECT_TRUE(polls.progressInRange);
    EXPECT_TRUE(polls.resultKnown);
}

TEST(ThreadSafety, PollingDuringABasicRun) {
    ScratchDirectory scratch;
    WriteFile("input.txt", BasicInputText(300));
    double result[16];
    bool rotationPassed = false;
    const Polls polls = PollThroughout([&] { rotationPassed = RunBasic("input.txt", 1, result); });
    EXPECT_TRUE(rotationPassed);
    EXPECT_FALSE(Untouched(result));
    EXPECT_GT(polls.count, 0);
    EXPECT_TRUE(polls.progressInRange);
    EXPECT_TRUE(polls.resultKnown);
}

}  // namespace
