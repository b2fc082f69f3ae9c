// One basic run through the C++ engine API, repeated: the reference bench/python_overhead.py holds
// gyracal.calibrate_basic against. The options are the ones the Python call passes by default.
//
//   gyracal_engine_timing INPUT OUT_DIR RUNS [--no-files] [--refine]
//
// Prints one line of key=value figures: runs, result, median_us, min_us.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gyracal/basic.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s INPUT OUT_DIR RUNS [--no-files] [--refine]\n", argv[0]);
        return 2;
    }
    gyracal::BasicOptions options;
    options.input_path = argv[1];
    options.output_folder = argv[2];
    options.current_matrix = gyracal::IdentityMatrix();
    options.replace_files_safely = true;
    const int runs = std::max(1, std::atoi(argv[3]));
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-files") == 0) options.write_files = 0;
        if (std::strcmp(argv[i], "--refine") == 0) options.refine = true;
    }
    // Bound as the Python module binds them, so that both sides pay for the same hooks.
    options.stop_requested = [] { return false; };

    std::vector<double> micros;
    int result = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const gyracal::BasicRun run = gyracal::RunBasic(options);
        const auto end = std::chrono::steady_clock::now();
        if (!run.ok()) {
            std::fprintf(stderr, "%s\n", run.error.c_str());
            return 1;
        }
        result = static_cast<int>(run.result);
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("runs=%d result=%d median_us=%.1f min_us=%.1f\n", runs, result, micros[micros.size() / 2],
                micros.front());
    return 0;
}
