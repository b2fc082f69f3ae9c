/*
 * Registers the `multi` subcommand, which leaves the exit status untouched.
 */
#include "commands.h"

namespace gyracal::cli {

void AddMultiCommand(CLI::App& app, int* exitStatus) {
    (void)exitStatus;
    app.add_subcommand("multi", "not yet");
}

}  // namespace gyracal::cli
