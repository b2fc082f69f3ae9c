/*
 * Carries one multi-file calibration from job to result. RunMultiFileCalibration fills a heap-held
 * context from the files, may reject the run on per-file spreads, evaluates the start matrix,
 * refines it in two solver passes and evaluates, grades and reports the outcome. The context is
 * the shared state: intake, evaluations and both passes work on it, and the refined matrix is
 * built from it. The helpers above copy its contents and the solver's figures into MultiFileRun.
 * Stop requests are polled between stages, and a stopped run leaves without a result code.
 */
#include "multifile/multifile_driver.h"

#include <memory>
#include <string>

#include <newmat/newmat.h>

#include "multifile/context_refinement.h"
#include "multifile/data_files.h"
#include "multifile/evaluation.h"
#include "multifile/final_report.h"
#include "multifile/multifile_driver_constants.h"
#include "multifile/multifile_grade.h"
#include "multifile/multifile_warnings.h"
#include "multifile/rotation_conversions.h"
#include "platform/platform.h"

namespace gyracal {

namespace {

using multifile::kMatrixSize;

// The order of the triple is fixed: distance, angle, spread. Anything but three values counts as
// not computed, and the figures then keep their defaults.
Evaluation EvaluationOf(bool computed, const std::vector<double>& triple) {
    Evaluation e;
    e.computed = computed && triple.size() == 3;
    if (e.computed) {
        e.mean_distance_mm = triple[0];
        e.mean_angle_deg = triple[1];
        e.spread_mm = triple[2];
    }
    return e;
}

// Maps by name rather than by cast, so the two enumerations may be reordered independently. A
// value outside the solver's enumeration becomes NotRun.
SolverStop StopOf(lm::Stop stop) {
    switch (stop) {
        case lm::Stop::NotRun: return SolverStop::NotRun;
        case lm::Stop::Parameters: return SolverStop::Parameters;
        case lm::Stop::ChiSquare: return SolverStop::ChiSquare;
        case lm::Stop::Gradient: return SolverStop::Gradient;
        case lm::Stop::IterationLimit: return SolverStop::IterationLimit;
        case lm::Stop::Requested: return SolverStop::Requested;
    }
    return SolverStop::NotRun;
}

SolverSummary SummaryOf(const lm::Summary& s) {
    SolverSummary summary;
    summary.iterations = s.iterations;
    summary.accepted_steps = s.acceptedSteps;
    summary.model_evaluations = s.modelEvaluations;
    summary.initial_chi_square = s.initialChiSquare;
    summary.final_chi_square = s.finalChiSquare;
    summary.final_damping = s.finalDamping;
    summary.initial_guess_near_optimal = s.initialGuessNearOptimal;
    summary.stop = StopOf(s.stop);
    return summary;
}

// The run and the observer are told together, so that they cannot disagree. result_set separates a
// run that received a code from one that ended before any was decided.
void SetResult(MultiFileRun& run, RunObserver& observer, ResultCode code) {
    run.result = code;
    run.result_set = true;
    observer.SetResult(static_cast<int>(code));
}

// What the intake made of each pair it read.
void TakeIntake(const MultiFileCalibration& context, MultiFileRun& run) {
    // Kept samples are numbered across all files in one sequence. `cursor` walks that list once
    // while `sample` holds the number of the current file's first sample, which requires the list
    // to be in ascending order.
    const std::vector<int>& kept = context.keptSamples;
    std::size_t cursor = 0;
    long long sample = 0;
    for (int f = 0; f < context.fileCount; ++f) {
        const FileRecords& records = context.fileRecords[static_cast<std::size_t>(f)];
        const FilePlane& plane = context.filePlanes[static_cast<std::size_t>(f)];
        // Relies on run.files having one entry per job file in the same order as the context's
        // files.
        FileOutcome& file = run.files[static_cast<std::size_t>(f)];
        file.read = true;
        file.records = records.recordCount;
        file.trailing_bytes = records.trailingBytes;
        file.grid_records = records.records.size();
        file.grid_samples = records.points.size();
        file.grid_record_samples.clear();
        for (const GridRecord& grid : records.records) file.grid_record_samples.push_back(grid.pointCount);
        file.plane_points = plane.points.size();
        file.plane_stopped_early = plane.stoppedEarly;
        file.scan_findings = records.findings;
        file.plane_findings = plane.findings;
        // A failed fit leaves the normal the intake started it with, (0, 0, 0).
        file.plane_fitted = plane.normal[0] != 0.0 || plane.normal[1] != 0.0 || plane.normal[2] != 0.0;
        for (int k = 0; k < 3; ++k) {
            file.plane_normal[static_cast<std::size_t>(k)] = plane.normal[k];
            file.plane_centroid[static_cast<std::size_t>(k)] = plane.centroid[k];
        }
        // With files of 100 and 80 samples and kept numbers 5, 99, 100 and 120, the first file
        // ends at 100 and takes 5 and 99; the second ends at 180 and takes 100 and 120.
        const long long end = sample + static_cast<long long>(file.grid_samples);
        while (cursor < kept.size() && kept[cursor] < end) {
            ++file.kept_samples;
            ++cursor;
        }
        sample = end;
        run.samples_total += file.grid_samples;
    }
    run.samples_kept = kept.size();
    run.kept_sample_numbers.assign(kept.begin(), kept.end());
}

Matrix4 MatrixOf(const NEWMAT::Matrix& T) {
    Matrix4 m{};
    for (int r = 1; r <= kMatrixSize; ++r) {
        // The matrix library counts from 1 and the result is stored row by row from 0: in a 4 × 4
        // matrix, row 2, column 3 goes to 4 × 1 + 2 = 6.
        for (int c = 1; c <= kMatrixSize; ++c) m[static_cast<std::size_t>(kMatrixSize * (r - 1) + (c - 1))] = T(r, c);
    }
    return m;
}

// The reverse of EvaluationOf, in the same order; an empty vector tells the report that the
// figures were not computed.
std::vector<double> TripleOf(const Evaluation& e) {
    if (!e.computed) return {};
    return {e.mean_distance_mm, e.mean_angle_deg, e.spread_mm};
}

void WriteReport(const MultiFileJob& job, MultiFileRun& run) {
    // writeFiles is a set of flags, and the report is skipped unless its bit is set. The lines
    // below take the first scan path, so the job must hold at least one file.
    if ((job.writeFiles & kFinalReportFile) == 0) return;
    const ReportPlace place = FinalReportPlace(job.files.front().scan, job.outputFolder);
    const std::string text =
        FormatFinalReport(platform::CurrentDirectory(), TripleOf(run.initial_all), TripleOf(run.initial_kept),
                          run.matrix.data(), TripleOf(run.final_all), TripleOf(run.final_kept));
    // A file is listed only when the writer returns one, so files_written does not name a report
    // that was not produced.
    if (const std::optional<WrittenFile> written = WriteFinalReport(place, text, job.replaceSafely))
        run.files_written.push_back(*written);
}

// Ends a run its caller asked to stop: no result, no report, no refinement.
bool StopWhenRequested(RunObserver& observer, MultiFileRun& run) {
    // Returns true when the caller must leave at once. The warning tells a stop requested by the
    // caller from one caused by a host error, whose text it includes.
    if (!observer.StopRequested()) return false;
    run.stopped = true;
    run.warnings.push_back(observer.hostError().empty()
                               ? std::string("the run was stopped at the caller's request; no result was set and no "
                                             "report written")
                               : "the run was stopped by the host: " + observer.hostError() +
                                     "; no result was set and no report written");
    return true;
}

}  // namespace

void RunMultiFileCalibration(const MultiFileJob& job, RunObserver& observer, MultiFileRun& run) {
    // Clears a reused run object first. One outcome per file follows, in job order, so that files
    // are listed even when reading fails.
    run = MultiFileRun{};
    run.start = job.start;
    for (const FilePair& pair : job.files) {
        FileOutcome file;
        file.files = pair;
        run.files.push_back(file);
    }

    // On the heap and owned here, so that an exception from the matrix library releases it too.
    const auto context = std::make_unique<MultiFileCalibration>();
    context->planeDistance = job.planeDistanceMm;
    context->excludedRecords = job.excludedRecords;
    context->limits = job.limits;
    observer.SetProgress(0.0f);

    NEWMAT::Matrix startMatrix(kMatrixSize, kMatrixSize);
    startMatrix << job.start.data();
    if (!SetParametersFromMatrix(*context, startMatrix)) {
        observer.Write(std::string(multifile::kWrongDimensionMessage) + "\n");
    }

    if (StopWhenRequested(observer, run)) return;
    // A failed read ends the run with warnings but without a grade or a result code.
    if (!ReadDataFiles(*context, std::string(), job.files, observer)) {
        AddMultiFileWarnings(run);
        return;
    }
    // Copied before the stop check, so a run stopped at this point still shows what was read.
    TakeIntake(*context, run);
    if (StopWhenRequested(observer, run)) return;

    // Either option has the spreads computed, but only a tolerance can reject the run. The test is
    // strict: a spread equal to the tolerance passes.
    if (job.toleranceMm || job.fileSpreads) {
        std::vector<double> spreads;
        (void)EvaluateFileSpread(*context, startMatrix, spreads, observer);
        for (std::size_t i = 0; i < spreads.size() && i < run.files.size(); ++i) {
            run.files[i].spread_mm = spreads[i];
            run.files[i].spread_computed = true;
            // Every spread is kept, also after the first one out of tolerance.
            if (job.toleranceMm && spreads[i] > *job.toleranceMm) run.rejected_by_tolerance = true;
        }
        // Ends before any refinement: the run gets a Failed code and a grade, while `refined` and
        // `completed` are not set and no report is written.
        if (run.rejected_by_tolerance) {
            observer.SetProgress(multifile::kProgressDone);
            if (StopWhenRequested(observer, run)) return;
            SetResult(run, observer, ResultCode::Failed);
            run.grade = GradeMultiFileRun(run, job.toleranceMm, job.limits);
            AddMultiFileWarnings(run);
            return;
        }
        if (StopWhenRequested(observer, run)) return;
    }

    std::vector<double> triple;
    // The flag selects the samples: false for all of them, true for those the outlier test kept. A
    // failed evaluation raises an alert and leaves its figures marked as not computed, but the run
    // goes on.
    bool computed = EvaluateTransform(*context, startMatrix, false, triple, observer, &run.initial_all_residuals_mm);
    if (!computed) observer.Alert(multifile::kEvaluationFailedMessage);
    run.initial_all = EvaluationOf(computed, triple);
    triple.clear();
    computed = EvaluateTransform(*context, startMatrix, true, triple, observer);
    if (!computed) observer.Alert(multifile::kEvaluationFailedMessage);
    run.initial_kept = EvaluationOf(computed, triple);

    // Both passes use the default settings. `pass` is shared too, so its figures must be copied
    // out before the second pass overwrites them.
    const lm::Options solver;
    lm::Summary pass;
    observer.SetProgress(multifile::kProgressBeforeFirstPass);
    if (StopWhenRequested(observer, run)) return;
    // Started once the files are read, so that it never has more threads than files.
    WorkPool pool(WorkPool::ThreadsFor(job.threads, context->fileCount));
    (void)RefineParameters(*context, lm::Objective::AngleAndSpread, solver, observer, &pass, &pool);
    // Recorded before the stop check, so that a run stopped during the pass still carries its
    // solver figures.
    run.first_pass = SummaryOf(pass);
    if (StopWhenRequested(observer, run)) return;
    observer.SetProgress(multifile::kProgressBeforeSecondPass);
    // Asked again after the progress report, so that a request arriving during that call prevents
    // the second pass. That pass frees all six parameters, where the first freed the rotation
    // alone.
    if (StopWhenRequested(observer, run)) return;
    (void)RefineParameters(*context, lm::Objective::DistanceAngleAndSpread, solver, observer, &pass, &pool);
    run.second_pass = SummaryOf(pass);
    if (StopWhenRequested(observer, run)) return;
    observer.SetProgress(multifile::kProgressDone);
    if (StopWhenRequested(observer, run)) return;

    // The caller gets the refined matrix whatever its grade.
    const NEWMAT::Matrix finalMatrix = BuildTransform(*context);
    // Set only after the last stop check, so `refined` means that both passes were gone through
    // without a stop.
    run.matrix = MatrixOf(finalMatrix);
    run.refined = true;

    // Emptied before each use so that no figures of the preceding evaluation remain. Both final
    // evaluations also store their residuals.
    triple.clear();
    computed = EvaluateTransform(*context, finalMatrix, false, triple, observer, &run.final_all_residuals_mm);
    run.final_all = EvaluationOf(computed, triple);
    triple.clear();
    computed = EvaluateTransform(*context, finalMatrix, true, triple, observer, &run.final_residuals_mm);
    run.final_kept = EvaluationOf(computed, triple);

    // Not-a-number figures compare false and so grade as a failure.
    run.grade = GradeMultiFileRun(run, job.toleranceMm, job.limits);
    // The grade must be known first, because it decides the code. A refused grade still leaves the
    // refined matrix in `run`.
    SetResult(run, observer, AcceptsRefinedMatrix(run.grade) ? ResultCode::NewMatrixOk : ResultCode::Failed);

    // The report does not depend on the grade, so a failed run that reached this point is reported
    // too.
    WriteReport(job, run);
    // Set before the warnings are gathered, since they are drawn from the state of `run`.
    run.completed = true;
    AddMultiFileWarnings(run);
    // Called last, on completed runs only. The context is released when this function returns, so
    // the callback must not keep a reference to it.
    if (job.afterEvaluation) job.afterEvaluation(*context);
}

}  // namespace gyracal
