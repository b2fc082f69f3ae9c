// Stands in for gnuplot in the CLI tests (`--gnuplot`): prints the arguments it was started with,
// one a line, so that a test sees how the tool quoted them, and ends with exit status 0.
// With FAKE_GNUPLOT_SLEEP_MS set it first draws that long, then leaves fake_gnuplot_finished in its
// working directory: a test that stops the tool meanwhile sees whether it was let finish.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
    if (const char* sleep = std::getenv("FAKE_GNUPLOT_SLEEP_MS")) {
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
        if (std::FILE* done = std::fopen("fake_gnuplot_finished", "w")) std::fclose(done);
    }
    return 0;
}
