// End-to-end runs of the reference workloads through the exported functions, one job per process
// so that each job's peak resident memory is its own. Every job prints one line of key=value
// figures on standard output (the calibrations' own output goes to /dev/null); bench/run.sh
// collects them.
//
//   gyracal_bench_run prepare-basic CACHE
//   gyracal_bench_run prepare-multi CACHE FILES RECORDS POINTS
//   gyracal_bench_run basic CACHE [RUNS]                  fnGyraCalibration, RUNS times in a row
//   gyracal_bench_run multi CACHE FILES RECORDS POINTS    fnGyraCalibrationPro, once
//   gyracal_bench_run multi-profile CACHE FILES RECORDS POINTS [THREADS]
//       the same run through the driver with its diagnostics (model evaluations), the intake on its
//       own, and one residual-model evaluation against the floor kernel on the same samples; the
//       run and the evaluation on THREADS threads (default 1; 0: the hardware's), the evaluation
//       then shared out over the files as the run shares it
//   gyracal_bench_run refine-basic CACHE [RUNS]
//   gyracal_bench_run refine-multi CACHE FILES RECORDS POINTS [RUNS]
//       the least-squares refinement beside the calibration it starts from, in one process: the
//       calibration through its exported function, the fit alone on the data that calibration read,
//       and the whole C call (which reads the files again); each the median of RUNS. Builds without
//       the refinement print built=0.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "basic/basic_driver.h"
#include "basic/calibration_constants.h"
#include "core/run_observer.h"
#include "core/run_status.h"
#include "core/standard_output_sink.h"
#include "core/work_pool.h"
#include "multifile/data_files.h"
#include "multifile/parallel_residuals.h"
#include "multifile/residual_model.h"
#include "floor_kernel.h"
#include "gyracal/gyracal.h"
#include "multifile/multifile_driver.h"
#include "quiet_stdout.h"
#include "workloads.h"
#ifdef GYRACAL_WITH_REFINEMENT
#include "gyracal/gyracal_c.h"
#include "basic/GyraCalibration.h"
#include "lsq/basic_refinement.h"
#include "lsq/multifile_refinement.h"
#include "lsq/refinement_result.h"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultBasicRuns = 20;
constexpr double kTolerance = 1000.0;    // mm: the spread check runs but rejects nothing
constexpr double kTimingRoundSeconds = 0.2;
constexpr int kTimingRounds = 5;
constexpr int kMatrixElements = 16;
constexpr int kProfiledRuns = 3;
// Model evaluations of a run outside the refinement: the sample selection, the per-file spread of
// the tolerance check and the four evaluation passes (start and refined matrix, all and kept).
constexpr int kDriverEvaluations = 6;
// Runs of each timed step of the refinement jobs (the median is reported): the multi-file steps
// take a tenth of a second or more each, the basic ones a few milliseconds.
constexpr int kDefaultRefineBasicRuns = 20;
constexpr int kDefaultRefineMultiRuns = 5;

struct Usage {
    double cpuSeconds;
    long peakKilobytes;
};

Usage CurrentUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

// Bytes this process has read through read(2) and its relatives so far.
unsigned long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string MatrixText(const double* m) {
    std::ostringstream text;
    text.precision(17);
    for (int i = 0; i < kMatrixElements; ++i) text << (i ? "," : "") << m[i];
    return text.str();
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "gyracal_bench_run: %s\n", message.c_str());
    return EXIT_FAILURE;
}

// A scratch working directory for one job, left again (and removed) at the end.
class ScratchWorkingDirectory {
public:
    bool Enter(std::string& error) {
        if (!gyracal::bench::MakeScratchDirectory(path_, error)) return false;
        home_ = fs::current_path();
        fs::current_path(path_);
        return true;
    }
    ~ScratchWorkingDirectory() {
        if (path_.empty()) return;
        fs::current_path(home_);
        gyracal::bench::RemoveScratchDirectory(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    fs::path home_;
};

bool ParseSize(char** argv, gyracal::bench::MultiFileSize& size) {
    size.files = std::atoi(argv[0]);
    size.recordsPerFile = std::atoi(argv[1]);
    size.pointsPerRecord = std::atoi(argv[2]);
    return size.files > 0 && size.recordsPerFile >= 0 && size.pointsPerRecord >= 0;
}

int RunBasic(const std::string& cache, int runs) {
    std::string error;
    ScratchWorkingDirectory scratch;
    if (!scratch.Enter(error) || !gyracal::bench::CopyBasicWorkload(cache, scratch.Path(), error)) return Fail(error);
    std::string input = (fs::path(scratch.Path()) / gyracal::bench::kBasicInputFileName).string();

    std::vector<double> walls, cpus;
    bool ok = false;
    TROVA_CALIB_RESULT code = TROVA_CALIB_NONE;
    double matrix[kMatrixElements] = {};
    {
        gyracal::bench::QuietStdout quiet;
        for (int run = 0; run < runs; ++run) {
            const Usage before = CurrentUsage();
            const Clock::time_point start = Clock::now();
            ok = fnGyraCalibration(input.data(), gyracal::bench::kBasicCurrentMatrixNumber, matrix);
            const Clock::time_point end = Clock::now();
            code = fnGyraCalibResult();
            walls.push_back(Seconds(start, end));
            cpus.push_back(CurrentUsage().cpuSeconds - before.cpuSeconds);
        }
    }
    const Usage after = CurrentUsage();
    const double first = walls.front();
    std::vector<double> sorted = walls;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> sortedCpu = cpus;
    std::sort(sortedCpu.begin(), sortedCpu.end());
    std::printf("job=basic samples=%d runs=%d ok=%d result=%d wall_first_ms=%.2f wall_median_ms=%.2f "
                "wall_max_ms=%.2f cpu_median_ms=%.2f peak_rss_kb=%ld matrix=%s\n",
                gyracal::bench::kBasicReferenceSamples, runs, ok ? 1 : 0, static_cast<int>(code), first * 1e3,
                sorted[sorted.size() / 2] * 1e3, sorted.back() * 1e3, sortedCpu[sortedCpu.size() / 2] * 1e3,
                after.peakKilobytes, MatrixText(matrix).c_str());
    return EXIT_SUCCESS;
}

// The workload linked into a scratch working directory and described by bare file names, so the
// final report lands in the scratch folder.
bool EnterWorkload(const std::string& cache, const gyracal::bench::MultiFileSize& size,
                   ScratchWorkingDirectory& scratch, gyracal::bench::MultiFileWorkload& workload,
                   std::vector<data_file_description>& files, std::string& error) {
    if (!gyracal::bench::LoadMultiFileWorkload(gyracal::bench::MultiFileWorkloadDirectory(cache, size), workload,
                                               error))
        return false;
    workload.directory = fs::absolute(workload.directory).string();
    if (!scratch.Enter(error) || !gyracal::bench::LinkWorkloadFiles(workload, scratch.Path(), error)) return false;
    if (!gyracal::bench::DescribeWorkload(workload, files)) {
        error = "file names too long";
        return false;
    }
    return true;
}

int RunMulti(const std::string& cache, const gyracal::bench::MultiFileSize& size) {
    std::string error;
    ScratchWorkingDirectory scratch;
    gyracal::bench::MultiFileWorkload workload;
    std::vector<data_file_description> files;
    if (!EnterWorkload(cache, size, scratch, workload, files, error)) return Fail(error);

    double matrix[kMatrixElements];
    std::copy(workload.start, workload.start + kMatrixElements, matrix);
    std::vector<double> tolerances(files.size(), 0.0);
    tolerances[0] = kTolerance;

    const Usage before = CurrentUsage();
    const unsigned long long readBefore = BytesRead();
    bool ok = false;
    TROVA_CALIB_RESULT code = TROVA_CALIB_NONE;
    Clock::time_point start, end;
    {
        gyracal::bench::QuietStdout quiet;
        start = Clock::now();
        ok = fnGyraCalibrationPro(files.data(), static_cast<int>(files.size()), 0, matrix, tolerances.data());
        end = Clock::now();
        code = fnGyraCalibResult();
    }
    const Usage after = CurrentUsage();
    const unsigned long long readBytes = BytesRead() - readBefore;
    std::printf("job=multi files=%d records=%d points=%d ok=%d result=%d wall_s=%.3f cpu_s=%.3f "
                "rss_before_kb=%ld peak_rss_kb=%ld scan_bytes=%llu bytes_read=%llu matrix=%s\n",
                size.files, size.recordsPerFile, size.pointsPerRecord, ok ? 1 : 0, static_cast<int>(code),
                Seconds(start, end), after.cpuSeconds - before.cpuSeconds, before.peakKilobytes,
                after.peakKilobytes, workload.scanBytes, readBytes, MatrixText(matrix).c_str());
    return EXIT_SUCCESS;
}

// Seconds per call of `work`, the fastest of a few rounds of repeated calls.
template <typename Work>
double TimePerCall(Work work) {
    double best = 0.0;
    for (int round = 0; round < kTimingRounds; ++round) {
        long calls = 0;
        const Clock::time_point start = Clock::now();
        double elapsed = 0.0;
        do {
            work();
            ++calls;
            elapsed = Seconds(start, Clock::now());
        } while (elapsed < kTimingRoundSeconds);
        const double perCall = elapsed / static_cast<double>(calls);
        if (round == 0 || perCall < best) best = perCall;
    }
    return best;
}

int RunMultiProfile(const std::string& cache, const gyracal::bench::MultiFileSize& size, int threads) {
    std::string error;
    ScratchWorkingDirectory scratch;
    gyracal::bench::MultiFileWorkload workload;
    std::vector<data_file_description> files;
    if (!EnterWorkload(cache, size, scratch, workload, files, error)) return Fail(error);

    // The job the exported function makes of the same call with a tolerance buffer.
    gyracal::MultiFileJob job;
    job.files = gyracal::PairsToRead(files.data(), static_cast<int>(files.size()));
    std::copy(workload.start, workload.start + kMatrixElements, job.start.begin());
    job.toleranceMm = kTolerance;
    job.fileSpreads = true;
    job.threads = threads;
    gyracal::MultiFileRun diagnostics;

    double intakeSeconds = 0.0, runSeconds = 0.0, modelSeconds = 0.0, floorSeconds = 0.0;
    std::size_t visited = 0, used = 0;
    bool ok = false, parallelEvaluation = false;
    int threadsUsed = 1;
    {
        gyracal::bench::QuietStdout quiet;
        // The fastest of a few whole runs, each from the starting matrix, so that a busy machine
        // disturbs the share of the evaluations less.
        for (int run = 0; run < kProfiledRuns; ++run) {
            // Its messages go where the exported function's go, so that they cost what they cost there.
            gyracal::RunObserver observer(gyracal::StandardOutputSink());
            const Clock::time_point start = Clock::now();
            gyracal::RunMultiFileCalibration(job, observer, diagnostics);
            ok = diagnostics.completed;
            const double seconds = Seconds(start, Clock::now());
            if (run == 0 || seconds < runSeconds) runSeconds = seconds;
        }

        MultiFileCalibration context;
        for (int run = 0; run < kProfiledRuns; ++run) {
            context = MultiFileCalibration();
            const Clock::time_point intake = Clock::now();
            if (!gyracal::bench::ReadWorkloadContext(workload, context, error)) return Fail(error);
            const double seconds = Seconds(intake, Clock::now());
            if (run == 0 || seconds < intakeSeconds) intakeSeconds = seconds;
        }
        for (const FileRecords& file : context.fileRecords) visited += file.points.size();

        gyracal::bench::FloorKernel floorKernel(context);
        used = floorKernel.UsedSamples();
        std::vector<double> distances, angles;
        double spread = 0.0;
        gyracal::WorkPool pool(gyracal::WorkPool::ThreadsFor(threads, static_cast<int>(context.fileRecords.size())));
        threadsUsed = pool.Threads();
        gyracal::ParallelResiduals parallel(context, gyracal::lm::Objective::DistanceAngleAndSpread, pool);
        parallelEvaluation = pool.Threads() > 1 && parallel.Usable();
        if (parallelEvaluation) {
            // Most of the run's evaluations come a Jacobian at a time, which the pool shares out
            // together: the time of one is that of a whole batch over its size.
            constexpr int kBatch = gyracal::ParallelResiduals::kMaxBatch;
            std::vector<std::vector<double>> parameters(kBatch, context.parameters), values(kBatch);
            modelSeconds = TimePerCall([&] {
                               parallel.Evaluate(parameters.data(), values.data(), kBatch, gyracal::SilentObserver());
                           }) /
                           kBatch;
        } else {
            modelSeconds = TimePerCall([&] {
                gyracal::ComputeResiduals(context, context.parameters, true, distances, angles, spread,
                                          gyracal::SilentObserver());
            });
        }
        gyracal::ComputeResiduals(context, context.parameters, true, distances, angles, spread,
                                  gyracal::SilentObserver());
        floorSeconds = TimePerCall([&] { (void)floorKernel.Run(context.parameters); });
        if (distances.size() != used) return Fail("model and floor use different samples");
    }
    const int evaluations = diagnostics.first_pass.model_evaluations + diagnostics.second_pass.model_evaluations;
    // After the intake (which holds the selection's evaluation) come the refinement's evaluations
    // and the remaining passes.
    const int evaluationsAfterIntake = evaluations + kDriverEvaluations - 1;
    const double perSampleRun = (runSeconds - intakeSeconds) / evaluationsAfterIntake / static_cast<double>(used);
    std::printf("job=multi-profile files=%d records=%d points=%d threads=%d parallel_eval=%d ok=%d run_s=%.3f intake_s=%.3f "
                "visited_samples=%zu used_samples=%zu evaluations=%d driver_evaluations=%d iterations=%d+%d accepted=%d+%d "
                "eval_ms=%.4f eval_ns_per_sample=%.3f floor_ns_per_sample=%.3f eval_floor_ratio=%.3f "
                "run_ns_per_sample_eval=%.3f run_floor_ratio=%.3f model_share=%.3f matrix=%s\n",
                size.files, size.recordsPerFile, size.pointsPerRecord, threadsUsed, parallelEvaluation ? 1 : 0, ok ? 1 : 0, runSeconds,
                intakeSeconds, visited, used, evaluations, kDriverEvaluations, diagnostics.first_pass.iterations, diagnostics.second_pass.iterations,
                diagnostics.first_pass.accepted_steps, diagnostics.second_pass.accepted_steps, modelSeconds * 1e3,
                modelSeconds / used * 1e9, floorSeconds / used * 1e9, modelSeconds / floorSeconds,
                perSampleRun * 1e9, perSampleRun / (floorSeconds / used), (evaluations + kDriverEvaluations) * modelSeconds / runSeconds,
                MatrixText(diagnostics.matrix.data()).c_str());
    return EXIT_SUCCESS;
}

// Medians of three steps run in turn `runs` times, so that a change in the machine's load during
// the job falls on all three alike.
template <typename First, typename Second, typename Third>
void MedianSecondsInTurn(int runs, First first, Second second, Third third, double seconds[3]) {
    std::vector<double> times[3];
    const auto timed = [](auto& work, std::vector<double>& into) {
        const Clock::time_point start = Clock::now();
        work();
        into.push_back(Seconds(start, Clock::now()));
    };
    for (int run = 0; run < runs; ++run) {
        timed(first, times[0]);
        timed(second, times[1]);
        timed(third, times[2]);
    }
    for (int step = 0; step < 3; ++step) {
        std::sort(times[step].begin(), times[step].end());
        seconds[step] = times[step][times[step].size() / 2];
    }
}

#ifdef GYRACAL_WITH_REFINEMENT

bool SameMatrix(const double* a, const double* b) { return std::equal(a, a + kMatrixElements, b); }

// The figures of one refinement job: the calibration's time and the two refinement times, each a
// median over the same number of runs, and what the refinement did (so that a fast but failed fit
// cannot pass for a fast one).
void PrintRefineFigures(const char* job, const char* size, int runs, int calibrationResult, double calibrationSeconds,
                        double fitSeconds, double callSeconds, const gyracal::refinement::RefinementResult& fit,
                        const gyracal_refinement& call) {
    std::printf("job=%s built=1 %s runs=%d calibration_result=%d calibration_ms=%.3f fit_ms=%.3f call_ms=%.3f "
                "fit_share=%.4f call_share=%.4f fit_status=%d call_status=%d iterations=%d passes=%d residuals=%d "
                "same_matrix=%d\n",
                job, size, runs, calibrationResult, calibrationSeconds * 1e3, fitSeconds * 1e3, callSeconds * 1e3,
                fitSeconds / calibrationSeconds, callSeconds / calibrationSeconds, static_cast<int>(fit.status),
                call.status, fit.solver.iterations, fit.solver.passes, fit.residualCount,
                SameMatrix(fit.matrix, call.matrix) ? 1 : 0);
}

int RunRefineBasic(const std::string& cache, int runs) {
    std::string error;
    ScratchWorkingDirectory scratch;
    if (!scratch.Enter(error) || !gyracal::bench::CopyBasicWorkload(cache, scratch.Path(), error)) return Fail(error);
    std::string input = (fs::path(scratch.Path()) / gyracal::bench::kBasicInputFileName).string();

    TROVA_CALIB_RESULT code = TROVA_CALIB_NONE;
    double seconds[3] = {};
    gyracal::refinement::RefinementResult fit;
    gyracal_refinement call{};
    {
        gyracal::bench::QuietStdout quiet;
        // The run on an object of its own, which keeps the samples read and the matrix the
        // refinement starts from.
        const auto calibration = std::make_unique<GyraCalibration>(
            gyracal::bench::kBasicCurrentMatrixNumber, gyracal::kSmrRadius, gyracal::kRadiusScale, input.c_str());
        double caller[kMatrixElements] = {};
        (void)gyracal::RunBasicCalibration(*calibration, caller);
        code = gyracal::GetRunResult();
        const double* start = calibration->resultTransform;
        double matrix[kMatrixElements] = {};
        MedianSecondsInTurn(
            runs,
            [&] { (void)fnGyraCalibration(input.data(), gyracal::bench::kBasicCurrentMatrixNumber, matrix); },
            [&] { fit = gyracal::refinement::RefineBasic(gyracal::refinement::SamplesRead(*calibration), start); },
            [&] { (void)gyracal_refine_basic(input.c_str(), gyracal::bench::kBasicCurrentMatrixNumber, start, &call); },
            seconds);
        if (!SameMatrix(matrix, start)) return Fail("the exported run and the object's run gave different matrices");
    }
    const std::string size = "samples=" + std::to_string(gyracal::bench::kBasicReferenceSamples);
    PrintRefineFigures("refine-basic", size.c_str(), runs, static_cast<int>(code), seconds[0], seconds[1], seconds[2],
                       fit, call);
    return EXIT_SUCCESS;
}

int RunRefineMulti(const std::string& cache, const gyracal::bench::MultiFileSize& size, int runs) {
    std::string error;
    ScratchWorkingDirectory scratch;
    gyracal::bench::MultiFileWorkload workload;
    std::vector<data_file_description> files;
    if (!EnterWorkload(cache, size, scratch, workload, files, error)) return Fail(error);

    double calibrated[kMatrixElements], matrix[kMatrixElements];
    std::vector<double> tolerances(files.size(), 0.0);
    // Both are written by a run: the refined matrix and the per-file spreads.
    const auto calibrate = [&] {
        std::copy(workload.start, workload.start + kMatrixElements, matrix);
        std::fill(tolerances.begin(), tolerances.end(), 0.0);
        tolerances[0] = kTolerance;
        (void)fnGyraCalibrationPro(files.data(), static_cast<int>(files.size()), 0, matrix, tolerances.data());
    };
    TROVA_CALIB_RESULT code = TROVA_CALIB_NONE;
    double seconds[3] = {};
    gyracal::refinement::RefinementResult fit;
    gyracal_refinement call{};
    {
        gyracal::bench::QuietStdout quiet;
        calibrate();
        code = fnGyraCalibResult();
        std::copy(matrix, matrix + kMatrixElements, calibrated);
        // The data as the calibration's intake read them (the same starting matrix, so the same
        // grid and planes; the fit takes every grid sample), read outside the timing.
        MultiFileCalibration context;
        if (!gyracal::bench::ReadWorkloadContext(workload, context, error)) return Fail(error);
        const auto* records = reinterpret_cast<const gyracal_data_file_description*>(files.data());
        MedianSecondsInTurn(
            runs, calibrate, [&] { fit = gyracal::refinement::RefineMultiFile(context, calibrated); },
            [&] {
                (void)gyracal_refine_multi(records, static_cast<int>(files.size()), workload.start, calibrated, &call);
            },
            seconds);
        if (!SameMatrix(matrix, calibrated)) return Fail("two runs of the calibration gave different matrices");
    }
    const std::string sizeText = "files=" + std::to_string(size.files) + " records=" +
                                 std::to_string(size.recordsPerFile) + " points=" + std::to_string(size.pointsPerRecord);
    PrintRefineFigures("refine-multi", sizeText.c_str(), runs, static_cast<int>(code), seconds[0], seconds[1],
                       seconds[2], fit, call);
    return EXIT_SUCCESS;
}

#else

int RunRefineBasic(const std::string&, int) {
    std::printf("job=refine-basic built=0\n");
    return EXIT_SUCCESS;
}

int RunRefineMulti(const std::string&, const gyracal::bench::MultiFileSize&, int) {
    std::printf("job=refine-multi built=0\n");
    return EXIT_SUCCESS;
}

#endif

int PrintUsage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s prepare-basic CACHE | prepare-multi CACHE FILES RECORDS POINTS |\n"
                 "       basic CACHE [RUNS] | multi CACHE FILES RECORDS POINTS |\n"
                 "       multi-profile CACHE FILES RECORDS POINTS [THREADS] |\n"
                 "       refine-basic CACHE [RUNS] | refine-multi CACHE FILES RECORDS POINTS [RUNS]\n",
                 program);
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return PrintUsage(argv[0]);
    const std::string command = argv[1];
    const std::string cache = fs::absolute(argv[2]).string();
    gyracal::bench::MultiFileSize size;
    const bool sized = argc == 6 && ParseSize(argv + 3, size);
    std::string error;

    if (command == "prepare-basic" && argc == 3)
        return gyracal::bench::EnsureBasicWorkload(cache, error) ? EXIT_SUCCESS : Fail(error);
    if (command == "prepare-multi" && sized)
        return gyracal::bench::EnsureMultiFileWorkload(cache, size, error) ? EXIT_SUCCESS : Fail(error);
    if (command == "basic" && (argc == 3 || argc == 4)) {
        const int runs = argc == 4 ? std::atoi(argv[3]) : kDefaultBasicRuns;
        return runs > 0 ? RunBasic(cache, runs) : PrintUsage(argv[0]);
    }
    if (command == "multi" && sized) return RunMulti(cache, size);
    if (command == "multi-profile" && (argc == 6 || argc == 7) && ParseSize(argv + 3, size)) {
        const int threads = argc == 7 ? std::atoi(argv[6]) : 1;
        return threads >= 0 ? RunMultiProfile(cache, size, threads) : PrintUsage(argv[0]);
    }
    if (command == "refine-basic" && (argc == 3 || argc == 4)) {
        const int runs = argc == 4 ? std::atoi(argv[3]) : kDefaultRefineBasicRuns;
        return runs > 0 ? RunRefineBasic(cache, runs) : PrintUsage(argv[0]);
    }
    if (command == "refine-multi" && (argc == 6 || argc == 7) && ParseSize(argv + 3, size)) {
        const int runs = argc == 7 ? std::atoi(argv[6]) : kDefaultRefineMultiRuns;
        return runs > 0 ? RunRefineMulti(cache, size, runs) : PrintUsage(argv[0]);
    }
    return PrintUsage(argv[0]);
}
