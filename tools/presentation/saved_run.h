#ifndef GYRACAL_TOOLS_PRESENTATION_SAVED_RUN_H
#define GYRACAL_TOOLS_PRESENTATION_SAVED_RUN_H

// A calibration as a saved `gyracal basic|multi --refine --json` result holds it: the refined
// matrix with its covariance, when the run was made and what it read. `compare` and `history`
// read these.

#include <string>
#include <vector>

#include "gyracal/consistency.h"

namespace gyracal::cli {

struct SavedRun {
    std::string path;
    std::string kind;          // "basic" or "multi"
    std::string runTime;       // UTC, ISO 8601; empty when the result does not say
    CalibrationEstimate estimate;
    std::vector<std::string> inputChecksums;  // "role path sha256", in the result's order
};

// Reads one saved result; false with `error` set (naming what is missing) when the file cannot be
// read, is not JSON, or holds no refined matrix with a covariance.
bool ReadSavedRun(const std::string& path, SavedRun* run, std::string* error);

}  // namespace gyracal::cli

#endif
