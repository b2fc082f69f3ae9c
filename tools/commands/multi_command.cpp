// `gyracal multi`: one multi-file calibration through the engine, its progress shown as the run
// reports it, with the grade, per-file spreads and the four evaluations.

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/interrupt.h"
#include "commands/save_matrix.h"
#include "commands/multi_run.h"
#include "gyracal/readers.h"
#include "plots/gnuplot.h"
#include "plots/multi_plots.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/input_hints.h"
#include "presentation/job_file.h"
#include "presentation/json_output.h"
#include "presentation/run_record.h"
#include "presentation/multi_summary.h"
#include "presentation/progress_bar.h"
#include "presentation/refinement_output.h"
#include "report/certificate_output.h"
#include "report/report_data.h"
#include "report/report_output.h"
#include "presentation/run_folder.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {
namespace {

// Holds what CLI11 parses for one `multi` invocation. Options bind to these fields by address and
// the command's callback runs during parsing, after AddMultiCommand has returned, so the object
// lives in a shared_ptr captured by the callbacks. RunMultiCommand turns the raw fields (pairs,
// list, start, tolerance) into `request`, the only part CalibrateMulti sees.
struct MultiOptions {
    MultiRunRequest request;
    std::vector<std::string> pairs;   // SCAN PLANE SCAN PLANE ...
    std::string list;
    std::string start;
    // Needs no copy into the request: without a start file `request.start` stays unset, and
    // CalibrateMulti then starts from IdentityMatrix().
    bool startIdentity = false;
    // 0.0 is also a limit the user may give, so the option's count, not this value, tells whether
    // there is a limit.
    double tolerance = 0.0;
    bool json = false;
    bool plot = false;
    bool noProgress = false;
    SaveRequest save;
    int saveCurrent = 0;
    // Set whenever --save-matrix was given, whatever name came with it; SaveRequestProblem gets it
    // beside the request.
    bool saveMatrixGiven = false;
    // Kept for its count(), as 0 in `saveCurrent` does not tell an absent option from a given one.
    // The CLI::App owns the option.
    CLI::Option* saveCurrentOption = nullptr;
    std::string html;
    std::string certificate;
    bool matrixForms = false;
    RunMetadata metadata;
};

// What repeats this run: its inputs by absolute path and the options that change its result.
nlohmann::json MultiJob(const MultiOptions& o) {
    // The pairs come from the request, so those read from a --list file are written out one by
    // one. CalibrateMulti applies exclusions to its own copy, so excluded pairs are still listed
    // here.
    nlohmann::json pairs = nlohmann::json::array();
    for (const FilePair& pair : o.request.pairs)
        pairs.push_back({{"scan", AbsolutePath(pair.scan)}, {"plane", AbsolutePath(pair.plane)}});
    // null stands for the identity start: the command's callback refuses a run that has neither
    // --start nor --start-identity.
    const nlohmann::json start = o.start.empty() ? nlohmann::json(nullptr) : nlohmann::json(AbsolutePath(o.start));
    // null means no limit, which differs from a limit of 0 mm.
    nlohmann::json options = {{"tolerance_mm", o.request.toleranceMm ? nlohmann::json(*o.request.toleranceMm)
                                                                     : nlohmann::json(nullptr)},
                              {"threads", o.request.threads},
                              {"swapped_anyway", o.request.swappedAnyway},
                              {"refine", o.request.refine},
                              {"plot", o.plot}};
    options.update(RunSettingsJobJson(o.request.settings));
    return JobJson("multi", {{"pairs", pairs}, {"start_matrix", start}}, options, o.metadata);
}

// Checks the inputs and output places first, so a mistake there ends the command before any
// calibration. Then it calibrates, draws and refines, and only after the last interrupt check
// saves the matrix, the job file and the reports. Problems before or during the run return at
// once; a failure to save is collected, reported at the end and does not hold back the other
// outputs.
int RunMultiCommand(MultiOptions& o, CLI::Option* toleranceOption) {
    std::string error;
    // Folds the flat names two by two: a, b, c, d become (a, b) and (c, d). The bound `i + 1`
    // keeps an odd last name from being read past the end; the callback has already refused such a
    // list.
    for (std::size_t i = 0; i + 1 < o.pairs.size(); i += 2) o.request.pairs.push_back({o.pairs[i], o.pairs[i + 1]});
    // ReadPairList appends to the same vector, but --pair and --list exclude each other, so only
    // one of them fills it.
    if (!o.list.empty() && !ReadPairList(o.list, &o.request.pairs, &error)) {
        std::fprintf(stderr, "gyracal multi: %s\n", error.c_str());
        return kExitInputError;
    }
    if (!o.start.empty()) {
        if (!ReadableFile(o.start, &error)) {
            std::fprintf(stderr, "gyracal multi: starting matrix %s\n", error.c_str());
            return kExitInputError;
        }
        // Every digit counts for a start: the run takes doubles.
        const MatrixFile matrix = ReadMatrixFile(o.start, MatrixPrecision::Double);
        if (!matrix.readable) {
            std::fprintf(stderr, "gyracal multi: starting matrix %s: cannot be read\n", o.start.c_str());
            return kExitInputError;
        }
        // A 4x4 matrix needs exactly 16 numbers; a longer file is refused like a shorter one. The
        // decimal comma hint is sought only when the reading stopped early, since it needs the
        // line and column of that stop.
        if (matrix.count != 16) {
            const auto comma = matrix.stopped_early
                                   ? DecimalCommaHint(o.start, matrix.stop_line, matrix.stop_column)
                                   : std::nullopt;
            std::fprintf(stderr, "gyracal multi: starting matrix %s: %d numbers, 16 are needed (row by row)%s\n",
                         o.start.c_str(), matrix.count, comma ? ("; " + *comma).c_str() : "");
            return kExitInputError;
        }
        // Sixteen numbers can still include a NaN or an infinity, which would spoil the start.
        // Findings of other kinds do not stop the run.
        for (const ReadFinding& finding : matrix.findings) {
            if (finding.kind != "non-finite") continue;
            std::fprintf(stderr, "gyracal multi: starting matrix %s: %s\n", o.start.c_str(), finding.text.c_str());
            return kExitInputError;
        }
        o.request.start = matrix.matrix;
    }
    // Left unset without the option, so that the default is no limit rather than 0 mm.
    if (toleranceOption->count() > 0) o.request.toleranceMm = o.tolerance;
    o.request.progress = !o.noProgress;
    if (o.saveCurrentOption != nullptr && o.saveCurrentOption->count() > 0) o.save.currentNumber = o.saveCurrent;
    // Output places are checked before the calibration, so a long run is not spent on a result
    // that cannot be saved. Each later check runs only while `saveProblem` is empty, so the first
    // problem found is the one reported.
    std::string saveProblem =
        SaveRequestProblem(o.save, o.saveMatrixGiven, CurrentMatrixFolder(o.request.outputFolder));
    if (saveProblem.empty() && !o.html.empty()) saveProblem = OutputPlaceProblem("--html", o.html, o.save.force);
    if (saveProblem.empty() && !o.certificate.empty())
        saveProblem = OutputPlaceProblem("--certificate", o.certificate, o.save.force);
    if (!saveProblem.empty()) {
        std::fprintf(stderr, "gyracal multi: %s\n", saveProblem.c_str());
        return kExitInputError;
    }
    if (!HtmlReportPossible(o.html, "multi") || !CertificatePossible(o.certificate, "multi")) return kExitUsage;
    // Taken before the calibration, so `run_time_utc` is the time the run began, not when its
    // result was written.
    const std::string runTime = UtcTimestamp();
    std::vector<InputFile> inputs;
    if (!o.start.empty()) inputs.push_back({"start matrix", AbsolutePath(o.start)});
    for (const FilePair& pair : o.request.pairs) {
        inputs.push_back({"scan", AbsolutePath(pair.scan)});
        inputs.push_back({"plane", AbsolutePath(pair.plane)});
    }
    // Hashed beside the run, not after it.
    InputDigests digests(std::move(inputs));
    // The run's progress, then what the tool does after it (plots), on one line.
    ProgressBar bar(o.request.progress);
    // With a bar supplied, CalibrateMulti creates none of its own and finishes this one only on an
    // interrupt. The line stays open for the stages below, and the paths that go on from here must
    // finish it.
    o.request.bar = &bar;
    MultiRunOutcome run = CalibrateMulti(o.request);
    // Tested before `setupError`, so a stopped run returns 130 or 143 instead of being reported as
    // a failed one.
    if (Interrupted()) return InterruptExitStatus();
    // Covers unusable inputs or folders as well as a calibration that returned an error; in each
    // case `exitStatus` is still the kExitInputError that CalibrateMulti began with.
    if (!run.setupError.empty()) {
        bar.Finish();
        std::fprintf(stderr, "gyracal multi: %s\n", run.setupError.c_str());
        return run.exitStatus;
    }
    // Stays empty without --plot; the JSON below lists its pictures and messages either way.
    PlotFiles plots;
    if (o.plot) {
        bar.Stage("plots");
        plots = WriteMultiPlots(run);
        run.filesWritten.insert(run.filesWritten.end(), plots.sources.begin(), plots.sources.end());
        run.filesWritten.insert(run.filesWritten.end(), plots.pictures.begin(), plots.pictures.end());
    }
    RefinementAddition refinement;
    const bool refine = o.request.refine;
    if (refine) {
        refinement = RefinementOf(run, o.plot);
        run.filesWritten.insert(run.filesWritten.end(), refinement.filesWritten.begin(), refinement.filesWritten.end());
        // Added before the JSON and the text summary are built from `run`, so that both can carry
        // it.
        if (const auto warning = FewGroupsWarning(refinement)) run.warnings.push_back(*warning);
    }
    bar.Finish(Interrupted());
    // Stopped during the pictures or the refinement's files: the run ends here, as at any stage,
    // without a result or a saved matrix that would claim it finished.
    if (Interrupted()) return InterruptExitStatus();
    if (o.saveCurrentOption != nullptr && o.saveCurrentOption->count() > 0) o.save.currentNumber = o.saveCurrent;
    // Runs only past the interrupt check above, so a stopped run never replaces a matrix saved
    // earlier.
    const SavedMatrix saved =
        SaveRecommendedMatrix(o.save, run.run.recommendation, CurrentMatrixFolder(o.request.outputFolder));
    run.filesWritten.insert(run.filesWritten.end(), saved.written.begin(), saved.written.end());
    std::string htmlError;
    std::string certificateError;
    std::string resultError;
    std::string jobError;
    // An empty return means failure, with the reason in `jobError`. Written before the JSON is
    // built, so `filesWritten` already names the job file by then.
    if (WriteJobFile(run.outputFolder, MultiJob(o), &jobError).empty()) jobError = "job file: " + jobError;
    else run.filesWritten.push_back(JobFilePath(run.outputFolder));
    {
        // Built even without --json, because the result file, the certificate and the HTML report
        // are all made from this object.
        nlohmann::json j = MultiSummaryJson(run);
        j["metadata"] = MetadataJson(o.metadata);
        j["plots"] = {{"pictures", plots.pictures}, {"messages", plots.messages}};
        if (refine) j["refinement"] = RefinementJson(refinement);
        // Merges the saved-matrix keys into the recommendation object from MultiSummaryJson;
        // assigning instead would drop what is there.
        j["recommendation"].update(SavedMatrixJson(saved));
        j["run_time_utc"] = runTime;
        j["inputs"] = digests.Json();
        j["report_data"] = MultiReportData(run, refine ? &refinement : nullptr,
                                           WithMetadata(MultiRunSettings(run, o.start, o.request.refine), o.metadata));
        // The result file is named first but written last, after the certificate and the HTML
        // report. If that last write fails, ForgetRunResult is given the same path, object and
        // file list before anything is printed.
        const std::string resultPath = NameRunResult(run.outputFolder, j, &run.filesWritten);
        if (!WriteRunCertificate(o.certificate, j, &run.filesWritten, &certificateError))
            htmlError = "--certificate: " + certificateError;
        if (!WriteRunHtml(o.html, j, &run.filesWritten, &htmlError)) htmlError = "--html: " + htmlError;
        if (!WriteRunResult(resultPath, j, &resultError)) {
            resultError = resultPath + ": " + resultError;
            ForgetRunResult(resultPath, j, &run.filesWritten);
        }
        if (o.json) PrintJson(j);
    }
    if (!o.json) {
        std::string text = FormatMultiSummary(run, o.matrixForms);
        for (const auto& message : plots.messages) text += "note: " + message + "\n";
        if (refine) text += FormatRefinement(refinement);
        if (o.save.Any()) text += "\n" + FormatSavedMatrix(saved);
        // The advice is shown only when the run's own result was not NewMatrixOk, the usable
        // recommendation is the least-squares matrix, and no save was requested. With a save
        // request, FormatSavedMatrix reports on it instead.
        if (run.run.result != ResultCode::NewMatrixOk && run.run.recommendation.choice == MatrixChoice::LeastSquares &&
            run.run.recommendation.usable && !o.save.Any())
            text += kLeastSquaresAdvice;
        text += fmt::format("\nrun folder: {}\n", run.outputFolder);
        PrintFitted(text);
    }
    // Errors go to standard error, so with --json the standard output stays one parsable object.
    for (const std::string& error : saved.errors) std::fprintf(stderr, "gyracal multi: %s\n", error.c_str());
    if (!htmlError.empty()) std::fprintf(stderr, "gyracal multi: %s\n", htmlError.c_str());
    if (!resultError.empty()) std::fprintf(stderr, "gyracal multi: %s\n", resultError.c_str());
    if (!jobError.empty()) std::fprintf(stderr, "gyracal multi: %s\n", jobError.c_str());
    // A failed save changes only an accepted status. A run that already ended with another status,
    // such as 3 for no usable matrix, keeps it, since that tells a script more than the lost file
    // does.
    if ((!saved.errors.empty() || !htmlError.empty() || !resultError.empty() || !jobError.empty()) &&
        run.exitStatus == kExitAccepted)
        return kExitInputError;
    return run.exitStatus;
}

}  // namespace

// Registers the options and a callback that checks what CLI11 cannot express, then runs the
// command. The callback returns nothing, so the status goes out through `exitStatus`, which must
// outlive the parse; main returns it afterwards.
void AddMultiCommand(CLI::App& app, int* exitStatus) {
    auto o = std::make_shared<MultiOptions>();
    CLI::App* command = app.add_subcommand(
        "multi",
        "Run one multi-file calibration (scan files against tracker-measured planes) and summarise it.\n"
        "Every file of the run, final report included, goes into --out DIR or a new gyracal-runs/<date>-<time>-multi/.");
    // Names arrive in twos: type_size(2) makes a pair the unit, and expected(1, 1000) allows 1 to
    // 1000 of them. They land in one flat vector.
    CLI::Option* pair = command->add_option("--pair", o->pairs, "A scan file and its plane file (repeatable)")
                            ->type_size(2)
                            ->expected(1, 1000);
    CLI::Option* list = command->add_option("--list", o->list,
                                            "A file of pairs: one 'SCAN PLANE' per line, '#' comments, relative "
                                            "paths from the list's folder");
    pair->excludes(list);
    CLI::Option* start = command->add_option("--start", o->start, "Starting matrix file: 16 numbers, row by row");
    CLI::Option* identity = command->add_flag("--start-identity", o->startIdentity, "Start from the identity matrix");
    // CLI11 refuses both together and the callback refuses neither, so exactly one start is chosen
    // by the time the run begins.
    start->excludes(identity);
    CLI::Option* tolerance = command->add_option(
        "--tolerance", o->tolerance,
        "Largest accepted spread of a file under the starting matrix, mm (default: no limit)")
        // "nan" would silently turn the check off and a negative limit rejects every file.
        ->check(CLI::Validator(
            [](std::string& text) {
                // strtod stops at the first character it cannot use, so the whole text must be
                // consumed: "0.5" ends at the terminator and passes, "0.5mm" stops at the "m" and
                // is refused, and an empty text leaves `end` at its start.
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                const bool number = end != text.c_str() && *end == '\0';
                // A CLI11 validator returns an empty string to accept and the error text to
                // refuse. "inf" parses as a number, so isfinite has to catch it.
                return number && std::isfinite(value) && value >= 0.0
                           ? std::string()
                           : "'" + text + "' is not a finite number of at least 0 mm";
            },
            ""));
    command->add_option_function<std::string>(
        "--save-matrix",
        [o](const std::string& file) {
            o->save.matrixFile = file;
            o->saveMatrixGiven = true;
        },
        "Write the recommended matrix, when it is usable, to FILE: 16 numbers that --start and --current-file read "
        "back");
    o->saveCurrentOption = command->add_option(
        "--save-current", o->saveCurrent,
        "Write the recommended matrix as N-Trova.txt into --out DIR (without --out: the current folder), for a "
        "basic run's --current N");
    command->add_flag("--force", o->save.force, "Let --save-matrix, --save-current and --html replace a file");
    command->add_option("--out", o->request.outputFolder,
                        "Folder for the report, the log and the pictures (created when missing; default: a new "
                        "folder gyracal-runs/<date>-<time>-multi/)");
    command->add_flag("--matrix-forms", o->matrixForms,
                      "Also show the recommended matrix as a quaternion, Euler angles, axis and angle, and its inverse "
                      "(always in --json)");
    command->add_flag("--json", o->json, "Print one JSON object instead of the summary");
    command->add_flag("--plot", o->plot, "Draw SVG pictures with gnuplot into the output folder");
    // UseGnuplot is called during parsing, before this command's callback, so the choice is in
    // place when the plots are drawn.
    command->add_option_function<std::string>("--gnuplot", UseGnuplot, kGnuplotOptionHelp)->type_name("PROGRAM");
    command->add_flag("--swapped-anyway", o->request.swappedAnyway,
                      "Calibrate a file pair whose scan file looks like a plane file and the plane file like a scan "
                      "file (without it the run stops before calibrating and names the pair)");
    command->add_flag("--refine", o->request.refine,
                      "Then refine every grid sample by robust least squares and show both results side by side");
    command->add_option("--threads", o->request.threads,
                        "Threads of the calibration's model evaluations (default 0: one per core, at most one per "
                        "file); the results are the same for any number")
        ->check(CLI::NonNegativeNumber)
        ->type_name("N");
    command->add_flag("--verbose", o->request.verbose,
                      "Also show the run's progress lines (always kept in gyracal.log)");
    command->add_flag("--no-progress", o->noProgress, "Do not show the progress on standard error");
    AddRunSettingsOptions(command, &o->request.settings, true);
    AddHtmlOption(command, &o->html);
    AddCertificateOption(command, &o->certificate);
    AddMetadataOptions(command, &o->metadata);
    // The option pointers are captured raw: the CLI::App owns them and runs this callback itself.
    // `o` is captured by value, which keeps the options alive.
    command->callback([o, tolerance, exitStatus, pair, list, start, identity] {
        if (pair->count() == 0 && list->count() == 0) {
            std::fprintf(stderr, "gyracal multi: give the file pairs with --pair SCAN PLANE or --list FILE\n");
            *exitStatus = kExitUsage;
            return;
        }
        // --pair takes two values, so a forgotten plane file makes the next option the plane file's name.
        for (std::size_t i = 0; i < o->pairs.size(); ++i) {
            // Looks at each name in turn and stops at the first bad one. With three names a, b, c
            // the third is last and the count is odd, so c is reported as having no plane file.
            // Only a leading "--" counts as an option; a file so named can be given as ./--name.
            std::string why;
            if (o->pairs[i].rfind("--", 0) == 0) why = fmt::format("\"{}\" is an option, not a file", o->pairs[i]);
            else if (i + 1 == o->pairs.size() && o->pairs.size() % 2 != 0)
                why = fmt::format("\"{}\" has no plane file", o->pairs[i]);
            if (why.empty()) continue;
            std::fprintf(stderr, "gyracal multi: --pair takes two file names, SCAN PLANE: %s\n", why.c_str());
            *exitStatus = kExitUsage;
            return;
        }
        // The identity is never assumed silently: a run without a starting matrix has to ask for
        // it.
        if (start->count() == 0 && identity->count() == 0) {
            std::fprintf(stderr, "gyracal multi: give the starting matrix with --start FILE or --start-identity\n");
            *exitStatus = kExitUsage;
            return;
        }
        *exitStatus = RunMultiCommand(*o, tolerance);
    });
}

}  // namespace gyracal::cli
