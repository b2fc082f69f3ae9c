// gyracal: runs, checks and simulates calibrations from a terminal or a script.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/interrupt.h"
#include "plots/gnuplot.h"
#include "platform/os.h"
#include "presentation/cli_constants.h"
#include "presentation/suggestions.h"
#include "presentation/text_fit.h"

namespace {

using gyracal::cli::DidYouMean;
using gyracal::cli::FitText;
using gyracal::cli::OutputColumns;
using gyracal::cli::PrintFitted;

// "gyracal simulate basic" for an error inside that command, so a script's log says which one failed.
std::string CommandPath(const CLI::App* app) {
    // Recursion builds the path from the front. Main calls exit() on the top-level app, so
    // `failed` is that app, and the command at fault has to be found by walking down from it.
    std::string path = app->get_name();
    // Without an argument get_subcommands() gives the subcommands that the parse met, and the loop
    // returns on its first pass, so it serves as "take the first, if there is one". "gyracal",
    // "simulate", "basic" become "gyracal simulate basic"; an empty list ends the recursion.
    for (const CLI::App* sub : app->get_subcommands()) return path + " " + CommandPath(sub);
    return path;
}

// The command chosen on the command line, the deepest one.
const CLI::App* ChosenCommand(const CLI::App* app) {
    // Takes the same first-met path as CommandPath. When the parse met no subcommand the app
    // passed in comes back, so the result is not null for a non-null argument.
    for (const CLI::App* sub : app->get_subcommands()) return ChosenCommand(sub);
    return app;
}

std::vector<std::string> SubcommandNames(const CLI::App* app) {
    std::vector<std::string> names;
    // The empty filter makes get_subcommands list every registered subcommand, not those the parse
    // met. UnknownCommand needs this, because it runs before parsing, when the other list is still
    // empty.
    for (const CLI::App* sub : app->get_subcommands({})) names.push_back(sub->get_name());
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string list;
    // The separator goes in front of a name once the list holds something, so "basic" and "multi"
    // give "basic, multi" and an empty input gives an empty string.
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

std::vector<std::string> OptionNames(const CLI::App* app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app->get_options()) {
        // CLI11 keeps the names without their dashes. They are put back so that the entries
        // compare directly with words as typed.
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// CLI11 would only say that a command is required, or that the word was not expected: name the word,
// the choices and the nearest one. Empty when every word that names a command is known.
std::string UnknownCommand(const CLI::App& app, int argc, char** argv) {
    // `at` is the command reached so far and `path` its spelled-out name; both move down together,
    // so a message names the level at which the word was not known.
    const CLI::App* at = &app;
    std::string path = "gyracal";
    // Before a command, only the program's own options are known; CLI11 would ask for a command.
    if (argc > 1 && argv[1][0] == '-') {
        const std::vector<std::string> options = OptionNames(&app);
        // A known option before any command is left to CLI11, which also handles --help and
        // --version.
        if (std::find(options.begin(), options.end(), argv[1]) != options.end()) return {};
        return fmt::format("gyracal: unknown option \"{}\"{}", argv[1], DidYouMean(argv[1], options));
    }
    int i = 1;
    // Stops at the first word that starts with a dash: from there on the words are options of the
    // command reached. `i` outlives the loop because the help test below looks at the word where
    // it stopped.
    for (; i < argc && argv[i][0] != '-'; ++i) {
        const std::vector<std::string> names = SubcommandNames(at);
        // A command without subcommands takes its remaining words as arguments, so they are
        // CLI11's to judge.
        if (names.empty()) break;
        const CLI::App* next = nullptr;
        for (const CLI::App* sub : at->get_subcommands({}))
            if (sub->check_name(argv[i])) next = sub;
        if (next != nullptr) {
            at = next;
            path += " " + next->get_name();
            continue;
        }
        const std::string hint = DidYouMean(argv[i], names);
        if (at == &app)
            return fmt::format("{}: unknown command \"{}\"; the commands are {}{}", path, argv[i], Joined(names), hint);
        return fmt::format("{}: unknown data set '{}' ({}){}", path, argv[i], Joined(names), hint);
    }
    // A command that has subcommands but was given none is refused here, unless the next word asks
    // for help. With no words at all `at` is still the program, and the result is empty: CLI11
    // then reports the missing command.
    const bool help = i < argc && (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h");
    if (at != &app && !SubcommandNames(at).empty() && !help)
        return fmt::format("{}: name the data set ({})", path, Joined(SubcommandNames(at)));
    return {};
}

// For arguments CLI11 did not expect: each named, an option with the nearest known one.
std::string ExtrasMessage(const CLI::App* failed) {
    // The unexpected words and the options to suggest both come from the deepest command. If it
    // has no words left over the message stays empty, and main keeps CLI11's own text.
    const CLI::App* command = ChosenCommand(failed);
    const std::vector<std::string> options = OptionNames(command);
    const std::vector<std::string> extras = command->remaining();
    // An unknown option's value is left over too; the option is what to name.
    const bool anOption = std::any_of(extras.begin(), extras.end(),
                                      [](const std::string& extra) { return extra.size() > 1 && extra[0] == '-'; });
    std::string message;
    for (const std::string& extra : extras) {
        // A lone "-" is one character long and counts as an argument, not as an option.
        const bool option = extra.size() > 1 && extra[0] == '-';
        // For the leftovers "--tolerence" and "0.5", just the option is named; "0.5" is reported
        // when no leftover is an option.
        if (anOption && !option) continue;
        if (!message.empty()) message += "; ";
        message += option ? fmt::format("unknown option \"{}\"{}", extra, DidYouMean(extra, options))
                          : fmt::format("unexpected argument \"{}\"", extra);
    }
    return message;
}

// CLI11 writes the help as wide as its texts; it is wrapped to the output's width here, the
// options' column narrowed on a narrow terminal so their descriptions keep room.
int PrintHelp(CLI::App& app, const CLI::Error& e) {
    constexpr int kNarrow = 60;
    if (OutputColumns() > 0 && OutputColumns() < kNarrow) app.get_formatter()->column_width(8);
    std::ostringstream out, err;
    const int status = app.exit(e, out, err);
    PrintFitted(out.str());
    std::fputs(FitText(err.str(), OutputColumns()).c_str(), stderr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace gyracal::cli;
    os::PrepareConsole();
    SetOutputColumns(OutputColumnsFromEnvironment());
    CLI::App app{"gyracal: basic and multi-file calibrations of the scanning accessory, input checks, "
                 "synthetic data and a demo.\n"
                 "Exit status:\n"
                 "  0  basic, multi: the recommended matrix is usable (the summary's first line says so); check found nothing; compare: the two calibrations agree; plan: every parameter fixed; history: no run flagged\n"
                 "  1  check found a problem; compare: the two calibrations do not agree; plan: a parameter left free; history: a run flagged\n"
                 "  2  usage error\n"
                 "  3  result 3 and no usable matrix (also a run rejected by --tolerance)\n"
                 "  4  an input file is missing, unreadable or no matrix, the output folder cannot be used, or a file could not be saved\n"
                 "  5  result 5 and no usable matrix: not enough input\n"
                 "  6  result 6 and no usable matrix: the estimation did not complete\n"
                 "  7  the run ended without a result code and no usable matrix\n"
                 "  8  usable, but the translation the exported function's caller receives was set to (0, 0, 0) by the 1 mm "
                 "limit\n"
                 "  9  result 1 or 2, yet the recommended matrix may not be used (the data do not fix it, it is not finite or "
                 "fails the limits)\n"
                 "  130, 143  interrupted by Ctrl-C (SIGINT) or SIGTERM: the run stopped, no earlier file was touched\n"
                 "Output width: tables, matrices and this help fold to COLUMNS, else to the terminal's width; output "
                 "piped or redirected without COLUMNS keeps its full layout.\n",
                 "gyracal"};
    app.set_version_flag("--version", GYRACAL_CLI_VERSION, "Print the version and exit");
    app.require_subcommand(1);
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        std::string what = e.what();
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)
            if (const std::string extras = ExtrasMessage(failed); !extras.empty()) what = extras;
        return CommandPath(failed) + ": " + what + "\nRun with --help for more information.\n";
    });
    int exitStatus = kExitAccepted;
    AddBasicCommand(app, &exitStatus);
    AddMultiCommand(app, &exitStatus);
    AddCheckCommand(app, &exitStatus);
    AddSimulateCommand(app, &exitStatus);
    AddDemoCommand(app, &exitStatus);
    AddCompareCommand(app, &exitStatus);
    AddPlanCommand(app, &exitStatus);
    AddHistoryCommand(app, &exitStatus);
    AddReportCommand(app, &exitStatus);
    AddCertificateCommand(app, &exitStatus);
    AddSessionCommand(app, &exitStatus);
    AddRunCommand(app, &exitStatus);
    if (const std::string unknown = UnknownCommand(app, argc, argv); !unknown.empty()) {
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", unknown.c_str());
        return kExitUsage;
    }
    InstallInterruptHandlers();
    // A Ctrl-C while gnuplot draws ends it, rather than leaving the run to finish around a cut picture.
    StopGnuplotWhen([] { return Interrupted(); });
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return PrintHelp(app, e);
    } catch (const CLI::CallForAllHelp& e) {
        return PrintHelp(app, e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gyracal: %s\n", e.what());
        return kExitNoResult;
    }
    if (Interrupted()) {
        std::fputs("gyracal: interrupted\n", stderr);
        return InterruptExitStatus();
    }
    return exitStatus;
}
