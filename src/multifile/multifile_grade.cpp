/*
 * Turns the figures of a run into a list of checks and derives the verdict from that list. The two
 * limit checks on the kept samples go in first, even for a run that stopped early, because
 * AcceptsRefinedMatrix finds them by position. The per-file spread checks follow and inform the
 * reader only; they carry no weight in the verdict.
 */
#include "multifile/multifile_grade.h"

#include <cmath>
#include <cstdio>
#include <string>


namespace gyracal {

namespace {

constexpr const char* kDistanceCheck = "mean distance of the kept samples within limit";
constexpr const char* kAngleCheck = "mean angle of the kept samples within limit";
constexpr std::size_t kLimitChecks = 2;

// The format must hold two conversions for doubles; text beyond 159 characters is cut off.
std::string Format(const char* format, double figure, double limit) {
    char text[160];
    std::snprintf(text, sizeof text, format, figure, limit);
    return text;
}

GradeCheck LimitCheck(const char* id, const char* name, const char* unit, bool computed, double figure, double limit,
                      bool reached) {
    GradeCheck check;
    check.id = id;
    check.unit = unit;
    check.name = name;
    check.figure = figure;
    check.limit = limit;
    check.tested = reached;
    if (!reached) {
        check.reason = "not tested: the run stopped before it refined the matrix";
        return check;
    }
    // A figure equal to its limit fails: 0.1 against 0.1 reads "0.1 mm not below 0.1 mm". The unit
    // becomes part of the format string, so it must not contain a percent sign.
    check.passed = computed && figure < limit;
    const std::string format = std::string("%.6g ") + unit + (check.passed ? " < " : " not below ") + "%g " + unit;
    check.reason = !computed ? "not evaluated" : Format(format.c_str(), figure, limit);
    return check;
}

}  // namespace

std::vector<GradeCheck> GradeMultiFileRun(const MultiFileRun& run, const std::optional<double>& toleranceMm,
                                          const MultiFileLimits& limits) {
    std::vector<GradeCheck> checks;
    const bool reached = !run.rejected_by_tolerance;
    const Evaluation& kept = run.final_kept;
    checks.push_back(LimitCheck("mean_distance", kDistanceCheck, "mm", kept.computed, kept.mean_distance_mm,
                                limits.mean_distance_mm, reached));
    checks.push_back(LimitCheck("mean_angle", kAngleCheck, "deg", kept.computed, kept.mean_angle_deg,
                                limits.mean_angle_deg, reached));
    if (!toleranceMm) return checks;
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        const FileOutcome& file = run.files[i];
        // Skipped files leave no entry, so a check is matched to its file by the zero-based index
        // stored in it, while its name counts from one.
        if (!file.spread_computed) continue;
        GradeCheck check;
        check.id = "file_spread";
        check.unit = "mm";
        check.file = static_cast<int>(i);
        check.name = "file " + std::to_string(i + 1) + ": spread under the start within tolerance";
        check.figure = file.spread_mm;
        check.limit = *toleranceMm;
        // The run rejects a spread strictly above the tolerance only; not a number passes, as there.
        check.passed = !(file.spread_mm > *toleranceMm);
        // A negative spread stands for no spread and passes any tolerance from zero up: -1 against
        // 0.02 is not above it.
        check.reason = file.spread_mm < 0.0
                           ? Format("no spread (fewer than 5 kept samples, given as %g mm), limit %g mm", file.spread_mm,
                                    *toleranceMm)
                           : Format(check.passed ? "%.6g mm, at most %g mm" : "%.6g mm above %g mm", file.spread_mm,
                                    *toleranceMm);
        checks.push_back(check);
    }
    return checks;
}

bool AcceptsRefinedMatrix(const std::vector<GradeCheck>& checks) {
    // A list too short to hold both limit checks is refused before it is indexed.
    if (checks.size() < kLimitChecks) return false;
    for (std::size_t i = 0; i < kLimitChecks; ++i)
        if (!checks[i].tested || !checks[i].passed) return false;
    return true;
}

}  // namespace gyracal
