// A whole basic calibration through the exported function on a fuzzed input file and, optionally, a
// fuzzed current-matrix file, in the scratch working directory.
//
// Input: one byte of options (bit 0: a current-matrix file follows; bit 1: the default input file
// name in the working directory instead of a path with a folder), with bit 0 one byte n and n bytes
// of current-matrix file, then the measurement input file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "gyracal/gyracal.h"
#include "basic/plane_data_file.h"

namespace {

constexpr std::uint8_t kMatrixFileBit = 0x01;
constexpr std::uint8_t kDefaultNameBit = 0x02;
constexpr int kMatrixNumber = 3;
constexpr const char* kFolder = "runs";
constexpr const char* kDefaultInput = "GyraCalibrationInput.txt";
constexpr const char* kFolderInput = "runs/input.txt";
constexpr const char* kSummaryFiles[] = {"GyraCalibration_Summery.txt", "runs/GyraCalibration_Summery.txt"};
// Never a value a run writes into the caller's matrix.
constexpr double kUntouched = -12345.5;

bool Untouched(const double* matrix) {
    return std::all_of(matrix, matrix + 16, [](double v) { return v == kUntouched; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gyracal::fuzz::EnterScratchDirectory();
    std::filesystem::create_directory(kFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gyracal::fuzz::ByteReader input(data, size);
    const std::uint8_t options = input.Byte();
    const std::string matrixFile = gyracal::CurrentMatrixFileName(kMatrixNumber);
    std::remove(matrixFile.c_str());
    if (options & kMatrixFileBit) {
        const std::string matrix = input.Take(input.Byte());
        if (!gyracal::fuzz::WriteBytes(matrixFile, reinterpret_cast<const std::uint8_t*>(matrix.data()),
                                       matrix.size())) {
            __builtin_trap();
        }
    }
    const bool defaultName = (options & kDefaultNameBit) != 0;
    std::string inputPath = defaultName ? kDefaultInput : kFolderInput;
    if (!gyracal::fuzz::WriteBytes(inputPath, input.Position(), input.Remaining())) __builtin_trap();

    double result[16];
    std::fill(result, result + 16, kUntouched);
    const bool rotationPassed = fnGyraCalibration(defaultName ? nullptr : inputPath.data(), kMatrixNumber, result);
    const TROVA_CALIB_RESULT code = fnGyraCalibResult();

    gyracal::fuzz::RemoveLastPlaneDataFile();
    for (const char* summary : kSummaryFiles) std::remove(summary);

    switch (code) {
        case TROVA_CALIB_NEW_MATRIX_OK:
        case TROVA_CALIB_CURRENT_MATRIX_OK:
        case TROVA_CALIB_FAILED:
            // Graded: the matrix reached the caller.
            if (Untouched(result)) __builtin_trap();
            break;
        case TROVA_CALIB_NO_DATA:
        case TROVA_CALIB_NO_SOLUTION:
            // Stopped early: false and the caller's matrix as it was.
            if (rotationPassed || !Untouched(result)) __builtin_trap();
            break;
        default:
            __builtin_trap();
    }
    return 0;
}
