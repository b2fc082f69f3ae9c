#ifndef GYRACAL_TOOLS_COMMANDS_SAVE_MATRIX_H
#define GYRACAL_TOOLS_COMMANDS_SAVE_MATRIX_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "gyracal/recommendation.h"
#include "gyracal/run_common.h"

namespace gyracal::cli {

// --save-matrix FILE, --save-current N and --force of `basic` and `multi`.
struct SaveRequest {
    std::string matrixFile;           // empty: none
    std::optional<int> currentNumber; // N of the N-Trova.txt to write into the current-matrix folder
    bool force = false;               // replace a file that is already there
    bool Any() const { return !matrixFile.empty() || currentNumber.has_value(); }
};

// Why --save-matrix and --save-current as given cannot be honoured ("" when they can), checked before
// the run: an empty file name (`matrixFileGiven` tells it from no option) or a negative N.
// Also a folder where a file is to go, or a file already there without --force.
std::string SaveRequestProblem(const SaveRequest& request, bool matrixFileGiven, const std::string& currentFolder);

// What became of saving the run's recommended matrix.
struct SavedMatrix {
    bool asked = false;
    std::vector<std::string> written;  // the files written
    std::vector<std::string> errors;   // why a file was not written
};

// Writes the recommended matrix as asked, and only a usable one (else nothing, with why): FILE with 17 significant digits (what --start reads back
// to the last bit), N-Trova.txt as the host's current-matrix files are, single precision (what a
// basic run reads back to the last bit of its single-precision reading). Never replaces a file
// unless `force` (which never saves an unusable matrix); each file is written under a temporary name
// and renamed.
SavedMatrix SaveRecommendedMatrix(const SaveRequest& request, const Recommendation& recommendation,
                                  const std::string& outputFolder);

// Said when the calibration's matrix fails its limits and the least-squares one meets them.
constexpr const char* kLeastSquaresAdvice =
    "the calibration's matrix fails its limits and the least-squares matrix meets them: use it with "
    "--save-matrix FILE (for --start or a host) or --save-current N (the next basic run grades it as its "
    "current matrix)\n";

// The files saved or why not, for the summary; the JSON's "saved" and "save_errors".
std::string FormatSavedMatrix(const SavedMatrix& saved);
nlohmann::json SavedMatrixJson(const SavedMatrix& saved);

}  // namespace gyracal::cli

#endif
