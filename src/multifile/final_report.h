#ifndef GYRACAL_MULTIFILE_FINAL_REPORT_H
#define GYRACAL_MULTIFILE_FINAL_REPORT_H

#include <optional>
#include <string>
#include <vector>

#include "gyracal/run_common.h"

namespace gyracal {

// Each triple is (mean distance residual mm, mean angle residual degrees, distance spread mm), as
// the evaluations produce it; a triple shorter than three prints the missing figures as not a
// number. `matrix` is the refined transformation, 16 doubles row-major.

// The folder the report goes to when the run names none: the directory of the first scan file's
// name (up to and including its last separator), or, when the name has no directory, the default
// report folder in the folder that stands for none (platform::FolderOfBareName: the working
// directory, or the current drive's root on Windows). `isDefault` tells which.
std::string FinalReportFolder(const std::string& firstScanName, bool& isDefault);

// Where a run's report goes and whether its folder is created when missing.
struct ReportPlace {
    enum class Create { No, Folder, WithParents };
    std::string folder;
    Create create = Create::No;
};

// The run's output folder (created, parents too, when missing) when it names one; else
// FinalReportFolder, of which only the default folder is created, and only where the platform
// says so: a scan file's folder that is missing means no report, as it always has.
ReportPlace FinalReportPlace(const std::string& firstScanName, const std::string& outputFolder);

// The report text, given the working directory it names.
std::string FormatFinalReport(const std::string& workingDirectory, const std::vector<double>& initialRaw,
                              const std::vector<double>& initialKept, const double* matrix,
                              const std::vector<double>& finalRaw, const std::vector<double>& finalKept);

// Writes `text` as "TrovaInfiledCalibration_Report_Final.txt" into the place, replacing an earlier
// report: in place, or with `safely` under a temporary name renamed over it once complete. A report
// that cannot be opened is skipped without a message and gives nothing; one that was opened but not
// written in full is marked incomplete (written safely, the earlier report then stays).
std::optional<WrittenFile> WriteFinalReport(const ReportPlace& place, const std::string& text, bool safely = false);

}  // namespace gyracal

#endif
