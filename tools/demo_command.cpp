/*
 * Registers the `demo` subcommand, which leaves the exit status untouched.
 */
#include "commands.h"

namespace gyracal::cli {

void AddDemoCommand(CLI::App& app, int* exitStatus) {
    (void)exitStatus;
    app.add_subcommand("demo", "not yet");
}

}  // namespace gyracal::cli
