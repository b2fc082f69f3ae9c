// gyracal: runs, checks and simulates calibrations from a terminal or a script.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "cli_constants.h"
#include "commands.h"

int main(int argc, char** argv) {
    using namespace gyracal::cli;
    CLI::App app{"gyracal: basic and multi-file calibrations of the scanning accessory, input checks, "
                 "synthetic data and a demo.\nExit status: 0 accepted (result 1 or 2), 1 check found a problem, "
                 "2 usage error, 3 failed (result 3), 4 input file missing or unreadable, 5 not enough input "
                 "(result 5), 6 no solution (result 6), 7 no result code.",
                 "gyracal"};
    app.set_version_flag("--version", GYRACAL_CLI_VERSION, "Print the version and exit");
    // Exactly one subcommand is required; none at all is a parse error and so a usage error.
    app.require_subcommand(1);
    // The commands receive this variable's address, so it has to live until parsing is done. It
    // keeps the accepted status unless a command changes it.
    int exitStatus = kExitAccepted;
    AddBasicCommand(app, &exitStatus);
    AddMultiCommand(app, &exitStatus);
    AddCheckCommand(app, &exitStatus);
    AddSimulateCommand(app, &exitStatus);
    AddDemoCommand(app, &exitStatus);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests are exceptions derived from ParseError, so they must be caught
        // before it or they would end as usage errors.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Prints the message; its own return code is dropped in favour of the tool's usage status.
        app.exit(e);
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gyracal: %s\n", e.what());
        return kExitNoResult;
    }
    return exitStatus;
}
