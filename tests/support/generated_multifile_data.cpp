#include "support/generated_multifile_data.h"

#include <newmat/newmat.h>

#include <string>

#include "multifile/data_files.h"
#include "multifile/rotation_conversions.h"
#include "platform/platform.h"

namespace gyracal::testing {

::testing::AssertionResult GenerateFiles(const simulation::MultiFileScenario& scenario,
                                         simulation::GeneratedMultiFileData& data) {
    if (!scenario.directory.empty()) platform::EnsureDirectory(scenario.directory);
    std::string error;
    if (simulation::GenerateMultiFileData(scenario, data, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the files were not generated: " << error;
}

::testing::AssertionResult ReadIntoContext(const simulation::GeneratedMultiFileData& data, const double* matrix,
                                           MultiFileCalibration& context) {
    if (matrix != nullptr) {
        NEWMAT::Matrix transform(4, 4);
        transform << matrix;
        if (!SetParametersFromMatrix(context, transform))
            return ::testing::AssertionFailure() << "the matrix gave no parameters";
    }
    if (!ReadDataFiles(context, "", data.files.data(), static_cast<int>(data.files.size())))
        return ::testing::AssertionFailure() << "the generated files were not read";
    return ::testing::AssertionSuccess();
}

}  // namespace gyracal::testing
