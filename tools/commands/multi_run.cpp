#include "commands/multi_run.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "commands/interrupt.h"
#include "commands/run_log.h"
#include "presentation/cli_constants.h"
#include "presentation/recommendation_output.h"
#include "presentation/file_paths.h"
#include "presentation/input_hints.h"
#include "presentation/progress_bar.h"
#include "presentation/result_codes.h"
#include "presentation/run_folder.h"

namespace gyracal::cli {

namespace fs = std::filesystem;

namespace {

// The grade's first two checks are the kept samples' mean distance and mean angle; the tolerance
// checks follow, one for each file whose spread was computed.
constexpr std::size_t kDistanceCheck = 0;
constexpr std::size_t kAngleCheck = 1;
constexpr std::size_t kFirstToleranceCheck = 2;

bool HasProblem(const std::vector<ReadFinding>& findings) {
    for (const ReadFinding& finding : findings)
        if (finding.problem) return true;
    return false;
}

// Where to look next for a file the run's reading found problems in; the run's warnings name them.
void AddHints(const std::vector<FilePair>& pairs, MultiRunOutcome* outcome) {
    for (std::size_t i = 0; i < outcome->run.files.size() && i < pairs.size(); ++i) {
        const FileOutcome& f = outcome->run.files[i];
        if (!HasProblem(f.scan_findings) && !HasProblem(f.plane_findings)) continue;
        outcome->warnings.push_back(fmt::format("file {} ({}): `gyracal check --scan {} --plane {}` lists what is "
                                                "wrong with its files",
                                                i + 1, fs::path(f.files.scan).filename().string(),
                                                pairs[i].scan, pairs[i].plane));
    }
    // Mistakes the readers' findings do not name: files of a pair swapped or of the wrong kind, a
    // decimal comma where a plane file's reading stopped.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (const std::string& hint : PairHints(pairs[i].scan, pairs[i].plane))
            outcome->warnings.push_back(fmt::format("file {}: {}", i + 1, hint));
        if (i >= outcome->run.files.size()) continue;
        for (const ReadFinding& finding : outcome->run.files[i].plane_findings)
            if (finding.kind == "stop")
                if (const auto hint = DecimalCommaHint(pairs[i].plane, finding.line, finding.column))
                    outcome->warnings.push_back(fmt::format("file {}: {}", i + 1, *hint));
    }
    for (const WrittenFile& file : outcome->run.files_written)
        if (!file.complete) outcome->warnings.push_back(file.path + " was not written in full");
}

}  // namespace

std::optional<Matrix4> MultiRunOutcome::Refined() const {
    if (!run.completed) return std::nullopt;
    return run.matrix;
}

const GradeCheck* MultiRunOutcome::DistanceCheck() const {
    return run.grade.size() > kDistanceCheck ? &run.grade[kDistanceCheck] : nullptr;
}

const GradeCheck* MultiRunOutcome::AngleCheck() const {
    return run.grade.size() > kAngleCheck ? &run.grade[kAngleCheck] : nullptr;
}

std::vector<const GradeCheck*> MultiRunOutcome::ToleranceChecks() const {
    std::vector<const GradeCheck*> checks(run.files.size(), nullptr);
    std::size_t next = kFirstToleranceCheck;
    for (std::size_t i = 0; i < run.files.size() && next < run.grade.size(); ++i)
        if (run.files[i].spread_computed) checks[i] = &run.grade[next++];
    return checks;
}

namespace {

// The names on one line of a pair list: words separated by blanks, or quoted with "..." or '...'
// (a name with blanks; no escapes, so a Windows path keeps its backslashes); '#' outside quotes
// starts a comment. False with `error` set for a quote that is not closed.
bool SplitListLine(const std::string& line, std::vector<std::string>* names, std::string* error) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"' || c == '\'') {
            const std::size_t close = line.find(c, i + 1);
            if (close == std::string::npos) {
                *error = fmt::format("a {} quote at column {} is not closed", c == '"' ? "double" : "single", i + 1);
                return false;
            }
            names->push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
            ++end;
        names->push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

}  // namespace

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
        std::vector<std::string> names;
        std::string why;
        if (!SplitListLine(line, &names, &why)) {
            *error = fmt::format("pair list {}, line {}: {}", path, lineNumber, why);
            return false;
        }
        if (names.empty()) continue;
        if (names.size() != 2) {
            *error = fmt::format("pair list {}, line {}: expected two file names, a scan file and a plane file, found "
                                 "{} (quote a name that holds blanks: \"my scan.bin\")",
                                 path, lineNumber, names.size());
            return false;
        }
        auto resolve = [&](const std::string& name) {
            return fs::path(name).is_absolute() ? name : (base / name).lexically_normal().string();
        };
        pairs->push_back({resolve(names[0]), resolve(names[1])});
    }
    if (pairs->empty()) {
        *error = fmt::format("pair list {}: no file pairs", path);
        return false;
    }
    return true;
}

MultiRunOutcome CalibrateMulti(const MultiRunRequest& request) {
    MultiRunOutcome outcome;
    outcome.exitStatus = kExitInputError;
    outcome.toleranceMm = request.toleranceMm;
    if (request.pairs.empty()) {
        outcome.setupError = "no file pairs given";
        return outcome;
    }
    MultiFileOptions options;
    options.smr_radius = request.settings.radiusMm.value_or(kDefaultRadiusMm);
    if (!ApplyLimits(request.settings.limits, &options.limits, &outcome.setupError)) return outcome;
    // Left out before the run: the pairs are not read, the records not put on the grid.
    std::vector<FilePair> pairs = request.pairs;
    if (!ApplyMultiExclusions(request.settings.excludes, &pairs, &options.excluded_records, &outcome.excluded,
                              &outcome.setupError))
        return outcome;
    outcome.excludes = request.settings.excludes;
    outcome.smrRadius = options.smr_radius;
    outcome.limits = options.limits;
    outcome.nonDefault = NonDefaultLines(options.smr_radius, options.limits);
    for (const FilePair& pair : pairs) {
        const FilePair files{AbsolutePath(pair.scan), AbsolutePath(pair.plane)};
        std::string error;
        if (!ReadableFile(files.scan, &error)) {
            outcome.setupError = "scan file " + error;
            return outcome;
        }
        if (!ReadableFile(files.plane, &error)) {
            outcome.setupError = "plane file " + error;
            return outcome;
        }
        options.files.push_back(files);
    }
    // A pair given the wrong way round calibrates nonsense: stop before, with the fix, unless asked.
    for (std::size_t i = 0; i < pairs.size() && !request.swappedAnyway; ++i) {
        if (const auto swapped = SwappedPairHint(pairs[i].scan, pairs[i].plane)) {
            outcome.setupError = fmt::format("file pair {}: {} (--swapped-anyway calibrates it as given)", i + 1, *swapped);
            return outcome;
        }
    }
    // Only once the inputs are known to be there, so a mistyped name leaves no empty folder behind.
    if (!PrepareRunFolder(request.outputFolder, "multi", &outcome.outputFolder, &outcome.setupError)) return outcome;

    options.start = request.start.value_or(IdentityMatrix());
    options.tolerance_mm = request.toleranceMm;
    options.file_spreads = true;
    options.output_folder = outcome.outputFolder;
    options.replace_files_safely = true;
    options.refine = request.refine;
    options.threads = request.threads;
    RunLog log(request.verbose);
    options.messages = log.Sink();
    std::optional<ProgressBar> ownBar;
    ProgressBar* bar = request.bar;
    if (bar == nullptr) bar = &ownBar.emplace(request.progress);
    const bool refine = request.refine;
    options.progress = [bar, refine, &outcome](double percent) {
        // Whole percent, as a host polling the exported function's progress reads it.
        outcome.finalProgress = static_cast<int>(percent);
        bar->Show(outcome.finalProgress);
        // The refinement follows the calibration's 100 % inside the run.
        if (refine && outcome.finalProgress >= 100) bar->Stage("least squares");
    };

    // Ctrl-C or SIGTERM ends the run at its next step, with nothing half-written.
    options.stop_requested = [] { return Interrupted(); };
    outcome.run = RunMultiFile(options);
    if (ownBar || Interrupted()) bar->Finish(Interrupted());
    if (!outcome.run.ok()) {
        outcome.setupError = outcome.run.error;
        return outcome;
    }
    outcome.exitStatus = ExitStatusForRun(outcome.run.recommendation, outcome.Code(), false);
    outcome.logPath = (fs::path(outcome.outputFolder) / kLogName).string();
    // An interrupted run leaves the earlier log as it was.
    if (!Interrupted() && log.Save(outcome.logPath, &outcome.warnings)) outcome.filesWritten.push_back(outcome.logPath);
    for (const WrittenFile& file : outcome.run.files_written)
        if (file.complete) outcome.filesWritten.push_back(file.path);
    outcome.warnings.insert(outcome.warnings.begin(), outcome.run.warnings.begin(), outcome.run.warnings.end());
    AddHints(pairs, &outcome);
    return outcome;
}

}  // namespace gyracal::cli
