// Stands in for gnuplot in the CLI tests (`--gnuplot`): prints the arguments it was started with,
// one a line, so that a test sees how the tool quoted them, and ends with exit status 0.
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
}
