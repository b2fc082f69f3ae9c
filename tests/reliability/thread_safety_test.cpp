// A host thread that polls the run status throughout a run, as hosts draw progress bars. Built
// with -fsanitize=thread by `make test-tsan`, these show that the polling races with nothing.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <future>
#include <array>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/work_pool.h"
#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "gyracal/gyracal.h"
#include "gyracal/gyracal_run_c.h"
#include "support/generated_multifile_data.h"
#include "reliability/reliability_fixture.h"
#include "support/basic_scenario.h"
#include "support/test_support.h"

namespace {

using namespace gyracal::reliability;
using gyracal::testing::ScratchDirectory;
using gyracal::testing::WriteFile;

// The fields are plain, not atomic: the polling thread alone writes them, and they are read only
// after it has been joined.
struct Polls {
    long count = 0;
    bool progressInRange = true;
    bool resultKnown = true;
};

// Calls `run` while another thread keeps asking for the progress and the result code.
template <typename RunFunction>
Polls PollThroughout(RunFunction run) {
    // `started` holds the run back until the polling thread is up, and `finished` ends its loop.
    // Both are atomic because two threads use them.
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    Polls polls;
    std::thread host([&] {
        started = true;
        while (!finished.load()) {
            const int percent = fnGyraCalibProgress();
            const TROVA_CALIB_RESULT code = fnGyraCalibResult();
            // The flag is sticky: one value outside 0 to 100 leaves it false for the rest of the
            // run, however good the later polls are.
            polls.progressInRange = polls.progressInRange && percent >= 0 && percent <= 100;
            // The code 4 lies inside the accepted range but does not count as a known result, so
            // it is excluded by itself.
            polls.resultKnown = polls.resultKnown && code >= TROVA_CALIB_NONE && code <= TROVA_CALIB_NO_SOLUTION &&
                                code != 4;
            ++polls.count;
        }
    });
    while (!started.load()) std::this_thread::yield();
    run();
    finished = true;
    // The join orders all of the thread's writes to `polls` before the return below reads them.
    host.join();
    return polls;
}

TEST(ThreadSafety, PollingDuringAMultiFileRun) {
    // The generator writes into the relative folder "data", so the scratch directory has to be set
    // up first.
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data = MultiFileData();
    double matrix[16];
    // The call reads its starting matrix from the same buffer it writes the result to, so a copy
    // is passed and data.start stays as generated.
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
    // RunBasic fills the buffer with its marker beforehand, so this shows that the run itself
    // delivered a matrix.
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
        // Each thread gets its own seed and angle (0.01, 0.02 and 0.03), so a result that reached
        // the wrong thread would differ from the reference.
        simulation.angleZ = 0.01 * (t + 1);
        const std::string input = scratch.File("input" + std::to_string(t) + ".txt");
        gyracal::testing::WriteBasicScenario(simulation, input);
        options[t].input_path = input;
        options[t].output_folder = scratch.File("alone" + std::to_string(t));
        alone[t] = gyracal::RunBasic(options[t]);
        // The assertion leaves the test on failure, which is possible here because no thread has
        // been started yet.
        ASSERT_TRUE(alone[t].ok()) << alone[t].error;
        // Only the folder changes between the two runs, so the reference files are not overwritten
        // and the results stay comparable.
        options[t].output_folder = scratch.File("together" + std::to_string(t));
    }
    // Both vectors get their full size before any thread starts; each thread then writes its own
    // element and nothing reallocates.
    std::vector<gyracal::BasicRun> together(kThreads);
    std::vector<std::string> said(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        options[t].messages = [&said, t](gyracal::MessageKind, std::string_view text) { said[t] += text; };
        // `t` is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, t] { together[t] = gyracal::RunBasic(options[t]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        // The comparison is exact, with no numeric tolerance: the same input must give the same
        // values, alone or beside other runs.
        EXPECT_EQ(together[t].result, alone[t].result) << t;
        EXPECT_EQ(together[t].matrix, alone[t].matrix) << t;
        EXPECT_EQ(together[t].samples_valid, alone[t].samples_valid) << t;
        // The sink of each run must have received that run's own iteration text, not just one of
        // the three.
        EXPECT_NE(said[t].find("Get Z Axis Rotation By Iteration"), std::string::npos) << t;
        // rfind with start position 0 can match only at the beginning, so this checks that each
        // path starts with the run's own folder.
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
        // These reference runs come one after another, and each one opens and closes its own
        // output capture before the shared one starts below.
        ASSERT_TRUE(RunBasic(inputs[t].c_str(), 1, alone[t].data()));
    }
    std::vector<std::thread> threads;
    // One capture spans all threads. They call the exported function directly, since RunBasic
    // would open a second capture inside this one.
    testing::internal::CaptureStdout();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { fnGyraCalibration(const_cast<char*>(inputs[t].c_str()), 1, together[t].data()); });
    for (std::thread& thread : threads) thread.join();
    testing::internal::GetCapturedStdout();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << t;
}

// A multi-file run whose plane file is empty makes the matrix library raise; its exception trace
// is process-wide. Host threads that run such calls beside ordinary ones, through the exported
// functions and the engine alike, must each get their own outcome and never crash.
TEST(ThreadSafety, RaisingAndOrdinaryRunsOnSeveralThreads) {
    ScratchDirectory scratch;
    gyracal::simulation::GeneratedMultiFileData data = MultiFileData();
    // The broken list is a copy, so the ordinary runs keep using the intact pairs in data.files.
    std::vector<data_file_description> broken = data.files;
    WriteFile("empty_plane.txt", "");
    // Only the second pair is broken: its scan file stays valid while its plane file is empty.
    std::snprintf(broken[1].planeFileName, sizeof broken[1].planeFileName, "%s",
                  scratch.File("empty_plane.txt").c_str());
    WriteFile("input.txt", BasicInputText(300));
    const std::string input = scratch.File("input.txt");

    double expectedBasic[16];
    // The references are made before any thread starts, and a failed one ends the test while there
    // is still nothing to join.
    ASSERT_TRUE(RunBasic(input.c_str(), 1, expectedBasic));
    double expectedMulti[16];
    std::memcpy(expectedMulti, data.start, sizeof expectedMulti);
    ASSERT_TRUE(RunMultiFile(data.files.data(), 3, expectedMulti, nullptr));

    constexpr int kRounds = 3;
    // The threads only count deviations; the expectations are checked on the main thread once all
    // have been joined. With four threads of three rounds, 12 runs compete.
    std::atomic<int> wrongBasic{0}, wrongMulti{0}, raisedCompleted{0}, engineWrong{0};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            double matrix[16];
            // Every round starts from a fresh copy, because the call may write to the buffer and
            // the next round must not inherit that.
            std::memcpy(matrix, data.start, sizeof matrix);
            if (fnGyraCalibrationPro(broken.data(), 3, 0, matrix, nullptr)) ++raisedCompleted;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            double matrix[16];
            // The return value is ignored here; the matrix is judged instead, byte for byte
            // against the reference.
            fnGyraCalibration(const_cast<char*>(input.c_str()), 1, matrix);
            if (std::memcmp(matrix, expectedBasic, sizeof matrix) != 0) ++wrongBasic;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            double matrix[16];
            std::memcpy(matrix, data.start, sizeof matrix);
            // As with the basic runs, only the resulting matrix decides, so any influence from the
            // raising runs shows up as a changed byte.
            fnGyraCalibrationPro(data.files.data(), 3, 0, matrix, nullptr);
            if (std::memcmp(matrix, expectedMulti, sizeof matrix) != 0) ++wrongMulti;
        }
    });
    threads.emplace_back([&] {
        gyracal::MultiFileOptions options;
        // The engine gets the same broken pairs as the first thread, which puts the failure
        // through both entry points at once.
        for (int k = 0; k < 3; ++k) options.files.push_back({broken[k].scanFileName, broken[k].planeFileName});
        std::copy(data.start, data.start + 16, options.start.begin());
        options.output_folder = scratch.File("engine");
        for (int i = 0; i < kRounds; ++i) {
            const gyracal::MultiFileRun run = gyracal::RunMultiFile(options);
            // The engine has to report the failure both ways, so a different result code or a run
            // marked completed counts as wrong.
            if (run.result != gyracal::ResultCode::Failed || run.completed) ++engineWrong;
        }
    });
    // Capturing redirects the streams of the whole process, so all threads must be done printing
    // before it ends.
    for (std::thread& thread : threads) thread.join();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(raisedCompleted.load(), 0);
    EXPECT_EQ(wrongBasic.load(), 0);
    EXPECT_EQ(wrongMulti.load(), 0);
    EXPECT_EQ(engineWrong.load(), 0);
}

// A multi-file run whose model evaluations are shared out among threads: the workers write only
// their own files' places and the fold reads them after the last one, so nothing races, and the
// outcome is the one-thread run's.
TEST(ThreadSafety, AMultiFileRunOnAPoolOfThreadsGivesTheOneThreadRun) {
    ScratchDirectory scratch;
    const gyracal::simulation::GeneratedMultiFileData data = MultiFileData(4);
    gyracal::MultiFileOptions options;
    for (const data_file_description& file : data.files) options.files.push_back({file.scanFileName, file.planeFileName});
    std::copy(data.start, data.start + 16, options.start.begin());
    options.output_folder = scratch.File("run");
    std::string lines[2];
    gyracal::MultiFileRun runs[2];
    for (int i = 0; i < 2; ++i) {
        options.threads = i == 0 ? 1 : 4;
        options.messages = [&lines, i](gyracal::MessageKind, std::string_view text) { lines[i] += text; };
        runs[i] = gyracal::RunMultiFile(options);
    }
    ASSERT_TRUE(runs[0].completed) << runs[0].error;
    EXPECT_EQ(std::memcmp(runs[0].matrix.data(), runs[1].matrix.data(), sizeof runs[0].matrix), 0);
    EXPECT_EQ(runs[0].first_pass.model_evaluations, runs[1].first_pass.model_evaluations);
    EXPECT_EQ(runs[0].second_pass.model_evaluations, runs[1].second_pass.model_evaluations);
    EXPECT_EQ(lines[0], lines[1]);
}

// Tasks one after the other on one pool, some with fewer items than threads: every item runs once
// per task, and a worker late for one task never runs an item of the next.
TEST(ThreadSafety, AWorkPoolRunsEveryItemOfEveryTaskOnce) {
    gyracal::WorkPool pool(4);
    ASSERT_EQ(pool.Threads(), 4);
    constexpr int kTasks = 300;
    std::vector<int> runs(16);
    long wrong = 0;
    for (int task = 0; task < kTasks; ++task) {
        const int count = 1 + task % 16;
        std::fill(runs.begin(), runs.end(), 0);
        auto item = [&runs](int i) { ++runs[static_cast<std::size_t>(i)]; };
        pool.Run(count, item);
        for (int i = 0; i < 16; ++i) wrong += runs[static_cast<std::size_t>(i)] != (i < count ? 1 : 0);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gyracal::WorkPool::ThreadsFor(3, 12), 3);
    EXPECT_EQ(gyracal::WorkPool::ThreadsFor(8, 2), 2);
    EXPECT_GE(gyracal::WorkPool::ThreadsFor(0, 12), 1);
    EXPECT_EQ(gyracal::WorkPool::ThreadsFor(0, 0), 1);
}

// The per-run C interface on two threads: each thread's handles hold that thread's outcome, and a
// stop asked from a third thread reaches the one run it was asked of.
TEST(ThreadSafety, CInterfaceRunsOnTwoThreadsReadTheirOwnOutcomes) {
    ScratchDirectory scratch;
    WriteFile("input.txt", BasicInputText(300));
    gyracal::simulation::GeneratedMultiFileData data = MultiFileData();
    std::atomic<bool> multiHalfWay{false};
    std::atomic<bool> stopSent{false};
    int basicResult = -1, basicChecks = -1;
    gyracal_run_info multiInfo{};

    std::thread basic([&] {
        gyracal_basic_options* options = gyracal_basic_options_create();
        gyracal_run* run = gyracal_run_create();
        gyracal_basic_options_set_input_file(options, "input.txt");
        gyracal_basic_options_set_output_folder(options, "basic");
        if (gyracal_run_basic(run, options) == GYRACAL_OK) {
            basicResult = gyracal_run_result(run);
            basicChecks = gyracal_run_grade_count(run, GYRACAL_GRADING_RUN);
        }
        gyracal_run_free(run);
        gyracal_basic_options_free(options);
    });
    gyracal_run* multiRun = gyracal_run_create();
    std::pair<std::atomic<bool>*, std::atomic<bool>*> flags{&multiHalfWay, &stopSent};
    std::thread multi([&] {
        gyracal_multifile_options* options = gyracal_multifile_options_create();
        for (const gyracal::FilePair& pair : gyracal::testing::FilePairsOf(data))
            gyracal_multifile_options_add_files(options, pair.scan.c_str(), pair.plane.c_str());
        gyracal_multifile_options_set_start_matrix(options, data.start);
        gyracal_multifile_options_set_output_folder(options, "multi");
        // Past half way the run waits in its progress callback until the stop was asked for.
        gyracal_multifile_options_set_progress_callback(
            options,
            [](void* user, double percent) {
                auto* flags = static_cast<std::pair<std::atomic<bool>*, std::atomic<bool>*>*>(user);
                if (percent < 50.0 || flags->first->exchange(true)) return;
                while (!flags->second->load()) std::this_thread::yield();
            },
            &flags);
        gyracal_run_multifile(multiRun, options);
        multiInfo.size = sizeof multiInfo;
        gyracal_run_get_info(multiRun, &multiInfo);
        gyracal_multifile_options_free(options);
    });
    while (!multiHalfWay.load()) std::this_thread::yield();
    gyracal_run_request_stop(multiRun);
    stopSent = true;
    basic.join();
    multi.join();
    gyracal_run_free(multiRun);

    EXPECT_EQ(basicResult, GYRACAL_CALIB_NEW_MATRIX_OK);
    EXPECT_GE(basicChecks, 4);
    EXPECT_EQ(multiInfo.kind, GYRACAL_RUN_MULTIFILE);
    EXPECT_EQ(multiInfo.stopped, 1);
    EXPECT_EQ(multiInfo.completed, 0);
    EXPECT_EQ(multiInfo.result, GYRACAL_CALIB_NONE);
}

// A run queued behind another (which holds the library while its progress callback waits here) can
// still be stopped: it ends as stopped while the first is still under way, instead of waiting for it.
TEST(ThreadSafety, ARunQueuedBehindAnotherCanBeStopped) {
    ScratchDirectory scratch;
    WriteFile("input.txt", BasicInputText(300));
    std::promise<void> secondEnded;
    std::shared_future<void> ended = secondEnded.get_future().share();
    std::atomic<bool> firstInCallback{false}, secondEndedFirst{false};
    std::thread first([&] {
        gyracal::BasicOptions options;
        options.input_path = "input.txt";
        options.output_folder = "first";
        bool waited = false;
        options.progress = [&](double) {
            if (waited) return;
            waited = true;
            firstInCallback = true;
            // A safety bound only: the second run ends at once when the fix holds.
            secondEndedFirst = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        };
        gyracal::RunBasic(options);
    });
    while (!firstInCallback) std::this_thread::yield();
    gyracal::MultiFileOptions options;
    const gyracal::simulation::GeneratedMultiFileData data = MultiFileData();
    for (const data_file_description& file : data.files) options.files.push_back({file.scanFileName, file.planeFileName});
    std::copy(data.start, data.start + 16, options.start.begin());
    options.output_folder = "second";
    options.stop_requested = [] { return true; };
    const gyracal::MultiFileRun second = gyracal::RunMultiFile(options);
    secondEnded.set_value();
    first.join();
    EXPECT_TRUE(second.stopped);
    EXPECT_TRUE(secondEndedFirst) << "the second run waited for the first";
    EXPECT_FALSE(second.recommendation.usable);
}

}  // namespace
