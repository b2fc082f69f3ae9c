#ifndef GYRACAL_TESTS_SUPPORT_GENERATED_MULTIFILE_DATA_H
#define GYRACAL_TESTS_SUPPORT_GENERATED_MULTIFILE_DATA_H

#include <gtest/gtest.h>

#include "multifile/MultiFileCalibration.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::testing {

// The scenario's scan and plane files, written under its folder (created when missing); a failure
// carries the generator's reason.
::testing::AssertionResult GenerateFiles(const simulation::MultiFileScenario& scenario,
                                         simulation::GeneratedMultiFileData& data);

// The generated files read into `context` as a run holds them, its parameters first set from
// `matrix` (row-major 4×4, for example the data's truth or start; nullptr leaves them as they are).
::testing::AssertionResult ReadIntoContext(const simulation::GeneratedMultiFileData& data, const double* matrix,
                                           MultiFileCalibration& context);

}  // namespace gyracal::testing

#endif
