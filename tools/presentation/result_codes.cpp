/*
 * Turns the library's integer result code into what the tool shows and returns: a name, a
 * sentence, an exit status and whether the matrix counts as accepted. Each function maps the code
 * on its own, so a new code has to be considered in each of them; until then the switches send it
 * to their defaults.
 */
#include "presentation/result_codes.h"

#include "gyracal/gyracal.h"
#include "presentation/cli_constants.h"

namespace gyracal::cli {

std::string ResultCodeName(int code) {
    switch (code) {
        case TROVA_CALIB_NONE: return "TROVA_CALIB_NONE";
        case TROVA_CALIB_NEW_MATRIX_OK: return "TROVA_CALIB_NEW_MATRIX_OK";
        case TROVA_CALIB_CURRENT_MATRIX_OK: return "TROVA_CALIB_CURRENT_MATRIX_OK";
        case TROVA_CALIB_FAILED: return "TROVA_CALIB_FAILED";
        case TROVA_CALIB_NO_DATA: return "TROVA_CALIB_NO_DATA";
        case TROVA_CALIB_NO_SOLUTION: return "TROVA_CALIB_NO_SOLUTION";
        default: return "UNKNOWN";
    }
}

std::string ResultCodeMeaning(int code) {
    switch (code) {
        case TROVA_CALIB_NONE: return "no result: the run stopped before it was graded";
        case TROVA_CALIB_NEW_MATRIX_OK: return "the new matrix is accepted";
        case TROVA_CALIB_CURRENT_MATRIX_OK: return "the current matrix already meets the limits and is not beaten";
        case TROVA_CALIB_FAILED: return "no matrix meets the limits";
        case TROVA_CALIB_NO_DATA: return "not enough input";
        case TROVA_CALIB_NO_SOLUTION: return "the estimation did not complete";
        default: return "a code the library does not define";
    }
}

int ExitStatusForResult(int code) {
    switch (code) {
        // Both accepted codes share one status, so a script cannot tell from it whether the matrix
        // is new or current.
        case TROVA_CALIB_NEW_MATRIX_OK:
        case TROVA_CALIB_CURRENT_MATRIX_OK: return kExitAccepted;
        case TROVA_CALIB_FAILED: return kExitFailed;
        case TROVA_CALIB_NO_DATA: return kExitNoData;
        case TROVA_CALIB_NO_SOLUTION: return kExitNoSolution;
        // Takes in TROVA_CALIB_NONE as well as undefined values.
        default: return kExitNoResult;
    }
}

bool IsAcceptedResult(int code) {
    // Has to name the same codes as the kExitAccepted cases above, or the two answers would
    // disagree.
    return code == TROVA_CALIB_NEW_MATRIX_OK || code == TROVA_CALIB_CURRENT_MATRIX_OK;
}

}  // namespace gyracal::cli
