// A C++ host of gyracal.hpp, the header-only wrapper of the per-run C interface: a basic and a
// multi-file calibration on two threads at once, each reading its own outcome; the main thread stops
// the multi-file run once it has gone half way. Exit status 0 when both came out as they should.
// Usage: cpp_host OUT BASIC_INPUT START_MATRIX SCAN PLANE [SCAN PLANE ...]
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "gyracal/gyracal.hpp"

namespace portable = gyracal::portable;

int main(int argc, char** argv) {
    if (argc < 6 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s OUT BASIC_INPUT START_MATRIX SCAN PLANE [SCAN PLANE ...]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];

    portable::BasicOptions basic;
    basic.input_path = argv[2];
    basic.current_matrix = portable::IdentityMatrix();
    basic.output_folder = out + "/basic";
    int basic_progress_calls = 0;
    basic.progress = [&](double) { ++basic_progress_calls; };

    portable::MultiFileOptions multi;
    multi.start_file = argv[3];
    for (int i = 4; i + 1 < argc; i += 2) multi.files.push_back({argv[i], argv[i + 1]});
    multi.output_folder = out + "/multi";
    // Once past half way the run waits in its progress callback until the main thread has asked it
    // to stop, so that the stop lands half way however the threads are scheduled.
    std::atomic<bool> half_way{false}, stop_sent{false};
    multi.progress = [&](double percent) {
        if (percent < 50.0 || half_way) return;
        half_way = true;
        while (!stop_sent) std::this_thread::yield();
    };
    std::string why;
    if (!basic.IsValid(&why) || !multi.IsValid(&why)) {
        std::fprintf(stderr, "options: %s\n", why.c_str());
        return 2;
    }

    portable::Run basic_run, multi_run;
    portable::Runner multi_runner;
    std::atomic<bool> multi_done{false};
    std::thread basic_thread([&] { basic_run = portable::RunBasic(basic); });
    std::thread multi_thread([&] {
        multi_run = multi_runner.RunMultiFile(multi);
        multi_done = true;
    });
    // Half way, from another thread than the run's.
    while (!multi_done && !half_way) std::this_thread::yield();
    multi_runner.RequestStop();
    stop_sent = true;
    basic_thread.join();
    multi_thread.join();

    std::printf("basic: %s\n  %s\n", basic_run.brief_report.c_str(), basic_run.recommendation.verdict.c_str());
    for (const portable::GradeCheck& check : basic_run.grade)
        std::printf("  [%s] %s = %g %s (limit %g)\n", check.passed ? "pass" : "FAIL", check.id.c_str(), check.figure,
                    check.unit.c_str(), check.limit);
    std::printf("multi-file: %s, stopped %d (%s)\n", multi_run.result_name.c_str(), multi_run.stopped ? 1 : 0,
                multi_run.status.message.c_str());

    const bool ok = basic_run.status && basic_run.result == portable::ResultCode::NewMatrixOk &&
                    basic_run.recommendation.usable && basic_run.grade.size() >= 2 &&
                    basic_run.grade[0].id == "rotation" && !basic_run.files_written.empty() &&
                    basic_progress_calls > 0 && half_way && multi_run.status && multi_run.stopped && !multi_run.completed &&
                    multi_run.result == portable::ResultCode::None && multi_run.grade.empty();
    if (!ok) std::fprintf(stderr, "cpp_host: an outcome is not what its run should give\n");
    return ok ? 0 : 1;
}
