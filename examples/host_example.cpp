// A host of the exported entry point: one basic calibration of GyraCalibrationInput.txt in the
// working directory against the current matrix 1-Trova.txt (a missing one counts as the identity).
#include <cstdio>
#include "gyracal/gyracal.h"

int main() {
    char input[] = "GyraCalibrationInput.txt";
    double matrix[16];
    const bool rotationFound = fnGyraCalibration(input, 1, matrix);   // current matrix: 1-Trova.txt
    const TROVA_CALIB_RESULT code = fnGyraCalibResult();
    std::printf("rotation %s, result %d\n", rotationFound ? "found" : "not found", static_cast<int>(code));
    if (code == TROVA_CALIB_NEW_MATRIX_OK)
        std::printf("new matrix, translation %.4f %.4f %.4f mm\n", matrix[3], matrix[7], matrix[11]);
    return 0;
}
