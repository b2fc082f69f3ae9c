#ifndef GYRACAL_MULTIFILE_MULTIFILE_GRADE_H
#define GYRACAL_MULTIFILE_MULTIFILE_GRADE_H

#include <optional>
#include <vector>

#include "gyracal/multifile.h"

namespace gyracal {

// The comparisons a multi-file run is judged by: the refined matrix's mean distance and mean angle
// over the kept samples (strictly below their limits; a figure that is not a number fails), then,
// when a tolerance was given, one per file whose spread was computed (a spread above it fails).
// A run stopped by the tolerance never reached the first two: they are marked untested.
std::vector<GradeCheck> GradeMultiFileRun(const MultiFileRun& run, const std::optional<double>& toleranceMm,
                                          const MultiFileLimits& limits = MultiFileLimits{});

// Whether the checks accept the refined matrix: both limits of the kept samples passed.
bool AcceptsRefinedMatrix(const std::vector<GradeCheck>& checks);

}  // namespace gyracal

#endif
