// `gyracal basic`: one basic calibration through the engine, with a summary a person reads at a
// glance (or one JSON object), the run's warnings, and optional pictures.

#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "commands/interrupt.h"
#include "commands/save_matrix.h"
#include "commands/basic_run.h"
#include "commands/commands.h"
#include "plots/basic_plots.h"
#include "plots/gnuplot.h"
#include "presentation/basic_summary.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/job_file.h"
#include "presentation/json_output.h"
#include "presentation/refinement_output.h"
#include "report/certificate_output.h"
#include "report/report_data.h"
#include "report/report_output.h"
#include "presentation/run_folder.h"
#include "presentation/run_record.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {
namespace {

// Declares the command's options, runs the calibration and turns one outcome into files, printed
// output and an exit status. Parsing fills a shared BasicCommandOptions, and the command callback
// hands it to RunBasicCommand; RunBasicAsCommand reaches the same function from a ready request,
// with no parser involved. The run outcome is then passed along and extended: pictures,
// refinement, saved matrix and job file each add their paths to its filesWritten. The JSON object
// is built from that outcome even when text is printed, because the result file, the certificate
// and the HTML page are made from it.
struct BasicCommandOptions {
    BasicRunRequest request;
    // Raw value bound to --current. It reaches request.currentNumber only when the option was
    // really given, since the default 0 alone cannot tell.
    int current = 0;
    bool json = false;
    bool plot = false;
    SaveRequest save;
    // Raw value bound to --save-current, copied into save.currentNumber under the same condition
    // as current.
    int saveCurrent = 0;
    bool saveMatrixGiven = false;
    std::string html;
    std::string certificate;
    bool matrixForms = false;
    RunMetadata metadata;
};

// What repeats this run: its inputs by absolute path and the options that change its result.
nlohmann::json BasicJob(const BasicCommandOptions& options, const BasicRunOutcome& run) {
    // Stays JSON null when the request names neither a file nor a number, so the job records that
    // no current matrix was asked for. A file takes precedence over a number; for a number the
    // path comes from run.currentSource, so this needs the outcome of the run and not just the
    // options.
    nlohmann::json current = nullptr;
    if (!options.request.currentFile.empty()) current = AbsolutePath(options.request.currentFile);
    else if (options.request.currentNumber) current = AbsolutePath(run.currentSource);
    // Keys from the run settings are merged over these two. Where to save the matrix, the HTML
    // page and the certificate is not recorded in the job.
    nlohmann::json settings = {{"refine", options.request.refine}, {"plot", options.plot}};
    settings.update(RunSettingsJobJson(options.request.settings));
    return JobJson("basic", {{"measurement", run.inputPath}, {"current_matrix", current}}, settings, options.metadata);
}

int RunBasicCommand(BasicCommandOptions& options, CLI::Option* currentOption, CLI::Option* saveCurrentOption) {
    // Both option pointers are null when the call comes from RunBasicAsCommand; the number already
    // in the request then stays as it is.
    if (currentOption != nullptr && currentOption->count() > 0) options.request.currentNumber = options.current;
    if (saveCurrentOption != nullptr && saveCurrentOption->count() > 0) options.save.currentNumber = options.saveCurrent;
    // The output places are checked before the calibration, so an unusable destination is reported
    // without spending a run on it. Each later check runs only while saveProblem is still empty,
    // so the first problem found is the one printed.
    std::string saveProblem = SaveRequestProblem(options.save, options.saveMatrixGiven,
                                                 CurrentMatrixFolder(options.request.outputFolder));
    if (saveProblem.empty() && !options.html.empty())
        saveProblem = OutputPlaceProblem("--html", options.html, options.save.force);
    if (saveProblem.empty() && !options.certificate.empty())
        saveProblem = OutputPlaceProblem("--certificate", options.certificate, options.save.force);
    if (!saveProblem.empty()) {
        std::fprintf(stderr, "gyracal basic: %s\n", saveProblem.c_str());
        return kExitInputError;
    }
    if (!HtmlReportPossible(options.html, "basic") || !CertificatePossible(options.certificate, "basic"))
        return kExitUsage;
    // Taken before the calibration, so run_time_utc in the result marks the start of the run and
    // not its end.
    const std::string runTime = UtcTimestamp();
    BasicRunOutcome run = CalibrateBasic(options.request);
    // Tested ahead of setupError, so an interrupted run returns the interrupt status even if it
    // also carries a setup error.
    if (Interrupted()) return InterruptExitStatus();
    if (!run.setupError.empty()) {
        std::fprintf(stderr, "gyracal basic: %s\n", run.setupError.c_str());
        return run.exitStatus;
    }
    PlotFiles plots;
    if (options.plot) {
        plots = WriteBasicPlots(run);
        run.filesWritten.insert(run.filesWritten.end(), plots.sources.begin(), plots.sources.end());
        run.filesWritten.insert(run.filesWritten.end(), plots.pictures.begin(), plots.pictures.end());
    }
    RefinementAddition refinement;
    const bool refine = options.request.refine;
    if (refine) {
        refinement = RefinementOf(run, options.plot);
        run.filesWritten.insert(run.filesWritten.end(), refinement.filesWritten.begin(), refinement.filesWritten.end());
        // The warning joins run.warnings here, before the JSON object and the text summary are
        // built from run.
        if (const auto warning = FewGroupsWarning(refinement)) run.warnings.push_back(*warning);
    }
    // Stopped during the pictures or the refinement's files: the run ends here, as at any stage,
    // without a result or a saved matrix that would claim it finished.
    if (Interrupted()) return InterruptExitStatus();
    // From here on a failure no longer ends the function: each error is kept in a string, the
    // remaining outputs are still attempted, and the exit status is settled at the end.
    const SavedMatrix saved = SaveRecommendedMatrix(options.save, run.run.recommendation,
                                                    CurrentMatrixFolder(options.request.outputFolder));
    run.filesWritten.insert(run.filesWritten.end(), saved.written.begin(), saved.written.end());
    // Either matrix passing counts as accepted. This only decides whether the least-squares advice
    // is printed; the exit status comes from run.exitStatus.
    const bool calibrationAccepted = run.run.result == ResultCode::NewMatrixOk ||
                                     run.run.result == ResultCode::CurrentMatrixOk;
    std::string htmlError;
    std::string certificateError;
    std::string resultError;
    std::string jobError;
    // An empty return means the job file was not written; only a written one is listed among the
    // run's files.
    if (WriteJobFile(run.outputFolder, BasicJob(options, run), &jobError).empty()) jobError = "job file: " + jobError;
    else run.filesWritten.push_back(JobFilePath(run.outputFolder));
    {
        nlohmann::json j = BasicSummaryJson(run);
        j["metadata"] = MetadataJson(options.metadata);
        // Merges the saved-matrix keys into the recommendation already in the object; a plain
        // assignment would drop what the summary put there.
        j["recommendation"].update(SavedMatrixJson(saved));
        j["plots"] = {{"pictures", plots.pictures}, {"messages", plots.messages}};
        // Without --refine the key is absent, not null.
        if (refine) j["refinement"] = RefinementJson(refinement);
        j["run_time_utc"] = runTime;
        std::vector<InputFile> inputs = {{"measurement input", run.inputPath}};
        std::string unreadable;
        // The current matrix is listed as an input only when its source is a readable file.
        // Otherwise it is left out, and the reason in unreadable is not reported.
        if (ReadableFile(run.currentSource, &unreadable)) inputs.push_back({"current matrix", run.currentSource});
        j["inputs"] = InputFilesJson(inputs);
        j["report_data"] = BasicReportData(run, refine ? &refinement : nullptr,
                                           WithMetadata(BasicRunSettings(options.request, run), options.metadata));
        // The result's path is settled before the certificate and the page are written, while the
        // result file itself comes last. If that write fails, the path is withdrawn through
        // ForgetRunResult before --json prints the object.
        const std::string resultPath = NameRunResult(run.outputFolder, j, &run.filesWritten);
        if (!WriteRunCertificate(options.certificate, j, &run.filesWritten, &certificateError))
            htmlError = "--certificate: " + certificateError;
        if (!WriteRunHtml(options.html, j, &run.filesWritten, &htmlError))
            htmlError = "--html: " + htmlError;
        if (!WriteRunResult(resultPath, j, &resultError)) {
            resultError = resultPath + ": " + resultError;
            ForgetRunResult(resultPath, j, &run.filesWritten);
        }
        if (options.json) PrintJson(j);
    }
    if (!options.json) {
        std::string text = FormatBasicSummary(run, options.matrixForms);
        for (const auto& message : plots.messages) text += "note: " + message + "\n";
        if (refine) text += FormatRefinement(refinement);
        if (options.save.Any()) text += "\n" + FormatSavedMatrix(saved);
        // The advice appears only if neither matrix was accepted, the recommendation is a usable
        // least-squares matrix, and no save was requested.
        if (!calibrationAccepted && run.run.recommendation.choice == MatrixChoice::LeastSquares &&
            run.run.recommendation.usable && !options.save.Any())
            text += kLeastSquaresAdvice;
        text += fmt::format("\nrun folder: {}\n", run.outputFolder);
        PrintFitted(text);
    }
    for (const std::string& error : saved.errors) std::fprintf(stderr, "gyracal basic: %s\n", error.c_str());
    if (!htmlError.empty()) std::fprintf(stderr, "gyracal basic: %s\n", htmlError.c_str());
    if (!resultError.empty()) std::fprintf(stderr, "gyracal basic: %s\n", resultError.c_str());
    if (!jobError.empty()) std::fprintf(stderr, "gyracal basic: %s\n", jobError.c_str());
    // An output error replaces only the accepted status. A run that ended with another status
    // keeps it, so a failed calibration is not masked by, say, an unwritten job file.
    if ((!saved.errors.empty() || !htmlError.empty() || !resultError.empty() || !jobError.empty()) &&
        run.exitStatus == kExitAccepted)
        return kExitInputError;
    return run.exitStatus;
}

}  // namespace

// Options not set here keep their defaults: text output, no pictures, no certificate and no saved
// matrix. Refinement and run settings still follow the request.
int RunBasicAsCommand(const BasicRunRequest& request, const std::string& html) {
    BasicCommandOptions options;
    options.request = request;
    options.html = html;
    return RunBasicCommand(options, nullptr, nullptr);
}

void AddBasicCommand(CLI::App& app, int* exitStatus) {
    // The parser keeps references to these fields and uses them after this function has returned.
    // The callback's copy of the shared pointer keeps them alive; exitStatus is a plain pointer,
    // so its target must outlive the parsing.
    auto options = std::make_shared<BasicCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "basic",
        "Run one basic calibration (lines measured on planes) and summarise it.\n"
        "Every file of the run, report and summary table included, goes into --out DIR or a new gyracal-runs/<date>-<time>-basic/.");
    command->add_option("INPUT", options->request.inputPath,
                        fmt::format("Measurement input file (default: {} in the current folder)", kDefaultInputName));
    CLI::Option* current =
        command->add_option("--current", options->current,
                            "Number N of the current-matrix file N-Trova.txt in --out DIR (without --out: in the "
                            "current folder); it must exist");
    CLI::Option* currentFile = command->add_option(
        "--current-file", options->request.currentFile,
        "A current-matrix file of any name (16 numbers, row by row)");
    CLI::Option* noCurrent = command->add_flag(
        "--no-current", options->request.noCurrent,
        "No current matrix: grade against the identity (also the default without --current and --current-file)");
    // These three calls cover each pair of the three options, so the parser rejects any two given
    // together.
    current->excludes(currentFile);
    noCurrent->excludes(current);
    noCurrent->excludes(currentFile);
    command->add_option("--out", options->request.outputFolder,
                        "Folder for the run's files, the report and the log (created when missing; default: a new "
                        "folder gyracal-runs/<date>-<time>-basic/)");
    command->add_flag("--json", options->json, "Print one JSON object instead of the summary");
    command->add_flag("--matrix-forms", options->matrixForms,
                      "Also show the recommended matrix as a quaternion, Euler angles, axis and angle, and its inverse "
                      "(always in --json)");
    command->add_flag("--plot", options->plot, "Draw SVG pictures with gnuplot into the output folder");
    // Calls UseGnuplot during parsing instead of storing a field, so the choice is made before the
    // command's callback starts the run.
    command->add_option_function<std::string>("--gnuplot", UseGnuplot, kGnuplotOptionHelp)->type_name("PROGRAM");
    command->add_flag("--refine", options->request.refine,
                      "Then refine the same samples by robust least squares and show both results side by side");
    command->add_flag("--verbose", options->request.verbose,
                      "Also show the run's progress lines (always kept in gyracal.log)");
    command->add_option_function<std::string>(
        "--save-matrix",
        [options](const std::string& file) {
            options->save.matrixFile = file;
            // Records that the option was present, so an empty file name can be told from no
            // request when the save options are checked.
            options->saveMatrixGiven = true;
        },
        "Write the recommended matrix, when it is usable, to FILE: 16 numbers that --start and --current-file read "
        "back");
    CLI::Option* saveCurrent = command->add_option(
        "--save-current", options->saveCurrent,
        "Write the recommended matrix as N-Trova.txt into --out DIR (without --out: the current folder), "
        "for the next run's --current N");
    command->add_flag("--force", options->save.force, "Let --save-matrix, --save-current and --html replace a file");
    AddHtmlOption(command, &options->html);
    AddCertificateOption(command, &options->certificate);
    AddRunSettingsOptions(command, &options->request.settings, false);
    AddMetadataOptions(command, &options->metadata);
    // The option pointers are captured so that their counts are read after parsing, when it is
    // known which were given.
    command->callback([options, current, saveCurrent, exitStatus] {
        *exitStatus = RunBasicCommand(*options, current, saveCurrent);
    });
}

}  // namespace gyracal::cli
