// The current-matrix file reader on arbitrary bytes: sixteen single-precision numbers at most, the
// elements it does not parse keep the identity, and the public reader gives the same matrix.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "basic/GyraCalibration.h"
#include "basic/plane_data_file.h"
#include "gyracal/readers.h"

namespace {

constexpr int kMatrixNumber = 7;
constexpr const char* kMissingInput = "no-input-here.txt";
constexpr double kSmrRadius = 19.05;
constexpr double kRadiusScale = 1.0;

std::unique_ptr<GyraCalibration> calibration;
std::string matrixFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gyracal::fuzz::EnterScratchDirectory();
    calibration = std::make_unique<GyraCalibration>(kMatrixNumber, kSmrRadius, kRadiusScale, kMissingInput);
    gyracal::fuzz::RemoveLastPlaneDataFile();
    matrixFile = gyracal::CurrentMatrixFileName(kMatrixNumber);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!gyracal::fuzz::WriteBytes(matrixFile, data, size)) __builtin_trap();
    SetIdentityTransform(calibration->currentTransform);
    if (!calibration->ReadCurrentMatrix(kMatrixNumber)) __builtin_trap();

    // Every element holds a float's value: the identity's or one that was parsed.
    for (double element : calibration->currentTransform) {
        if (element == element && static_cast<double>(static_cast<float>(element)) != element) __builtin_trap();
    }
    const gyracal::MatrixFile file = gyracal::ReadMatrixFile(matrixFile);
    if (!file.readable || file.count < 0 || file.count > 16) __builtin_trap();
    if (std::memcmp(file.matrix.data(), calibration->currentTransform, sizeof calibration->currentTransform) != 0)
        __builtin_trap();
    return 0;
}
