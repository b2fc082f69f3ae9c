// A host thread that polls the run status throughout a run, as hosts draw progress bars. Built
// with -fsanitize=thread by `make test-tsan`, these show that the polling races with nothing.

#include <atomic>
#include <cstring>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gyracal/basic.h"
#include "gyracal/gyracal.h"
#include "reliability/reliability_fixture.h"
#include "support/basic_scenario.h"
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

// Engine runs on several threads, each into its own folder, give what each gives alone: the
// library serialises them, so neither sees the other's status, messages or files.
TEST(ThreadSafety, EngineRunsOnSeveralThreadsGiveTheirOwnResults) {
    ScratchDirectory scratch;
    constexpr int kThreads = 3;
    std::vector<gyracal::BasicOptions> options(kThreads);
    std::vector<gyracal::BasicRun> alone(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        auto simulation = gyracal::testing::AcceptedBasicOptions(100 + t);
        simulation.angleZ = 0.01 * (t + 1);
        const std::string input = scratch.File("input" + std::to_string(t) + ".txt");
        gyracal::testing::WriteBasicScenario(simulation, input);
        options[t].input_path = input;
        options[t].output_folder = scratch.File("alone" + std::to_string(t));
        alone[t] = gyracal::RunBasic(options[t]);
        ASSERT_TRUE(alone[t].ok()) << alone[t].error;
        options[t].output_folder = scratch.File("together" + std::to_string(t));
    }
    std::vector<gyracal::BasicRun> together(kThreads);
    std::vector<std::string> said(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        options[t].messages = [&said, t](gyracal::MessageKind, std::string_view text) { said[t] += text; };
        threads.emplace_back([&, t] { together[t] = gyracal::RunBasic(options[t]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(together[t].result, alone[t].result) << t;
        EXPECT_EQ(together[t].matrix, alone[t].matrix) << t;
        EXPECT_EQ(together[t].samples_valid, alone[t].samples_valid) << t;
        EXPECT_NE(said[t].find("Get Z Axis Rotation By Iteration"), std::string::npos) << t;
        for (const auto& file : together[t].files_written)
            EXPECT_EQ(file.path.rfind(options[t].output_folder, 0), 0u) << file.path;
    }
}

// A host that calls the exported basic function from several threads at once: the calls are
// serialised, so each gets its own data's matrix.
TEST(ThreadSafety, ExportedBasicCallsOnSeveralThreadsAreSerialised) {
    ScratchDirectory scratch;
    constexpr int kThreads = 3;
    std::vector<std::string> inputs;
    std::vector<std::array<double, 16>> alone(kThreads), together(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        auto simulation = gyracal::testing::AcceptedBasicOptions(200 + t);
        simulation.angleZ = -0.01 * (t + 1);
        inputs.push_back(scratch.File("in" + std::to_string(t) + ".txt"));
        gyracal::testing::WriteBasicScenario(simulation, inputs[t]);
        ASSERT_TRUE(RunBasic(inputs[t].c_str(), 1, alone[t].data()));
    }
    std::vector<std::thread> threads;
    testing::internal::CaptureStdout();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { fnGyraCalibration(const_cast<char*>(inputs[t].c_str()), 1, together[t].data()); });
    for (std::thread& thread : threads) thread.join();
    testing::internal::GetCapturedStdout();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << t;
}

}  // namespace
