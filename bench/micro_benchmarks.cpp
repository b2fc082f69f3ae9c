// Micro-benchmarks of the costly pieces of both calibrations, on the reference workloads of the
// cache folder (GYRACAL_BENCH_CACHE, default ./bench-cache; generated when missing):
//   - one residual-model evaluation over the kept samples and the floor kernel on the same samples,
//     both reported per used sample, and their ratio at the end;
//   - plane fits of n points by running sums (as the residual model does) and by the matrix form;
//   - one Jacobian build (model at p and its central differences, normal equations) per objective;
//   - the Z-rotation search over 3000 samples and the translation solve of the basic calibration.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <newmat/newmat.h>

#include "multifile/levenberg_marquardt.h"
#include "multifile/levenberg_marquardt_constants.h"
#include "multifile/residual_model.h"
#include "floor_kernel.h"
#include "gyracal/JVector.h"
#include "basic/GyraCalibration.h"
#include "multifile/plane_fit.h"
#include "quiet_stdout.h"
#include "basic/transform_estimation.h"
#include "basic/z_rotation_search.h"
#include "workloads.h"

namespace {

namespace fs = std::filesystem;


constexpr char kCacheVariable[] = "GYRACAL_BENCH_CACHE";
constexpr char kDefaultCache[] = "bench-cache";
constexpr char kPerSampleCounter[] = "time_per_sample";
constexpr char kUsedCounter[] = "used_samples";
// Must equal the names under which the two benchmarks are registered, since main looks their
// results up by them. Adding an Arg to either registration would append a suffix such as /31 and
// the lookup would miss.
constexpr char kModelBenchmark[] = "BM_ResidualModelEvaluation";
constexpr char kFloorBenchmark[] = "BM_FloorKernel";
constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kSmrRadius = 19.05;
constexpr double kRadiusScale = 1.0;

// Set in main before a benchmark runs; the fixtures read it when they are first used.
std::string g_cache;

// Does not return, so the code after a failed check can rely on the check having passed.
void Fail(const std::string& message) {
    std::fprintf(stderr, "gyracal_microbench: %s\n", message.c_str());
    std::exit(EXIT_FAILURE);
}

// The reference multi-file workload read as a run reads it, once per process.
struct MultiFileFixture {
    MultiFileCalibration context;
    std::unique_ptr<gyracal::bench::FloorKernel> floor;
    std::size_t used = 0;

    MultiFileFixture() {
        std::string error;
        const gyracal::bench::MultiFileSize size;
        if (!gyracal::bench::EnsureMultiFileWorkload(g_cache, size, error)) Fail(error);
        gyracal::bench::MultiFileWorkload workload;
        if (!gyracal::bench::LoadMultiFileWorkload(gyracal::bench::MultiFileWorkloadDirectory(g_cache, size),
                                                   workload, error) ||
            !gyracal::bench::ReadWorkloadContext(workload, context, error))
            Fail(error);
        // The kernel copies its samples out of the context, so it can be built only after the
        // context has been read.
        floor = std::make_unique<gyracal::bench::FloorKernel>(context);
        used = floor->UsedSamples();
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their timing loop, so
// the loading is not timed, and a filter that selects only other benchmarks avoids it altogether.
MultiFileFixture& MultiFile() {
    static MultiFileFixture fixture;
    return fixture;
}

// The basic reference workload in a calibration object, as the constructor leaves it.
GyraCalibration& Basic() {
    // Copies the input into the current directory and so relies on main having already moved to
    // the scratch directory. The one object is shared by both basic benchmarks, which is why each
    // restores the samples before it starts.
    static std::unique_ptr<GyraCalibration> calibration = [] {
        std::string error;
        if (!gyracal::bench::EnsureBasicWorkload(g_cache, error)) Fail(error);
        if (!gyracal::bench::CopyBasicWorkload(g_cache, fs::current_path().string(), error)) Fail(error);
        const std::string input = (fs::current_path() / gyracal::bench::kBasicInputFileName).string();
        return std::make_unique<GyraCalibration>(gyracal::bench::kBasicCurrentMatrixNumber, kSmrRadius,
                                                 kRadiusScale, input.c_str());
    }();
    return *calibration;
}

// Sets the counters for a benchmark that goes through `used` samples per iteration. The flags
// multiply the value by the iterations, divide by the time and invert the result, which gives
// seconds per sample: 1000 samples over 500 iterations in 1 s are 500000 samples per second,
// reported as 2e-6 s.
void CountPerSample(benchmark::State& state, std::size_t used) {
    state.counters[kUsedCounter] = static_cast<double>(used);
    state.counters[kPerSampleCounter] = benchmark::Counter(
        static_cast<double>(used), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times the model on the kept samples only, at the context's own parameters. The floor benchmark
// uses the same context and parameters, so the two per-sample times can be divided by each other.
void BM_ResidualModelEvaluation(benchmark::State& state) {
    MultiFileFixture& fixture = MultiFile();
    std::vector<double> distances, angles;
    double spread = 0.0;
    for (auto _ : state) {
        gyracal::ComputeResiduals(fixture.context, fixture.context.parameters, true, distances, angles, spread,
                                  gyracal::SilentObserver());
        benchmark::DoNotOptimize(spread);
    }
    // The ratio means something only over equal sample counts. A run marked with an error is left
    // out by RecordingReporter, so a mismatch also suppresses the ratio line.
    if (distances.size() != fixture.used) state.SkipWithError("model and floor use different samples");
    CountPerSample(state, fixture.used);
}
BENCHMARK(BM_ResidualModelEvaluation)->Unit(benchmark::kMicrosecond);

void BM_FloorKernel(benchmark::State& state) {
    MultiFileFixture& fixture = MultiFile();
    for (auto _ : state) benchmark::DoNotOptimize(fixture.floor->Run(fixture.context.parameters));
    CountPerSample(state, fixture.used);
}
BENCHMARK(BM_FloorKernel)->Unit(benchmark::kMicrosecond);

// n noisy points on a tilted plane far from the origin, as a file's collected points lie.
std::vector<Point4> PlanePoints(int n) {
    // Seeding with n gives the same points each time the library calls the benchmark again to
    // settle its iteration count.
    std::mt19937_64 random(static_cast<std::uint64_t>(n));
    std::uniform_real_distribution<double> across(-150.0, 150.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::vector<Point4> points;
    for (int i = 0; i < n; ++i) {
        const double u = across(random), v = across(random);
        // The plane rises by 0.3 along u and falls by 0.6 along v: u = 100 and v = 50 give x =
        // 500, y = -200 and z = 900 + 30 - 30 = 900, before noise.
        points.push_back({400.0 + u, -250.0 + v, 900.0 + 0.3 * u - 0.6 * v + noise(random), 1.0});
    }
    return points;
}

void BM_PlaneFitRunningSums(benchmark::State& state) {
    const std::vector<Point4> points = PlanePoints(static_cast<int>(state.range(0)));
    double normal[4] = {0.0, 0.0, 0.0, 1.0};
    for (auto _ : state) {
        // Fresh sums in each iteration, so the time covers adding all n points as well as the fit.
        gyracal::PlaneSums sums;
        for (const Point4& p : points) sums.Add(p.x, p.y, p.z);
        benchmark::DoNotOptimize(sums.FitNormal(normal, gyracal::SilentObserver()));
    }
    // Counts points rather than fits, so the throughput of the different sizes can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlaneFitRunningSums)->Arg(31)->Arg(1000)->Arg(6400);

// The matrix counterpart of BM_PlaneFitRunningSums: the same sizes and, through the seed, the same
// points. FitPlane takes the whole point list at once and is given a centroid to fill as well as
// the normal.
void BM_PlaneFitMatrix(benchmark::State& state) {
    const std::vector<Point4> points = PlanePoints(static_cast<int>(state.range(0)));
    double centroid[4] = {0.0, 0.0, 0.0, 1.0};
    double normal[4] = {0.0, 0.0, 0.0, 1.0};
    for (auto _ : state) {
        gyracal::FitPlane(points, centroid, normal, gyracal::SilentObserver());
        benchmark::DoNotOptimize(normal);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlaneFitMatrix)->Arg(31)->Arg(1000)->Arg(6400)->Unit(benchmark::kMicrosecond);

// The context's model as the refinement sees it: kept-sample residuals condensed into the
// objective's model vector, buffers reused between evaluations.
class ContextModel final : public gyracal::lm::Model {
public:
    ContextModel(const MultiFileCalibration& context, gyracal::lm::Objective objective)
        : context_(context), objective_(objective) {}
    void Evaluate(const std::vector<double>& parameters, std::vector<double>& values) override {
        double spread = 0.0;
        gyracal::ComputeResiduals(context_, parameters, true, distances_, angles_, spread, gyracal::SilentObserver());
        gyracal::ModelValues(objective_, distances_, angles_, spread, values);
    }

private:
    // Held by reference, so the context must outlive the model.
    const MultiFileCalibration& context_;
    gyracal::lm::Objective objective_;
    // Overwritten by each Evaluate call, so one model object must not be evaluated from two
    // threads at once.
    std::vector<double> distances_, angles_;
};

// Times one build of the normal equations at the starting parameters. Everything the build takes
// as input (target, weights and perturbations) is prepared before the loop, and p is not advanced,
// so each iteration repeats the same build.
void BM_BuildNormalEquations(benchmark::State& state) {
    MultiFileFixture& fixture = MultiFile();
    // The benchmark argument carries the objective as an integer; the registration below casts the
    // enumerators the other way.
    const auto objective = static_cast<gyracal::lm::Objective>(state.range(0));
    const bool rotationOnly = objective == gyracal::lm::Objective::AngleAndSpread;
    const int m = gyracal::lm::ModelLength(objective);
    ContextModel model(fixture.context, objective);
    std::vector<double> p = fixture.context.parameters;
    std::vector<double> y0;
    model.Evaluate(p, y0);
    double sumSquares = 0.0;
    for (double v : y0) sumSquares += v * v;
    NEWMAT::ColumnVector target(m), weights(m);
    target = 0.0;
    // With a zero target and this equal weight, the weighted sum of squares at p is |m -
    // kParameterCount + 1| whatever the scale of the residuals. The absolute value keeps the
    // weight from turning negative when the model vector is shorter than the parameter list.
    weights = std::fabs((m - gyracal::lm::kParameterCount + 1) / sumSquares);
    std::vector<double> dp(gyracal::lm::kParameterCount, 0.0);
    const int free = rotationOnly ? gyracal::lm::kRotationParameterCount : gyracal::lm::kParameterCount;
    // For the rotation-only objective the remaining entries of dp stay 0.
    for (int j = 0; j < free; ++j) dp[static_cast<std::size_t>(j)] = gyracal::lm::Options().relative_perturbation;

    gyracal::lm::NormalEquations normal;
    int evaluations = 0;
    for (auto _ : state) {
        // Reset in each iteration so that, after the loop, the count belongs to a single build and
        // not to the whole run.
        evaluations = 0;
        gyracal::lm::BuildNormalEquations(model, p, target, weights, dp, normal, evaluations);
        benchmark::DoNotOptimize(normal.chiSquare);
    }
    state.counters["evaluations"] = evaluations;
    // One iteration goes through the used samples once per model evaluation, so 1000 samples and
    // 13 evaluations count as 13000. The figure is then per sample and evaluation, on the same
    // footing as BM_ResidualModelEvaluation.
    CountPerSample(state, fixture.used * static_cast<std::size_t>(evaluations));
}
BENCHMARK(BM_BuildNormalEquations)
    ->Arg(static_cast<int>(gyracal::lm::Objective::AngleAndSpread))
    ->Arg(static_cast<int>(gyracal::lm::Objective::DistanceAngleAndSpread))
    ->Unit(benchmark::kMillisecond);

// The samples are restored once, before the timing; the iterations then repeat the search on the
// same object.
void BM_ZRotationSearch(benchmark::State& state) {
    GyraCalibration& calibration = Basic();
    calibration.restoreSamples();
    JVector axis;
    double matrix[9];
    double angle = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(gyracal::SearchZRotation(calibration, axis, matrix, angle));
    state.counters["samples"] = calibration.sampleCount;
}
BENCHMARK(BM_ZRotationSearch)->Unit(benchmark::kMicrosecond);

void BM_SolveTranslation(benchmark::State& state) {
    GyraCalibration& calibration = Basic();
    calibration.restoreSamples();
    // Run once outside the loop, so the solve starts from the state the rotation search leaves and
    // the search does not enter its time.
    gyracal::RunRotationSearch(calibration);
    double translation[3];
    for (auto _ : state) benchmark::DoNotOptimize(gyracal::SolveTranslation(calibration, translation));
    // Two rows per valid sample when end points are present, otherwise one: 3000 valid samples
    // give 6000 or 3000.
    state.counters["rows"] = calibration.hasEndPoints ? 2 * calibration.validCount : calibration.validCount;
}
BENCHMARK(BM_SolveTranslation)->Unit(benchmark::kMicrosecond);

// The console table, plus the per-sample times it saw, for the ratio printed at the end.
class RecordingReporter final : public benchmark::ConsoleReporter {
public:
    explicit RecordingReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find(kPerSampleCounter);
            // Leaves out failed runs, the aggregates that repetitions add (mean, median and so on)
            // and benchmarks without the per-sample counter.
            if (run.error_occurred || run.run_type != Run::RT_Iteration || counter == run.counters.end()) continue;
            // With repetitions the name stays the same, so the last one replaces those before it.
            // The counter value has already been converted to seconds per sample by the time it is
            // reported.
            secondsPerSample[run.benchmark_name()] = counter->second.value;
        }
    }
    std::map<std::string, double> secondsPerSample;
};

}  // namespace

int main(int argc, char** argv) {
    const char* cache = std::getenv(kCacheVariable);
    // Made absolute before the working directory changes below, so that a relative path still
    // refers to the directory the program was started in. An empty variable counts as unset.
    g_cache = fs::absolute(cache != nullptr && *cache != '\0' ? cache : kDefaultCache).string();

    // The basic calibration writes its plane-data file into the working directory.
    std::string scratch, error;
    if (!gyracal::bench::MakeScratchDirectory(scratch, error)) Fail(error);
    const fs::path home = fs::current_path();
    fs::current_path(scratch);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    {
        // Standard output is silenced while this object lives, so the table and the ratio line
        // have to go through its Console stream. The reporter is declared after it and is
        // therefore destroyed first, while that stream still exists.
        gyracal::bench::QuietStdout quiet;
        // Asks about the console's own descriptor, as standard output is redirected here. The
        // defaults add colour to the tabular layout, which would put escape codes into a file or
        // pipe.
        const auto options = ::isatty(quiet.ConsoleDescriptor()) ? benchmark::ConsoleReporter::OO_Defaults
                                                                 : benchmark::ConsoleReporter::OO_Tabular;
        RecordingReporter reporter(options);
        reporter.SetOutputStream(&quiet.Console());
        reporter.SetErrorStream(&quiet.Console());
        benchmark::RunSpecifiedBenchmarks(&reporter);

        const auto model = reporter.secondsPerSample.find(kModelBenchmark);
        const auto floor = reporter.secondsPerSample.find(kFloorBenchmark);
        // Either entry can be absent, for instance when a filter selects only one of the two
        // benchmarks; no ratio is printed then.
        if (model != reporter.secondsPerSample.end() && floor != reporter.secondsPerSample.end()) {
            char line[256];
            // Times of 6e-9 s and 4e-9 s print as 6.00 ns, 4.00 ns and ratio 1.50.
            std::snprintf(line, sizeof line,
                          "\nper used sample: residual model %.2f ns, floor kernel %.2f ns, ratio %.2f "
                          "(goal: at most 2)\n",
                          model->second * kNanosecondsPerSecond, floor->second * kNanosecondsPerSecond,
                          model->second / floor->second);
            quiet.Console() << line << std::flush;
        }
    }
    benchmark::Shutdown();
    // Leaves the scratch directory before it is removed.
    fs::current_path(home);
    gyracal::bench::RemoveScratchDirectory(scratch);
    return EXIT_SUCCESS;
}
