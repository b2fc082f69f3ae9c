/*
 * Generates small multi-file data sets and converts them into the forms the tests need: file
 * pairs, a driver job, or a calibration context with the files already read. The generated records
 * hold file names in fixed fields, and every conversion goes through FilePairsOf to turn them into
 * pairs. GenerateFiles has to succeed before anything reads the files.
 */
#include "support/generated_multifile_data.h"

#include <newmat/newmat.h>

#include <algorithm>
#include <string>

#include "multifile/data_files.h"
#include "multifile/rotation_conversions.h"
#include "platform/platform.h"

namespace gyracal::testing {

simulation::MultiFileScenario SmallMultiFileScenario() {
    simulation::MultiFileScenario scenario;
    scenario.seed = 7;
    scenario.files = 3;
    scenario.recordsPerFile = 90;
    scenario.pointsPerRecord = 400;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.startRotationErrorDegrees = 0.2;
    scenario.startTranslationErrorMm = 0.5;
    scenario.directory = "data";
    return scenario;
}

::testing::AssertionResult GenerateFiles(const simulation::MultiFileScenario& scenario,
                                         simulation::GeneratedMultiFileData& data) {
    if (!scenario.directory.empty()) platform::EnsureDirectory(scenario.directory);
    std::string error;
    if (simulation::GenerateMultiFileData(scenario, data, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the files were not generated: " << error;
}

std::vector<FilePair> FilePairsOf(const std::vector<data_file_description>& files, int count) {
    std::vector<FilePair> pairs;
    // Both limits apply: a count of 5 with three files gives three pairs, and a count of zero or
    // less gives none.
    for (int i = 0; i < count && i < static_cast<int>(files.size()); ++i)
        pairs.push_back({FileNameField(files[i].scanFileName), FileNameField(files[i].planeFileName)});
    return pairs;
}

MultiFileJob JobFor(const simulation::GeneratedMultiFileData& data, int count, const double* start,
                    std::optional<double> toleranceMm) {
    MultiFileJob job;
    job.files = FilePairsOf(data.files, count);
    // Without an explicit start, the job begins at the data's own slightly displaced matrix.
    const double* from = start != nullptr ? start : data.start;
    std::copy(from, from + job.start.size(), job.start.begin());
    job.toleranceMm = toleranceMm;
    // Having a tolerance is what matters, not its value: a tolerance of 0.0 still asks for the
    // spreads.
    job.fileSpreads = toleranceMm.has_value();
    return job;
}

std::vector<FilePair> FilePairsOf(const simulation::GeneratedMultiFileData& data) {
    return FilePairsOf(data.files, static_cast<int>(data.files.size()));
}

::testing::AssertionResult ReadIntoContext(const simulation::GeneratedMultiFileData& data, const double* matrix,
                                           MultiFileCalibration& context, const RunObserver& observer) {
    if (matrix != nullptr) {
        NEWMAT::Matrix transform(4, 4);
        // newmat takes the 16 values row by row, which matches the row-major layout of `matrix`.
        transform << matrix;
        if (!SetParametersFromMatrix(context, transform))
            return ::testing::AssertionFailure() << "the matrix gave no parameters";
    }
    // The parameters are already set when reading begins, and a matrix that yields none returns
    // above without any file being read.
    if (!ReadDataFiles(context, "", FilePairsOf(data), observer))
        return ::testing::AssertionFailure() << "the generated files were not read";
    return ::testing::AssertionSuccess();
}

}  // namespace gyracal::testing
