#ifndef GYRACAL_TOOLS_COMMANDS_INTERRUPT_H
#define GYRACAL_TOOLS_COMMANDS_INTERRUPT_H

namespace gyracal::cli {

// Ctrl-C and SIGTERM ask the run in progress to stop instead of killing the process, so that the
// files under temporary names are removed as the run unwinds and no earlier good file is touched.
// A second signal of the same kind ends the process at once (the handler is installed once).
void InstallInterruptHandlers();

// True once SIGINT or SIGTERM arrived.
bool Interrupted();

// 130 for SIGINT, 143 for SIGTERM (128 + the signal), 0 when none arrived.
int InterruptExitStatus();

}  // namespace gyracal::cli

#endif
