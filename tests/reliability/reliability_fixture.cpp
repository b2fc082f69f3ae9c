/*
 * Generates repeatable calibration data from fixed seeds and wraps the exported calls so that
 * tests can tell what a run did. The generators write under relative names, so a test needs its
 * own working directory before calling them. A marker put into the result matrix before a basic
 * run lets Untouched tell afterwards whether the run wrote to it.
 */
#include "reliability/reliability_fixture.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "basic/plane_data_file.h"
#include "platform/platform.h"
#include "simulation/basic_simulation.h"
#include "support/test_support.h"

namespace gyracal::reliability {

namespace {

// Standard output and error of a run (the search's iteration lines, the solver's summaries, the
// error message) are captured so that the test log shows only failures.
class Quiet {
public:
    // GoogleTest allows one capture per stream at a time, so a Quiet must not exist while another
    // capture is active, nor on two threads at once.
    Quiet() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
    }
    ~Quiet() {
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
    }
};

}  // namespace

std::string BasicInputText(int samples) {
    simulation::BasicSimulationOptions options;
    options.seed = 17;
    options.sampleCount = samples;
    options.pointNoiseMm = 0.005;
    options.directionNoise = 0.00005;
    const simulation::BasicSimulation simulation = simulation::SimulateBasicCalibration(options);
    const std::string path = "generated-input.txt";
    EXPECT_TRUE(simulation::WriteMeasurementInputFile(path, simulation));
    const std::string text = testing::ReadFileBytes(path);
    // Only the text is handed on; the caller writes it back, whole or damaged, under a name of its
    // own.
    std::remove(path.c_str());
    return text;
}

simulation::GeneratedMultiFileData MultiFileData(int files) {
    simulation::MultiFileScenario scenario;
    scenario.seed = 7;
    scenario.files = files;
    scenario.recordsPerFile = 90;
    scenario.pointsPerRecord = 400;
    scenario.scanNoiseMm = 0.01;
    scenario.planeNoiseMm = 0.005;
    scenario.startRotationErrorDegrees = 0.2;
    scenario.startTranslationErrorMm = 0.5;
    scenario.directory = "data";
    platform::EnsureDirectory(scenario.directory);
    simulation::GeneratedMultiFileData data;
    std::string error;
    EXPECT_TRUE(simulation::GenerateMultiFileData(scenario, data, &error)) << error;
    return data;
}

bool RunBasic(const char* inputPath, int currentMatrixNumber, double* result) {
    std::fill(result, result + 16, kUntouched);
    Quiet quiet;
    return fnGyraCalibration(const_cast<char*>(inputPath), currentMatrixNumber, result);
}

// `matrix` carries the start in and the result out, so unlike RunBasic no marker is written over
// it.
bool RunMultiFile(data_file_description* files, int count, double* matrix, double* tolerances) {
    Quiet quiet;
    return fnGyraCalibrationPro(files, count, 0, matrix, tolerances);
}

// The marker is exactly representable as a double, so == is reliable; one changed value out of 16
// gives false.
bool Untouched(const double* matrix) {
    return std::all_of(matrix, matrix + 16, [](double v) { return v == kUntouched; });
}

int LineCount(const std::string& path) {
    const std::string text = testing::ReadFileBytes(path);
    // Newline characters are counted, so a last line without one is left out: "a\nb" gives 1.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// If the next free number is 5, this names file 4, so ask before another run takes a number.
std::string LastPlaneDataFile() { return PlaneDataFileName(NextPlaneDataFileNumber() - 1); }

}  // namespace gyracal::reliability
