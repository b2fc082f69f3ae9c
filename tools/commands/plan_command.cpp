// `gyracal plan`: how good will a calibration be, before it is measured? The library's prediction
// (gyracal/plan.h) for a plan file or the geometry of an existing data set.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/multi_run.h"
#include "gyracal/plan.h"
#include "gyracal/readers.h"
#include "plots/plan_plots.h"
#include "presentation/cli_constants.h"
#include "presentation/file_paths.h"
#include "presentation/json_output.h"
#include "presentation/plan_file.h"
#include "presentation/plan_output.h"
#include "presentation/run_folder.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {
namespace {

struct PlanCommandOptions {
    std::string plan;
    std::string from;
    std::string fromList;
    std::string start;
    std::string out;
    bool json = false;
    bool plot = false;
    int threads = 0;
};

int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "gyracal plan: %s\n", message.c_str());
    return status;
}

int RunPlanCommand(const PlanCommandOptions& o) {
    if (o.plan.empty() && o.from.empty() && o.fromList.empty())
        return Fail("give a plan file, or the geometry of a data set with --from INPUT or --from-list LIST", kExitUsage);
    if (!o.from.empty() && !o.fromList.empty()) return Fail("--from and --from-list exclude each other", kExitUsage);
    PlanRequest request;
    std::string error;
    if (!o.plan.empty() && !ReadPlanFile(o.plan, &request, &error)) return Fail(error, kExitInputError);
    request.options.threads = o.threads;
    Prediction prediction;
    if (!o.from.empty()) {
        if (!o.plan.empty() && request.job != "basic")
            return Fail("--from takes a basic measurement input file, but the plan is of a multi-file job", kExitUsage);
        std::vector<BasicSample> samples;
        bool endPoints = false;
        if (!ReadBasicGeometry(o.from, &samples, &endPoints, &error)) return Fail(error, kExitInputError);
        request.job = "basic";
        request.source = o.from;
        request.basic.end_points = endPoints;
        prediction = PredictBasicFromSamples(samples, endPoints, request.basic.noise, request.options);
    } else if (!o.fromList.empty()) {
        if (!o.plan.empty() && request.job != "multi")
            return Fail("--from-list takes a multi-file pair list, but the plan is of a basic job", kExitUsage);
        std::vector<FilePair> pairs;
        if (!ReadPairList(o.fromList, &pairs, &error)) return Fail(error, kExitInputError);
        Matrix4 accessory = request.hasAccessory ? request.multi.accessory : IdentityMatrix();
        if (!o.start.empty()) {
            const MatrixFile matrix = ReadMatrixFile(o.start, MatrixPrecision::Double);
            if (!matrix.readable || matrix.count < 16) return Fail("starting matrix " + o.start + ": not 16 numbers", kExitInputError);
            accessory = matrix.matrix;
        }
        MultiFilePlan geometry = request.multi;
        geometry.files.clear();
        if (!ReadMultiGeometry(pairs, accessory, &geometry, &error)) return Fail(error, kExitInputError);
        request.job = "multi";
        request.source = o.fromList;
        request.multi = geometry;
        prediction = PredictMultiFile(request.multi, request.options);
    } else if (request.job == "basic") {
        if (request.basic.planes.empty())
            return Fail(o.plan + ": no planes: list them in the plan, or take a data set's with --from INPUT",
                        kExitInputError);
        prediction = PredictBasic(request.basic, request.options);
    } else {
        prediction = PredictMultiFile(request.multi, request.options);
    }
    if (!prediction.ok) return Fail((request.source.empty() ? "" : request.source + ": ") + prediction.problem, kExitInputError);

    PlotFiles plots;
    if (o.plot) {
        std::string folder;
        if (!PrepareRunFolder(o.out, "plan", &folder, &error)) return Fail(error, kExitInputError);
        plots = WritePlanPlots(folder, prediction);
    }
    if (o.json) {
        nlohmann::json j = PredictionJson(request, prediction);
        j["plots"] = {{"pictures", plots.pictures}, {"messages", plots.messages}};
        j["exit_status"] = prediction.degenerate ? kExitDegeneratePlan : kExitAccepted;
        PrintJson(j);
    } else {
        std::string text = FormatPrediction(request, prediction);
        for (const std::string& picture : plots.pictures) text += "picture: " + picture + "\n";
        for (const std::string& message : plots.messages) text += "note: " + message + "\n";
        PrintFitted(text);
    }
    return prediction.degenerate ? kExitDegeneratePlan : kExitAccepted;
}

}  // namespace

void AddPlanCommand(CLI::App& app, int* exitStatus) {
    auto o = std::make_shared<PlanCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "plan",
        "Predict a calibration's uncertainty before measuring it, from a plan file (JSON) or a data set's geometry.\n"
        "Exit status 0 when the plan fixes every parameter, 1 when it leaves one free, 4 when a file is unusable.");
    command->add_option("PLAN", o->plan, "Plan file (JSON: the job, its planes or files, the noise)");
    command->add_option("--from", o->from, "Take the geometry of this basic measurement input file");
    command->add_option("--from-list", o->fromList, "Take the geometry of these multi-file pairs (one SCAN PLANE a line)");
    command->add_option("--start", o->start, "With --from-list: the nominal accessory matrix (16 numbers, row by row)");
    command->add_option("--out", o->out, "Folder for the --plot pictures (default: a new folder under gyracal-runs/)");
    command->add_flag("--json", o->json, "Print one JSON object instead of the summary");
    command->add_flag("--plot", o->plot, "Draw plan.svg with gnuplot: the uncertainties and the candidate planes");
    command->add_option("--threads", o->threads,
                        "Threads of a multi-file prediction (default 0: one per core); the prediction is the same "
                        "for any number")
        ->check(CLI::NonNegativeNumber);
    command->callback([o, exitStatus] { *exitStatus = RunPlanCommand(*o); });
}

}  // namespace gyracal::cli
