// The measurement input file reader on arbitrary bytes: no read or write outside the sample arrays,
// no undefined behaviour, the sample count within the capacity, and the public reader with its
// diagnosis taking the same samples as the intake.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "basic/GyraCalibration.h"
#include "gyracal/readers.h"

namespace {

constexpr const char* kInputName = "input.txt";
constexpr const char* kMissingInput = "no-input-here.txt";
constexpr int kNoCurrentMatrix = -1;
constexpr double kSmrRadius = 19.05;
constexpr double kRadiusScale = 1.0;

// One object for the whole process: the reader runs on a reset object, as the constructor runs it,
// without clearing 900 kB of arrays a million times.
std::unique_ptr<GyraCalibration> calibration;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gyracal::fuzz::EnterScratchDirectory();
    calibration = std::make_unique<GyraCalibration>(kNoCurrentMatrix, kSmrRadius, kRadiusScale, kMissingInput);
    gyracal::fuzz::RemoveLastPlaneDataFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!gyracal::fuzz::WriteBytes(kInputName, data, size)) __builtin_trap();
    calibration->resetState();
    const bool enough = calibration->ReadInputFile(kInputName);
    gyracal::fuzz::RemoveLastPlaneDataFile();

    const int count = calibration->sampleCount;
    if (count < 0 || count > kMaxSamples) __builtin_trap();
    if (enough != (count > 10)) __builtin_trap();
    for (int i = 0; i < count; ++i) {
        if (!calibration->sampleValid[i]) __builtin_trap();
    }

    // The object is reused without clearing its arrays, so only the counts are comparable here.
    const gyracal::MeasurementFile file = gyracal::ReadMeasurementFile(kInputName);
    if (!file.readable || file.samples.size() != static_cast<std::size_t>(count)) __builtin_trap();
    if (file.has_end_points != calibration->hasEndPoints) __builtin_trap();
    if (file.stopped_early && (file.stop_line < 1 || file.stop_column < 1)) __builtin_trap();
    return 0;
}
