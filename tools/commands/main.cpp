// gyracal: runs, checks and simulates calibrations from a terminal or a script.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "commands/commands.h"
#include "commands/interrupt.h"
#include "platform/os.h"
#include "presentation/cli_constants.h"

namespace {

// "gyracal simulate basic" for an error inside that command, so a script's log says which one failed.
std::string CommandPath(const CLI::App* app) {
    std::string path = app->get_name();
    for (const CLI::App* sub : app->get_subcommands()) return path + " " + CommandPath(sub);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace gyracal::cli;
    os::PrepareConsole();
    CLI::App app{"gyracal: basic and multi-file calibrations of the scanning accessory, input checks, "
                 "synthetic data and a demo.\n"
                 "Exit status:\n"
                 "  0  accepted: result 1 (new matrix) or 2 (current matrix already good); check found nothing; compare: the two calibrations agree\n"
                 "  1  check found a problem; compare: the two calibrations do not agree\n"
                 "  2  usage error\n"
                 "  3  result 3: no matrix meets the limits (also a run rejected by --tolerance)\n"
                 "  4  an input file is missing or unreadable, or the output folder cannot be used\n"
                 "  5  result 5: not enough input\n"
                 "  6  result 6: the estimation did not complete\n"
                 "  7  the run ended without a result code\n"
                 "  8  basic result 1 or 2, but the translation the caller receives was set to (0, 0, 0) by the 1 mm "
                 "limit\n"
                 "  130, 143  interrupted by Ctrl-C (SIGINT) or SIGTERM: the run stopped, no earlier file was touched\n",
                 "gyracal"};
    app.set_version_flag("--version", GYRACAL_CLI_VERSION, "Print the version and exit");
    app.require_subcommand(1);
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        return CommandPath(failed) + ": " + e.what() + "\nRun with --help for more information.\n";
    });
    int exitStatus = kExitAccepted;
    AddBasicCommand(app, &exitStatus);
    AddMultiCommand(app, &exitStatus);
    AddCheckCommand(app, &exitStatus);
    AddSimulateCommand(app, &exitStatus);
    AddDemoCommand(app, &exitStatus);
    AddCompareCommand(app, &exitStatus);
    // CLI11 would only say that a command is required.
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        std::string names;
        for (const CLI::App* sub : app.get_subcommands({})) {
            known = known || sub->check_name(argv[1]);
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        if (!known) {
            std::fprintf(stderr,
                         "gyracal: unknown command \"%s\"; the commands are %s\n"
                         "Run with --help for more information.\n",
                         argv[1], names.c_str());
            return kExitUsage;
        }
    }
    InstallInterruptHandlers();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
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
