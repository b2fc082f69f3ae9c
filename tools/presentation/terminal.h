#ifndef GYRACAL_TOOLS_PRESENTATION_TERMINAL_H
#define GYRACAL_TOOLS_PRESENTATION_TERMINAL_H

// What the tool asks of the terminal on standard error, in one place: whether there is one, how wide
// it is and whether it was resized.

namespace gyracal::cli {

// True when standard error is a terminal that understands ANSI escape sequences (a Windows console
// without them gets the plain progress lines).
bool StandardErrorIsTerminal();

// The width of the terminal on standard error in columns; 0 when it cannot be told.
int TerminalColumns();

// From the first call on, a resize of the terminal is noted, for ResizedSinceLastAsked.
void WatchTerminalResize();
// True once after each resize since the last call.
bool ResizedSinceLastAsked();

}  // namespace gyracal::cli

#endif
