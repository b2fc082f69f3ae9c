#ifndef GYRACAL_TESTS_SUPPORT_GENERATED_MULTIFILE_DATA_H
#define GYRACAL_TESTS_SUPPORT_GENERATED_MULTIFILE_DATA_H

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/run_observer.h"
#include "gyracal/multifile.h"
#include "multifile/MultiFileCalibration.h"
#include "multifile/multifile_driver.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::testing {

// Three files of 90 records × 400 points, of which the grid uses 6 records × 16 points each: enough
// kept samples per file for an angle residual, small enough for a run in milliseconds. A little
// noise, and a start 0.2° and 0.5 mm off the truth; the files go into the folder "data".
simulation::MultiFileScenario SmallMultiFileScenario();

// The scenario's scan and plane files, written under its folder (created when missing); a failure
// carries the generator's reason.
::testing::AssertionResult GenerateFiles(const simulation::MultiFileScenario& scenario,
                                         simulation::GeneratedMultiFileData& data);

// The generated files read into `context` as a run holds them, its parameters first set from
// `matrix` (row-major 4×4, for example the data's truth or start; nullptr leaves them as they are).
// What the intake says goes to `observer`.
::testing::AssertionResult ReadIntoContext(const simulation::GeneratedMultiFileData& data, const double* matrix,
                                           MultiFileCalibration& context,
                                           const RunObserver& observer = SilentObserver());

// The pairs of the generated files, or of the first `count` of them, as the engine takes them.
std::vector<FilePair> FilePairsOf(const simulation::GeneratedMultiFileData& data);
std::vector<FilePair> FilePairsOf(const std::vector<data_file_description>& files, int count);

// The driver's job for the first `count` pairs of the data from `start` (row-major 4×4; nullptr:
// the data's start), with a tolerance when given (the exported function's view of a tolerance
// buffer: spreads computed).
MultiFileJob JobFor(const simulation::GeneratedMultiFileData& data, int count, const double* start = nullptr,
                    std::optional<double> toleranceMm = std::nullopt);

}  // namespace gyracal::testing

#endif
