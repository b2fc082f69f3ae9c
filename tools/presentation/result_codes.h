#ifndef GYRACAL_TOOLS_PRESENTATION_RESULT_CODES_H
#define GYRACAL_TOOLS_PRESENTATION_RESULT_CODES_H

#include <string>

namespace gyracal::cli {

// The enumerator name of a result code ("TROVA_CALIB_NEW_MATRIX_OK"), "UNKNOWN" for other values.
std::string ResultCodeName(int code);
// One sentence a person understands without the header at hand.
std::string ResultCodeMeaning(int code);
// The tool's exit status for a run that ended with `code` (see cli_constants.h).
int ExitStatusForResult(int code);
// True for the codes whose matrix the caller may use (1 and 2).
bool IsAcceptedResult(int code);

}  // namespace gyracal::cli

#endif
