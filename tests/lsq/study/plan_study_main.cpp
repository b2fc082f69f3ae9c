// The full fixed-seed studies of the uncertainty tools (see plan_study.h):
//
//   plan_study [--seeds N] [--pairs M] [--case TEXT]
//
// N simulated calibrations per plan (default 200), M pairs per compare case (default 200); only the
// plans whose name holds TEXT. Prints Markdown tables; the figures are recorded in BENCHMARKS.md.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "lsq/plan_study.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--seeds N] [--pairs M] [--case TEXT]\n", program);
    return EXIT_FAILURE;
}

}  // namespace

// Runs in three stages: predicted against simulated uncertainty for the chosen plans, two fixed
// plans that show the next best plane and a rank shortfall, then the compare study. The name
// filter acts on the first and last stage; the fixed plans run whatever it says.
int main(int argc, char** argv) {
    using namespace gyracal;
    using namespace gyracal::study;
    int seeds = 200, pairs = 200;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last without its value fails the i + 1 test and ends in the usage
        // message.
        if (arg == "--seeds" && i + 1 < argc) {
            seeds = std::atoi(argv[++i]);
        } else if (arg == "--pairs" && i + 1 < argc) {
            pairs = std::atoi(argv[++i]);
        } else if (arg == "--case" && i + 1 < argc) {
            only = argv[++i];
        } else {
            return Usage(argv[0]);
        }
    }
    // atoi gives 0 for text that is not a number, so such a value is turned away here as well. A
    // spread needs at least two simulated calibrations.
    if (seeds < 2 || pairs < 1) return Usage(argv[0]);
    // The process id keeps the folders of studies running at the same time apart; the folder is
    // removed after the last stage.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gyracal_plan_study_" + std::to_string(::getpid()))).string();
    const auto started = std::chrono::steady_clock::now();

    std::vector<Agreement> agreement;
    std::vector<PlanCase> cases = PlanCases();
    for (const PlanCase& c : cases) {
        if (!only.empty() && c.name.find(only) == std::string::npos) continue;
        agreement.push_back(StudyPlan(c, 1, seeds, folder));
        // Progress goes to stderr, so that stdout can be redirected as plain Markdown.
        std::fprintf(stderr, "%s done\n", c.name.c_str());
    }
    std::printf("Predicted against simulated standard uncertainties (%d seeds per plan; deg and mm):\n\n%s\n", seeds,
                AgreementTable(agreement).c_str());

    // The next best plane of a weak plan, applied: predicted against simulated gain.
    const PlanCase weak = TwoOrientationBasicCase();
    const Prediction before = PredictBasic(weak.basicPlan);
    // A reference into `before`, which must therefore outlive every use of `next` below.
    const NextBestPlane& next = before.next_best;
    const PlanCase improved = WithPlane(weak, next.normal, next.point, next.samples);
    // Both plans run with the same first seed and seed count, so the added plane is what sets them
    // apart.
    const Agreement a = StudyPlan(weak, 1, seeds, folder);
    const Agreement b = StudyPlan(improved, 1, seeds, folder);
    const double simulatedBefore = WorstUnder(a.prediction, a.simulatedCovariance);
    // The improved plan's covariance is also measured under the weak plan's prediction: before and
    // after share one yardstick, and their ratio reflects the covariance alone.
    const double simulatedAfter = WorstUnder(a.prediction, b.simulatedCovariance);
    std::printf("Next best plane of \"%s\": %s\n\n", weak.name.c_str(), next.text.c_str());
    std::printf("| | Predicted | Simulated |\n|---|---|---|\n");
    std::printf("| worst-case displacement before (mm) | %.4g | %.4g |\n", next.worst_before_mm, simulatedBefore);
    std::printf("| worst-case displacement after (mm) | %.4g | %.4g |\n", next.worst_after_mm, simulatedAfter);
    std::printf("| after / before | %.3f | %.3f |\n\n", next.worst_after_mm / next.worst_before_mm,
                simulatedAfter / simulatedBefore);

    const PlanCase parallel = ParallelBasicCase();
    const Prediction flat = PredictBasic(parallel.basicPlan);
    // back() on an empty vector is undefined, hence the dash when every parameter is fixed.
    std::printf("\"%s\": rank %d of 4; not fixed: %s; next best: %s\n\n", parallel.name.c_str(), flat.rank,
                flat.unobservable.empty() ? "-" : flat.unobservable.back().c_str(), flat.next_best.text.c_str());

    std::vector<CompareFigures> compare;
    for (const PlanCase& c : cases) {
        if (!only.empty() && c.name.find(only) == std::string::npos) continue;
        if (c.name.find("nearly parallel") != std::string::npos) continue;
        // Starts from 1001, beyond the 1 to 200 that the agreement stage uses by default.
        compare.push_back(StudyCompare(c, 1001, pairs, 3.0, folder));
        std::fprintf(stderr, "%s compared\n", c.name.c_str());
    }
    std::printf("compare on pairs of independent simulated calibrations:\n\n%s\n", CompareTable(compare).c_str());
    std::filesystem::remove_all(folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("(%.0f s)\n", seconds);
    return EXIT_SUCCESS;
}
