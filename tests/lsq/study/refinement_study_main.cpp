// The full fixed-seed study of the refinement's uncertainty and accuracy (see refinement_study.h):
//
//   refinement_study [--seeds N] [--first-seed S] [--class TEXT] [--runs]
//
// N seeds per class (default 40) from S (default 1); only the classes whose name holds TEXT;
// --runs adds every run's line. Prints a Markdown table; the figures are recorded in BENCHMARKS.md.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "lsq/refinement_study.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--seeds N] [--first-seed S] [--class TEXT] [--runs]\n", program);
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 40;
    int firstSeed = 1;
    bool runs = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seeds" && i + 1 < argc) {
            seeds = std::atoi(argv[++i]);
        } else if (arg == "--first-seed" && i + 1 < argc) {
            firstSeed = std::atoi(argv[++i]);
        } else if (arg == "--class" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--runs") {
            runs = true;
        } else {
            return Usage(argv[0]);
        }
    }
    if (seeds <= 0) return Usage(argv[0]);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gyracal_refinement_study_" + std::to_string(::getpid()));
    const auto started = std::chrono::steady_clock::now();
    std::vector<gyracal::study::ClassFigures> figures;
    for (const gyracal::study::ConditionClass& condition : gyracal::study::ConditionClasses()) {
        if (!only.empty() && condition.name.find(only) == std::string::npos) continue;
        const auto classStarted = std::chrono::steady_clock::now();
        figures.push_back(gyracal::study::StudyClass(condition, firstSeed, seeds, folder.string()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - classStarted).count();
        std::fprintf(stderr, "%s: %.1f s\n", condition.name.c_str(), seconds);
        if (runs) std::printf("%s\n", figures.back().RunTable().c_str());
    }
    std::filesystem::remove_all(folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d seeds per class from seed %d, %.0f s in all\n\n%s", seeds, firstSeed, seconds,
                gyracal::study::SummaryTable(figures).c_str());
    return EXIT_SUCCESS;
}
