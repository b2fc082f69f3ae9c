#include "commands/multi_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "commands/library_call.h"
#include "gyracal/gyracal.h"
#include "gyracal/readers.h"
#include "presentation/check_report.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/progress_bar.h"
#include "presentation/result_codes.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileNameCapacity = sizeof(data_file_description::scanFileName);

bool Describe(const FilePair& pair, data_file_description* description, std::string* error) {
    std::memset(description, 0, sizeof *description);
    for (const std::string* name : {&pair.scan, &pair.plane}) {
        if (name->size() >= kFileNameCapacity) {
            *error = fmt::format("{}: the path is longer than the {} characters a file record holds", *name,
                                 kFileNameCapacity - 1);
            return false;
        }
    }
    std::memcpy(description->scanFileName, pair.scan.c_str(), pair.scan.size() + 1);
    std::memcpy(description->planeFileName, pair.plane.c_str(), pair.plane.size() + 1);
    return true;
}

// What `gyracal check` would say about one pair's files, read ahead of the run, and the samples the
// scan file puts on the sample grid. A stopgap until the run reports its own reading: it reads
// every scan file a second time.
std::vector<std::string> PairProblems(const FilePair& files, long long* gridSamples) {
    const ScanFile scan = ReadScanFile(files.scan);
    *gridSamples = static_cast<long long>(scan.grid_samples);
    std::vector<std::string> problems = ScanFileProblems(scan);
    const std::vector<std::string> plane = PlaneFileProblems(ReadPlaneFile(files.plane));
    problems.insert(problems.end(), plane.begin(), plane.end());
    return problems;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void AddWarnings(MultiRunOutcome* run) {
    // A file whose spread is far above the others': its plane or poses disagree with the rest.
    for (std::size_t i = 0; i < run->files.size() && run->files.size() >= 3; ++i) {
        std::vector<double> others;
        for (std::size_t j = 0; j < run->files.size(); ++j)
            if (j != i && run->files[j].spreadMm >= 0.0) others.push_back(run->files[j].spreadMm);
        if (others.empty()) continue;
        const double typical = Median(others);
        const double spread = run->files[i].spreadMm;
        if (spread > kSpreadOutlierFloorMm && spread > kSpreadOutlierFactor * typical)
            run->warnings.push_back(fmt::format("file {} ({}) has a spread of {:.4g} mm, more than {} times the "
                                                "others' median {:.4g} mm: check its plane file and poses",
                                                i + 1, fs::path(run->files[i].files.scan).filename().string(), spread,
                                                kSpreadOutlierFactor, typical));
    }
    for (std::size_t i = 0; i < run->files.size(); ++i) {
        const FileFigures& f = run->files[i];
        const std::string name = fs::path(f.files.scan).filename().string();
        if (f.gridSamples < kMinimumAngleResidualSamples) {
            run->warnings.push_back(fmt::format("file {} ({}) gives no angle residual: {} samples on the grid, {} or "
                                                "fewer are used",
                                                i + 1, name, f.gridSamples, kMinimumAngleResidualSamples - 1));
        } else if (f.gridSamples * (1.0 - kOutlierFraction) < kMinimumAngleResidualSamples) {
            run->warnings.push_back(fmt::format("file {} ({}) may give no angle residual: {} samples on the grid, "
                                                "and the outlier rejection may leave {} or fewer",
                                                i + 1, name, f.gridSamples, kMinimumAngleResidualSamples - 1));
        }
        if (f.spreadMm < 0.0)
            run->warnings.push_back(fmt::format("file {} ({}) kept fewer than {} samples: it has no spread", i + 1, name,
                                                kMinimumSpreadSamples));
    }
}

}  // namespace

bool MultiRunOutcome::DistancePassed() const {
    return report && report->refinedKept.meanDistanceMm < kMeanDistanceLimitMm;
}

bool MultiRunOutcome::AnglePassed() const { return report && report->refinedKept.meanAngleDeg < kMeanAngleLimitDeg; }

bool ReadPairList(const std::string& path, std::vector<FilePair>* pairs, std::string* error) {
    if (!ReadableFile(path, error)) {
        *error = "pair list " + *error;
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        *error = fmt::format("pair list {}: cannot be read", path);
        return false;
    }
    const fs::path base = fs::path(AbsolutePath(path)).parent_path();
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string scan, plane, extra;
        if (!(words >> scan)) continue;
        if (!(words >> plane) || (words >> extra)) {
            *error = fmt::format("pair list {}, line {}: expected two file names, a scan file and a plane file", path,
                                 lineNumber);
            return false;
        }
        auto resolve = [&](const std::string& name) {
            return fs::path(name).is_absolute() ? name : (base / name).lexically_normal().string();
        };
        pairs->push_back({resolve(scan), resolve(plane)});
    }
    if (pairs->empty()) {
        *error = fmt::format("pair list {}: no file pairs", path);
        return false;
    }
    return true;
}

MultiRunOutcome RunMulti(const MultiRunRequest& request) {
    MultiRunOutcome run;
    run.exitStatus = kExitInputError;
    run.outputFolder = AbsolutePath(request.outputFolder.empty() ? "." : request.outputFolder);
    run.start = request.start.value_or(IdentityMatrix4());
    run.toleranceMm = request.toleranceMm;
    if (request.pairs.empty()) {
        run.setupError = "no file pairs given";
        return run;
    }
    std::vector<data_file_description> descriptions(request.pairs.size());
    for (std::size_t i = 0; i < request.pairs.size(); ++i) {
        FileFigures figures;
        figures.files = {AbsolutePath(request.pairs[i].scan), AbsolutePath(request.pairs[i].plane)};
        std::string error;
        if (!ReadableFile(figures.files.scan, &error)) {
            run.setupError = "scan file " + error;
            return run;
        }
        if (!ReadableFile(figures.files.plane, &error)) {
            run.setupError = "plane file " + error;
            return run;
        }
        if (!Describe(figures.files, &descriptions[i], &run.setupError)) return run;
        // A cut-off scan file or a typo in a plane file shortens the run without an error from the library.
        const std::vector<std::string> problems = PairProblems(figures.files, &figures.gridSamples);
        if (!problems.empty())
            run.warnings.push_back(fmt::format("file {} ({}): {} problem(s) in its scan or plane file, the first: {}; "
                                               "`gyracal check --scan {} --plane {}` lists them",
                                               i + 1, fs::path(figures.files.scan).filename().string(),
                                               problems.size(), problems.front(), request.pairs[i].scan,
                                               request.pairs[i].plane));
        run.files.push_back(figures);
    }

    // Only once the inputs are known to be there, so a mistyped name leaves no empty folder behind.
    if (!EnsureDirectory(run.outputFolder, &run.setupError)) return run;
    run.reportPath = (fs::path(run.files[0].files.scan).parent_path() / kFinalReportName).string();
    const FileSnapshot reportBefore = TakeSnapshot(run.reportPath);
    run.logPath = (fs::path(run.outputFolder) / kLogName).string();

    // Without a tolerance every spread passes, and the library still hands the spreads back.
    std::vector<double> tolerances(descriptions.size(), 0.0);
    tolerances[0] = request.toleranceMm.value_or(std::numeric_limits<double>::infinity());
    Matrix4 matrix = run.start;
    const auto call = [&] {
        ProgressReporter progress([] { return fnGyraCalibProgress(); }, request.progress);
        run.returned = fnGyraCalibrationPro(descriptions.data(), static_cast<int>(descriptions.size()), 0,
                                            matrix.data(), tolerances.data());
        run.finalProgress = fnGyraCalibProgress();
        progress.Finish(run.finalProgress);
    };
    if (!CallInFolder(run.outputFolder, run.logPath, request.verbose, &run.setupError, &run.warnings, call)) return run;
    run.resultCode = static_cast<int>(fnGyraCalibResult());
    run.exitStatus = ExitStatusForResult(run.resultCode);
    if (!run.returned && run.resultCode == TROVA_CALIB_NONE) run.exitStatus = kExitNoResult;
    run.filesWritten.push_back(run.logPath);
    for (std::size_t i = 0; i < run.files.size(); ++i) run.files[i].spreadMm = tolerances[i];
    if (!run.returned && run.resultCode == TROVA_CALIB_FAILED && run.toleranceMm) {
        for (const auto& f : run.files) run.rejectedByTolerance = run.rejectedByTolerance || f.spreadMm > *run.toleranceMm;
    }

    if (run.returned) {
        run.refined = matrix;
        if (WrittenSince(run.reportPath, reportBefore)) {
            run.filesWritten.push_back(run.reportPath);
            run.report = ReadFinalReport(run.reportPath, &run.reportError);
        } else {
            run.reportError = run.reportPath + " was not written (is its folder writable?)";
        }
    }
    AddWarnings(&run);
    return run;
}

}  // namespace gyracal::cli
