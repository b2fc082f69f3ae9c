/*
 * Derives readable warnings from the figures a run has collected and appends them to its list,
 * without changing a result. First comes the pair at which reading ended, then the findings of
 * each file that was read, and last the comparison of spreads across files. Everything is taken
 * from the run record, so the driver calls this once per run, after it has filled in what it
 * knows.
 */
#include "multifile/multifile_warnings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "multifile/fitting_constants.h"
#include "multifile/multifile_constants.h"
#include "multifile/multifile_warning_constants.h"

namespace gyracal {

namespace {

// The format is argument 2 and its values start at argument 3, which lets a compiler that supports
// the attribute check them against each other.
GYRACAL_PRINTF_FORMAT(2, 3)
void Warn(MultiFileRun& run, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    run.warnings.push_back(FormatTextV(format, arguments));
    va_end(arguments);
}

// Returns a temporary string; callers that take c_str() from it directly use it within the same
// call, where it is still alive.
std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Sorts its own copy, so the caller's order is kept. Needs at least one value. For 0.04, 0.01,
// 0.03 and 0.02 the middle two are 0.02 and 0.03, giving 0.025.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Samples of the file the residual model uses: its kept ones, or all of them when the outlier
// test kept none (too few residuals), since the model then takes every sample.
std::size_t UsedSamples(const MultiFileRun& run, const FileOutcome& file) {
    return run.samples_kept == 0 ? file.grid_samples : file.kept_samples;
}

void WarnAboutUnreadPair(MultiFileRun& run) {
    // Reading ends at the first pair that cannot be opened, so the count of read files at the
    // front is also the index of that pair. With five pairs and the third failing, read is 2,
    // after is 2 and the message names file 3.
    std::size_t read = 0;
    while (read < run.files.size() && run.files[read].read) ++read;
    if (read == run.files.size()) return;
    const std::size_t after = run.files.size() - read - 1;
    const std::string scan = NameOf(run.files[read].files.scan);
    if (read == 0) {
        Warn(run, "file 1 (%s): its scan or plane file cannot be opened, so no file is read", scan.c_str());
        return;
    }
    Warn(run, "file %zu (%s): its scan or plane file cannot be opened; the run uses the %zu pair(s) before it%s",
         read + 1, scan.c_str(), read, after > 0 ? " and not the ones after it" : "");
}

void WarnAboutSpreadOutliers(MultiFileRun& run) {
    const std::vector<FileOutcome>& files = run.files;
    std::size_t withSpread = 0;
    // Counts files given as having no spread too; these are left out of the median below.
    for (const FileOutcome& f : files) withSpread += f.spread_computed ? 1 : 0;
    if (withSpread < multifile::kSpreadOutlierLeastFiles) return;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].spread_computed) continue;
        // Compared with the others only, so that a large spread cannot raise its own yardstick.
        // The test for zero or more drops the -1 of a missing spread, which would pull the median
        // down, and also values that are not a number, which would break the sort.
        std::vector<double> others;
        for (std::size_t j = 0; j < files.size(); ++j)
            if (j != i && files[j].spread_computed && files[j].spread_mm >= 0.0) others.push_back(files[j].spread_mm);
        // Happens when none of the other files has a usable spread; the median needs at least one.
        if (others.empty()) continue;
        const double typical = Median(others);
        const double spread = files[i].spread_mm;
        // Both conditions must hold. Spreads of 0.004, 0.005 and 0.02 mm warn about the third: the
        // others' median is 0.0045, three times that is 0.0135. For 0.001, 0.001 and 0.004 the
        // factor is exceeded, but 0.004 stays under the floor.
        if (spread > multifile::kSpreadOutlierFloorMm && spread > multifile::kSpreadOutlierFactor * typical)
            Warn(run,
                 "file %zu (%s) has a spread of %.4g mm under the start, more than %g times the others' median "
                 "%.4g mm: check its plane file and poses",
                 i + 1, NameOf(files[i].files.scan).c_str(), spread, multifile::kSpreadOutlierFactor, typical);
    }
}

// Gives the first match as a pointer into the caller's list, valid while that list is unchanged,
// or null when there is none. Adding warnings does not touch the list.
const ReadFinding* FindingOfKind(const std::vector<ReadFinding>& findings, const char* kind) {
    for (const ReadFinding& finding : findings)
        if (finding.kind == kind) return &finding;
    return nullptr;
}

void WarnAboutPlaneStop(MultiFileRun& run, std::size_t i) {
    const FileOutcome& f = run.files[i];
    const std::string plane = NameOf(f.files.plane);
    const ReadFinding* stop = FindingOfKind(f.plane_findings, "stop");
    // Without a finding there is no position to report, so the early-stop flag alone gives the
    // shorter message.
    if (stop == nullptr) {
        if (f.plane_stopped_early)
            Warn(run, "file %zu (%s): reading stopped after %zu point(s) where the text stops being numbers; the "
                      "rest of the file is not used",
                 i + 1, plane.c_str(), f.plane_points);
        return;
    }
    // The reader also counts an extraction that ran into the very end (a lone "1e") as a stop.
    Warn(run, "file %zu (%s): reading stopped after %zu point(s) at line %lld, column %lld: %s; the rest of the "
              "file is not used",
         i + 1, plane.c_str(), f.plane_points, stop->line, stop->column, stop->text.c_str());
}

// The readers' problems that no figure of the run already tells.
void WarnAboutFindings(MultiFileRun& run, std::size_t i) {
    const FileOutcome& f = run.files[i];
    for (const ReadFinding& finding : f.scan_findings) {
        // The trailing bytes are left out here because WarnAboutFile reports them from the byte
        // count.
        if (!finding.problem || finding.kind == "trailing") continue;
        Warn(run, "file %zu (%s): %s", i + 1, NameOf(f.files.scan).c_str(), finding.text.c_str());
    }
    for (const ReadFinding& finding : f.plane_findings) {
        // Without a fitted plane the warning about its normal says it.
        if (!finding.problem || finding.kind == "stop" || !f.plane_fitted) continue;
        Warn(run, "file %zu (%s): %s", i + 1, NameOf(f.files.plane).c_str(), finding.text.c_str());
    }
}

void WarnAboutFile(MultiFileRun& run, std::size_t i) {
    const FileOutcome& f = run.files[i];
    const std::string scan = NameOf(f.files.scan);
    if (f.trailing_bytes > 0)
        Warn(run, "file %zu (%s): %zu bytes after its last whole record (a cut-off file?) are ignored", i + 1,
             scan.c_str(), f.trailing_bytes);
    WarnAboutPlaneStop(run, i);
    WarnAboutFindings(run, i);
    if (!f.plane_fitted)
        Warn(run, "file %zu (%s): its %zu point(s) give no plane (every fit is singular); its samples are measured "
                  "against a normal of (0, 0, 0)",
             i + 1, NameOf(f.files.plane).c_str(), f.plane_points);
    // The comparison includes equality: a file with exactly kMinAngleFitPoints used samples gives
    // no angle residual either.
    const std::size_t used = UsedSamples(run, f);
    if (used <= static_cast<std::size_t>(kMinAngleFitPoints))
        Warn(run, "file %zu (%s) gives no angle residual: %zu of its %zu samples on the grid are used, more than %d "
                  "are needed",
             i + 1, scan.c_str(), used, f.grid_samples, kMinAngleFitPoints);
    // A computed spread below zero is the mark for too few kept samples, not a measurement.
    if (f.spread_computed && f.spread_mm < 0.0)
        Warn(run, "file %zu (%s) kept fewer than %zu samples: it has no spread", i + 1, scan.c_str(),
             kMinSpreadSamples);
}

}  // namespace

// Files that were not read are passed over, since their counts were not filled and would give
// misleading warnings.
void AddMultiFileWarnings(MultiFileRun& run) {
    WarnAboutUnreadPair(run);
    for (std::size_t i = 0; i < run.files.size(); ++i)
        if (run.files[i].read) WarnAboutFile(run, i);
    WarnAboutSpreadOutliers(run);
}

}  // namespace gyracal
