// `gyracal history FILES...|DIR`: saved calibrations of one accessory over time, each against a
// reference (the first, or a chosen one) with its own uncertainty band, flagging the runs whose
// change the uncertainties do not explain (the library's comparison of two calibrations).

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "gyracal/consistency.h"
#include "plots/history_plots.h"
#include "presentation/history_output.h"
#include "presentation/cli_constants.h"
#include "presentation/job_file.h"
#include "presentation/json_output.h"
#include "presentation/run_folder.h"
#include "presentation/saved_run.h"
#include "presentation/text_fit.h"

namespace gyracal::cli {
namespace {

namespace fs = std::filesystem;

// More saved results than anyone keeps of one accessory: a folder holding more is not a history.
constexpr std::size_t kMostRuns = 10000;

// Filled in by the command-line parser and read only after parsing. An empty `reference`, `out` or
// `job` means the option was not given.
struct HistoryOptions {
    std::vector<std::string> inputs;
    std::string reference;
    double significance = 0.05;
    std::string out;
    bool json = false;
    bool plot = false;
    std::string job;  // "basic" or "multi": only that job's runs; empty: every job, one history each
};

// The .json files of a folder (and its subfolders, as the tool's run folders nest them), by name;
// not the job files beside the results, which hold no calibration.
bool CollectFolder(const std::string& folder, std::vector<std::string>* files, std::string* error) {
    std::error_code code;
    // The error-code overloads keep a folder that cannot be read from throwing: a failed open or
    // step ends the loop with `code` set. A failed check on a single entry only skips it, because
    // the next increment overwrites `code`.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, code), end; !code && it != end;
         it.increment(code)) {
        if (it->is_regular_file(code) && it->path().extension() == ".json" && it->path().filename() != kJobFileName)
            files->push_back(it->path().string());
        // Stopping one past the limit is enough: 10001 files make the caller's size check fail
        // without walking the rest of a huge tree, while exactly 10000 still pass.
        if (files->size() > kMostRuns) break;
    }
    if (code) {
        *error = folder + ": " + code.message();
        return false;
    }
    return true;
}

// Returns the status it was given, so a caller can print and leave in one statement.
int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "gyracal history: %s\n", message.c_str());
    return status;
}

// The history of one job's runs, in time order against the reference.
// `referenceFound` is set when --reference names one of these runs; else the earliest is the reference.
int MakeTable(std::vector<SavedRun>& runs, const HistoryOptions& o, HistoryTable* table, bool* referenceFound) {
    // In time order; results without a time keep their place after those with one.
    std::stable_sort(runs.begin(), runs.end(), [](const SavedRun& a, const SavedRun& b) {
        // When only one of the two has a time, that one goes first. Two empty times compare equal
        // below, so the stable sort leaves them in input order. Times are compared as text, not
        // parsed.
        if (a.runTime.empty() != b.runTime.empty()) return b.runTime.empty();
        return a.runTime < b.runTime;
    });
    // An index into the sorted runs, so it can only be looked up after the sort.
    std::size_t reference = 0;
    if (!o.reference.empty()) {
        const auto same = [&](const SavedRun& r) {
            std::error_code code;
            // The plain comparison catches the path as typed; `equivalent` also matches another
            // spelling of the same file, such as `./a.json` for `a.json`. With `code` passed, a
            // path that does not exist counts as no match instead of throwing.
            return r.path == o.reference || fs::equivalent(r.path, o.reference, code);
        };
        const auto it = std::find_if(runs.begin(), runs.end(), same);
        if (it != runs.end()) {
            // Without a match the index stays 0 and the flag is left untouched. The flag is shared
            // by the calls for both jobs, so a call that finds nothing must not clear what an
            // earlier one set.
            reference = static_cast<std::size_t>(it - runs.begin());
            *referenceFound = true;
        }
    }

    // Needs at least one run, and all of one kind; the caller passes two or more, already grouped
    // by kind.
    table->kind = runs.front().kind;
    table->parameters = CovarianceParameterNames(runs.front().estimate.parameter_count);
    table->referenceIndex = reference;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        HistoryRow row;
        row.path = runs[i].path;
        row.runTime = runs[i].runTime;
        const int p = runs[i].estimate.parameter_count;
        for (int k = 0; k < p; ++k) {
            // The last three parameters keep their unit and those before them are turned from
            // radians into degrees. With p = 6, k = 0 to 2 are scaled by about 57.3 and k = 3 to 5
            // by 1.
            const double scale = k < p - 3 ? 180.0 / 3.14159265358979323846 : 1.0;
            // The covariance is a flat p×p array, so k * p + k is the diagonal: for p = 6 and k =
            // 2 that is element 14. A variance that rounding has pushed below zero counts as zero,
            // which keeps the square root from giving NaN.
            row.ownExpanded.push_back(runs[i].estimate.coverage_factor *
                                      std::sqrt(std::max(0.0, runs[i].estimate.covariance[static_cast<std::size_t>(k * p + k)])) * scale);
        }
        // The reference is not compared with itself; its row gets zero differences and a p-value
        // of 1 directly.
        if (i == reference) {
            row.difference.assign(static_cast<std::size_t>(p), 0.0);
            row.pValue = 1.0;
            row.comparable = true;
        } else {
            const Consistency c = CompareCalibrations(runs[reference].estimate, runs[i].estimate, o.significance);
            row.comparable = c.comparable;
            row.problem = c.problem;
            row.pValue = c.p_value;
            // A run that cannot be compared is not flagged, so it does not change the exit status;
            // its `problem` text carries the reason.
            row.flagged = c.comparable && !c.consistent;
            for (const ConsistencyComponent& k : c.components) row.difference.push_back(k.difference);
            // Replaces whatever the comparison returned with p NaNs, so the row keeps one entry
            // per parameter and none of them can pass for a real difference.
            if (!c.comparable) row.difference.assign(static_cast<std::size_t>(p), std::nan(""));
        }
        table->rows.push_back(row);
    }
    return kExitAccepted;
}

int RunHistoryCommand(const HistoryOptions& o) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused along with
    // 0 and 1 themselves.
    if (!(o.significance > 0.0 && o.significance < 1.0)) return Fail("--significance must lie between 0 and 1", kExitUsage);
    std::vector<std::string> files;
    std::string error;
    // One flag for the whole command: as soon as one input is a folder, an unreadable file named
    // directly is skipped too instead of ending the run.
    bool fromFolder = false;
    for (const std::string& input : o.inputs) {
        std::error_code code;
        if (fs::is_directory(input, code)) {
            fromFolder = true;
            std::vector<std::string> found;
            if (!CollectFolder(input, &found, &error)) return Fail(error, kExitInputError);
            // Directory iteration has no defined order. Sorting makes the list of skipped files
            // repeatable, as well as the order of runs whose times are equal or absent.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(input);
        }
    }
    // Checks the total over all inputs, since CollectFolder limits only its own list.
    if (files.size() > kMostRuns) return Fail(fmt::format("more than {} results", kMostRuns), kExitInputError);
    std::vector<SavedRun> runs;
    std::vector<std::string> skipped;
    for (const std::string& file : files) {
        SavedRun run;
        if (ReadSavedRun(file, &run, &error)) {
            runs.push_back(run);
        } else if (fromFolder) {
            // A folder holds other JSON files too (plans, comparisons): they are named, not fatal.
            skipped.push_back(error);
        } else {
            return Fail(error, kExitInputError);
        }
    }
    if (!o.job.empty()) {
        runs.erase(std::remove_if(runs.begin(), runs.end(), [&](const SavedRun& r) { return r.kind != o.job; }),
                   runs.end());
    }
    // One history per job: a folder of run folders holds both kinds side by side.
    std::vector<std::vector<SavedRun>> jobs;
    // The fixed order puts the basic history before the multi one in every output. Three basic
    // runs and one multi run give one history and one skipped entry; with `--job multi` the same
    // files leave `jobs` empty and end in the error below.
    for (const char* kind : {"basic", "multi"}) {
        std::vector<SavedRun> same;
        for (const SavedRun& run : runs)
            if (run.kind == kind) same.push_back(run);
        if (same.size() >= 2) {
            jobs.push_back(same);
        } else if (same.size() == 1 && !o.job.empty()) {
            // Named by --job: fewer than two is an error below.
        } else if (same.size() == 1) {
            skipped.push_back(fmt::format("{}: the only {} calibration, no history of its own", same.front().path,
                                          same.front().kind));
        }
    }
    if (jobs.empty())
        return Fail(fmt::format("{} saved result(s) with a refinement{}: a history needs at least two of one job",
                                runs.size(), o.job.empty() ? "" : " of the " + o.job + " job"),
                    kExitInputError);
    std::vector<HistoryTable> tables;
    bool referenceFound = false;
    for (std::vector<SavedRun>& job : jobs) {
        HistoryTable table;
        // Sorts `job` in place, so the runs are in time order afterwards.
        const int status = MakeTable(job, o, &table, &referenceFound);
        if (status != kExitAccepted) return status;
        tables.push_back(table);
    }
    // Can be judged only after every job has been tried, because the reference belongs to one kind
    // and is missing from the other. A result dropped by `--job`, or the only one of its kind,
    // also counts as not found here.
    if (!o.reference.empty() && !referenceFound)
        return Fail("--reference " + o.reference + " is not one of the results", kExitUsage);
    bool anyFlagged = false;
    for (const HistoryTable& t : tables)
        anyFlagged = anyFlagged || std::any_of(t.rows.begin(), t.rows.end(), [](const HistoryRow& r) { return r.flagged; });
    PlotFiles plots;
    if (o.plot) {
        std::string folder;
        // The output folder is prepared only for `--plot`; `--out` alone has no effect.
        if (!PrepareRunFolder(o.out, "history", &folder, &error)) return Fail(error, kExitInputError);
        for (const HistoryTable& t : tables) {
            // Two jobs: one picture each, in a folder of its own.
            const std::string into = tables.size() == 1 ? folder : (fs::path(folder) / t.kind).string();
            std::error_code code;
            fs::create_directories(into, code);
            const PlotFiles drawn = WriteHistoryPlots(into, t);
            plots.pictures.insert(plots.pictures.end(), drawn.pictures.begin(), drawn.pictures.end());
            plots.messages.insert(plots.messages.end(), drawn.messages.begin(), drawn.messages.end());
        }
    }
    if (o.json) {
        nlohmann::json j;
        // The shape depends on the number of histories: one is the top-level object itself, two
        // are wrapped in a `histories` array. The keys added afterwards sit at the top level in
        // both cases.
        if (tables.size() == 1) {
            j = HistoryJson(tables.front(), o.significance);
        } else {
            j = {{"command", "history"}, {"histories", nlohmann::json::array()}};
            for (const HistoryTable& t : tables) j["histories"].push_back(HistoryJson(t, o.significance));
        }
        j["skipped"] = skipped;
        j["plots"] = {{"pictures", plots.pictures}, {"messages", plots.messages}};
        // Must stay the same expression as the return value at the end, so the JSON and the
        // process report one status.
        j["exit_status"] = anyFlagged ? kExitNotConsistent : kExitAccepted;
        PrintJson(j);
    } else {
        std::string text;
        for (std::size_t i = 0; i < tables.size(); ++i) text += (i == 0 ? "" : "\n") + FormatHistory(tables[i], o.significance);
        for (const std::string& s : skipped) text += "skipped: " + s + "\n";
        for (const std::string& picture : plots.pictures) text += "picture: " + picture + "\n";
        for (const std::string& message : plots.messages) text += "note: " + message + "\n";
        PrintFitted(text);
    }
    return anyFlagged ? kExitNotConsistent : kExitAccepted;
}

}  // namespace

void AddHistoryCommand(CLI::App& app, int* exitStatus) {
    // The parser writes into these options after this function has returned, so the callback holds
    // a shared pointer that keeps them alive. `exitStatus` is a plain pointer and must outlive the
    // app.
    auto o = std::make_shared<HistoryOptions>();
    CLI::App* command = app.add_subcommand(
        "history",
        "Saved calibrations (--refine --json results, or a folder of them) over time against a reference, flagging\n"
        "changes their uncertainties do not explain. Exit status 0 when none is flagged, 1 when one is, 4 when a file is unusable.");
    command->add_option("RESULTS", o->inputs, "Saved results, or folders holding them")->required();
    command->add_option("--reference", o->reference, "The result the others are compared with (default: the earliest)");
    command->add_option("--significance", o->significance, "Chance of flagging a run that did not change (default 0.05)");
    command->add_option("--out", o->out, "Folder for the --plot picture (default: a new folder under gyracal-runs/)");
    command->add_option("--job", o->job, "Only this job's runs (a folder of run folders holds both; default: one history "
                                         "per job)")
        ->check(CLI::IsMember({"basic", "multi"}));
    command->add_flag("--json", o->json, "Print one JSON object instead of the table");
    command->add_flag("--plot", o->plot, "Draw history.svg with gnuplot: a control chart of every parameter");
    command->callback([o, exitStatus] { *exitStatus = RunHistoryCommand(*o); });
}

}  // namespace gyracal::cli
