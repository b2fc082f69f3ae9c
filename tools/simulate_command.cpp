/*
 * Registers the simulate subcommand by name, with no options or callback.
 */
#include "commands.h"

namespace gyracal::cli {

void AddSimulateCommand(CLI::App& app, int* exitStatus) {
    (void)exitStatus;
    app.add_subcommand("simulate", "not yet");
}

}  // namespace gyracal::cli
