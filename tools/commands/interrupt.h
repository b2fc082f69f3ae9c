#ifndef GYRACAL_TOOLS_COMMANDS_INTERRUPT_H
#define GYRACAL_TOOLS_COMMANDS_INTERRUPT_H

namespace gyracal::cli {

// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the console) ask the run in progress
// to stop instead of killing the process, so that the files under temporary names are removed as the
// run unwinds and no earlier good file is touched. A second request of the same kind ends the
// process at once (the handler is installed once).
void InstallInterruptHandlers();

// True once a stop was requested.
bool Interrupted();

// 130 for SIGINT or Ctrl-C, 143 for SIGTERM, Ctrl-Break or a closed console (128 + the signal), 0
// when no stop was requested.
int InterruptExitStatus();

// Takes a stop request as served: a guided session ends on Ctrl-C and then writes its run, which
// must not stop at once for the same request.
void ForgetInterrupt();

}  // namespace gyracal::cli

#endif
