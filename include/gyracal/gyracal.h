#ifndef GYRACAL_GYRACAL_H
#define GYRACAL_GYRACAL_H

// The entry points a host application calls. Link with -lgyracal; nothing else is needed.

#include "gyracal/export.h"

// Outcome of the last calibration run, as reported by fnGyraCalibResult. No run produces 4.
enum TROVA_CALIB_RESULT {
    TROVA_CALIB_NONE = 0,               // no result yet; a basic run is starting or under way
    TROVA_CALIB_NEW_MATRIX_OK = 1,      // the newly computed matrix is accepted
    TROVA_CALIB_CURRENT_MATRIX_OK = 2,  // the current matrix already meets the limits and is not beaten
    TROVA_CALIB_FAILED = 3,             // no matrix meets the limits, or unusable multi-file input
    TROVA_CALIB_NO_DATA = 5,            // not enough input
    TROVA_CALIB_NO_SOLUTION = 6         // the estimation did not complete
};

// One measurement of a multi-file calibration: a scan file and the tracker's plane file.
// 4116 bytes; the trailing 20 bytes belong to the caller and are never read.
struct data_file_description {
    char scanFileName[2048];
    char planeFileName[2048];
    char reserved[20];
};

// Basic calibration from one measurement input file (null: "GyraCalibrationInput.txt") against
// the current matrix in "<currentMatrixNumber>-Trova.txt". `result` receives 16 doubles, row-major.
// Returns the rotation-success flag; the result code comes from fnGyraCalibResult.
GYRACAL_API bool fnGyraCalibration(char* inputPath, int currentMatrixNumber, double* result);

// Multi-file calibration over `count` file pairs. `matrix`: 16 doubles, the starting matrix in,
// the calibrated matrix out. `tolerances` may be null; otherwise element 0 is the largest accepted
// per-file spread (mm) and elements 0..count-1 receive the per-file spreads. `reserved` is unused.
GYRACAL_API bool fnGyraCalibrationPro(data_file_description* const files, int count, int reserved,
                                      double* matrix, double* tolerances);

// Result code of the last run; resets the progress to 0.
GYRACAL_API TROVA_CALIB_RESULT fnGyraCalibResult();

// Progress of a multi-file run in percent (truncated). Safe to poll from another thread.
GYRACAL_API int fnGyraCalibProgress();

#endif
