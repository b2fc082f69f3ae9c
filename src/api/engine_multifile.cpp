// The multi-file calibration as an engine run: options in, a MultiFileRun out, nothing thrown and
// no process-wide run status touched.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include <newmat/newmat.h>

#include "api/recommendation.h"
#include "api/refinement_value.h"
#include "core/finite_matrix.h"
#include "core/rigid_transform.h"
#include "core/engine_lock.h"
#include "core/run_observer.h"
#include "gyracal/multifile.h"
#include "multifile/multifile_driver.h"
#include "multifile/multifile_driver_constants.h"
#include "multifile/multifile_warnings.h"
#include "gyracal/readers.h"

namespace gyracal {

namespace {

// Turns a set of options into one finished MultiFileRun. RunMultiFile hands its run by reference
// to Run, which checks the options, waits for the engine lock, copies the options into a
// MultiFileJob, lets the driver fill the run and last derives the recommendation from it. Problems
// come back as values in that run: an error text for unusable options or start file, the stopped
// flag for a run ended in the queue, a Failed result with a warning for an exception in the
// driver. The validity checks share one helper that stores the reason, if wanted, and returns
// false.
bool Refuse(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
}

// The library's exception text spans several lines with a trace of where it was raised: one line.
std::string OneLine(const char* text) {
    // Whitespace is held back as a pending blank and written only before the next visible
    // character, so "  a\n\t b \n" becomes "a b" with nothing at either end. A null or all-blank
    // text gives "no message".
    std::string line;
    bool blank = false;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        // The cast is needed because isspace is undefined for a negative char, which a byte above
        // 127 can be.
        if (std::isspace(static_cast<unsigned char>(*c)) != 0) {
            blank = !line.empty();
            continue;
        }
        if (blank) line += ' ';
        blank = false;
        line += *c;
    }
    return line.empty() ? "no message" : line;
}

// The run stopped on an exception: Failed, as the exported function reports it, with what was
// known up to there and a warning saying why.
void Fail(MultiFileRun& run, RunObserver& observer, const std::string& why) {
    // Tested before the flag is cleared on the next line; afterwards a run that had completed
    // would get these warnings added here too.
    if (!run.completed) AddMultiFileWarnings(run);
    run.completed = false;
    run.result = ResultCode::Failed;
    // BriefReport reads this flag: left false, the run would be described as one where no file
    // pair could be read.
    run.result_set = true;
    observer.SetResult(static_cast<int>(ResultCode::Failed));
    run.warnings.push_back("the run stopped: " + why);
}

// The start of the job: the options' matrix, or the start file's. False with run.error set when
// the file cannot be used; `warning` is set when it was read only in part.
bool TakeStart(const MultiFileOptions& options, Matrix4& start, MultiFileRun& run, std::string& warning) {
    if (options.start_file.empty()) {
        // No check here: IsValid has already tested this matrix, which it does only when no start
        // file is named. A matrix from a file is tested below instead.
        start = options.start;
        return true;
    }
    // A named matrix file is read as every client reads one: 16 finite numbers, every digit kept.
    (void)warning;
    std::string why;
    if (!ReadNamedMatrixFile(options.start_file, &start, &why)) {
        run.error = "start file " + why;
        return false;
    }
    const std::string notRigid = RigidTransformProblem(start);
    if (!notRigid.empty()) {
        run.error = "start file " + options.start_file + " is no rigid transform: " + notRigid;
        return false;
    }
    return true;
}

void Run(const MultiFileOptions& options, MultiFileRun& run) {
    std::string why;
    if (!options.IsValid(&why)) {
        run.error = why;
        return;
    }
    // Queued behind another run, this one can still be stopped.
    RunObserver waiting;
    // This observer serves the wait alone, so it carries the stop request but neither messages nor
    // progress.
    waiting.stopRequested = options.stop_requested;
    // The lock lives until Run returns, so it covers the driver and the recommendation as well.
    const auto lock = LockEngineUnlessStopped(waiting);
    if (!lock.owns_lock()) {
        run.stopped = true;
        run.warnings.push_back(
            waiting.hostError().empty()
                ? std::string("the run was stopped at the caller's request while it waited for another run to end")
                : "the run was stopped by the host while it waited for another run to end: " + waiting.hostError());
        // Needs run.stopped set first: RecommendMultiFile looks at it before anything else and
        // answers that the run was stopped.
        run.recommendation = RecommendMultiFile(run);
        return;
    }
    MultiFileJob job;
    std::string startWarning;
    // The start file is opened only once the lock is held, so its content counts as of this run's
    // turn, not as of the call.
    if (!TakeStart(options, job.start, run, startWarning)) return;
    job.files = options.files;
    job.toleranceMm = options.tolerance_mm;
    // A tolerance is held against the per-file spreads, so giving one turns them on even when they
    // were not asked for.
    job.fileSpreads = options.file_spreads || options.tolerance_mm.has_value();
    job.outputFolder = options.output_folder;
    job.writeFiles = options.write_files;
    job.replaceSafely = options.replace_files_safely;
    job.threads = options.threads;
    job.planeDistanceMm = options.smr_radius;
    job.excludedRecords = options.excluded_records;
    job.limits = options.limits;
    if (options.refine) {
        // The run belongs to the caller and outlives the job, so capturing it by reference holds.
        // Without run.refined there is no matrix to start from, and run.refinement stays empty for
        // the check after the driver call.
        job.afterEvaluation = [&run](const MultiFileCalibration& context) {
            if (run.refined) run.refinement = RefineMultiFileRunValue(context, run.matrix);
        };
    }

    RunObserver observer(options.messages);
    if (options.progress) {
        // The driver reports a fraction and the caller gets percent: 0.25 arrives as 25.0.
        observer.onProgress = [&options](float fraction) { options.progress(static_cast<double>(fraction) * 100.0); };
    }
    observer.stopRequested = options.stop_requested;
    try {
        RunMultiFileCalibration(job, observer, run);
    } catch (const RBD_COMMON::BaseException&) {
        Fail(run, observer, "the matrix library raised an exception: " + OneLine(RBD_COMMON::BaseException::what()));
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one to be reached.
        Fail(run, observer, "out of memory");
    } catch (const std::exception& error) {
        Fail(run, observer, std::string("an exception was raised: ") + error.what());
    } catch (...) {
        Fail(run, observer, "an exception was raised");
    }
    if (!startWarning.empty()) run.warnings.insert(run.warnings.begin(), startWarning);
    // An empty refinement would make the recommendation say that none was asked for. This fills in
    // a status and a reason instead, and so must come before RecommendMultiFile. A stopped run is
    // left out because its recommendation never looks at the refinement.
    if (options.refine && !run.refinement && !run.stopped) {
        Refinement none;
        none.status = RefinementStatus::NotEnoughData;
        none.message = "the multi-file run gave no matrix to refine";
        run.refinement = none;
    }
    // Also reached after a caught exception, so a failed run still gets its recommendation from
    // whatever matrix it had produced.
    run.recommendation = RecommendMultiFile(run);
}

}  // namespace

// Stops at the first problem, so `why` names one reason only; it may be null. Pairs are counted
// from 1 in the texts.
bool MultiFileOptions::IsValid(std::string* why) const {
    if (files.empty()) return Refuse(why, "no file pairs given");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string pair = "file pair " + std::to_string(i + 1);
        for (const std::string* name : {&files[i].scan, &files[i].plane}) {
            const char* role = name == &files[i].scan ? "scan" : "plane";
            if (name->empty()) return Refuse(why, pair + " has an empty " + role + " file name");
            // A std::string can hold a NUL, but a C string ends there, so a name passed on that
            // way would point to another file.
            if (name->find('\0') != std::string::npos)
                return Refuse(why, pair + ": the " + role + " file name holds a NUL character");
        }
    }
    if (threads < 0) return Refuse(why, "threads must be 0 (the hardware's) or more");
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"start_file", &start_file},
                                      {"output_folder", &output_folder}})
        if (value->find('\0') != std::string::npos) return Refuse(why, std::string(name) + " holds a NUL character");
    // The options' matrix matters only without a start file; with one, TakeStart never reads it,
    // so it may hold anything.
    if (start_file.empty() && !FiniteMatrix(start)) return Refuse(why, "the start matrix holds a value that is not finite");
    if (start_file.empty()) {
        const std::string notRigid = RigidTransformProblem(start);
        if (!notRigid.empty()) return Refuse(why, "the start matrix is no rigid transform: " + notRigid);
    }
    // Zero is allowed here, unlike for the limits and smr_radius; an absent tolerance skips the
    // test.
    if (tolerance_mm && !(std::isfinite(*tolerance_mm) && *tolerance_mm >= 0.0))
        return Refuse(why, "the tolerance must be a finite number of at least 0 mm");
    if (!(std::isfinite(smr_radius) && smr_radius > 0.0)) return Refuse(why, "smr_radius must be a positive number");
    // The limits write their own reason into `why`, so it is passed through as it is.
    if (!limits.IsValid(why)) return false;
    // The index counts from 0 while the text counts from 1: with 3 pairs, index 2 is the last
    // valid one and index 3 is refused as "file pair 4 of 3".
    for (const RecordExclusion& excluded : excluded_records)
        if (excluded.file >= files.size())
            return Refuse(why, "an excluded record names file pair " + std::to_string(excluded.file + 1) + " of " +
                                   std::to_string(files.size()));
    return true;
}

bool MultiFileLimits::IsValid(std::string* why) const {
    // NaN already fails the comparison; isfinite is what keeps out infinity, which would accept
    // any distance.
    if (!(std::isfinite(mean_distance_mm) && mean_distance_mm > 0.0))
        return Refuse(why, "the mean distance limit must be a positive number");
    if (!(std::isfinite(mean_angle_deg) && mean_angle_deg > 0.0))
        return Refuse(why, "the mean angle limit must be a positive number");
    return true;
}

// The comparison is exact, so a limit that differs from the constant only by rounding counts as
// changed.
bool MultiFileLimits::IsDefault() const {
    // The defaults are the method's constants: the exported function grades by those.
    return mean_distance_mm == multifile::kAcceptedMeanDistanceMm && mean_angle_deg == multifile::kAcceptedMeanAngleDegrees;
}

MultiFileRun RunMultiFile(const MultiFileOptions& options) {
    // Declared outside the try so that whatever was filled in before an exception is still
    // returned; an error text already set is kept.
    MultiFileRun run;
    try {
        Run(options, run);
    } catch (...) {
        // Only the set-up can get here (the run itself is guarded): nothing was started.
        if (run.error.empty()) run.error = "the run could not be set up (out of memory?)";
    }
    return run;
}

}  // namespace gyracal
