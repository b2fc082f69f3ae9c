#ifndef GYRACAL_GYRACAL_C_H
#define GYRACAL_GYRACAL_C_H

/* The entry points under plain C names, for hosts that cannot call decorated C++ names: C
   programs, Python's ctypes, C# P/Invoke, Delphi. Only C89 types cross this boundary (int for
   truth values), so the header compiles as C89 and as C++. Each function behaves exactly like its
   C++ twin in gyracal.h; both sets share one run status. Link with -lgyracal. */

#include "gyracal/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes returned by gyracal_result. No run produces 4. */
enum gyracal_calib_result {
    GYRACAL_CALIB_NONE = 0,               /* no result yet; a basic run is starting or under way */
    GYRACAL_CALIB_NEW_MATRIX_OK = 1,      /* the newly computed matrix is accepted */
    GYRACAL_CALIB_CURRENT_MATRIX_OK = 2,  /* the current matrix already meets the limits */
    GYRACAL_CALIB_FAILED = 3,             /* no matrix meets the limits, or unusable input */
    GYRACAL_CALIB_NO_DATA = 5,            /* not enough input */
    GYRACAL_CALIB_NO_SOLUTION = 6         /* the estimation did not complete */
};

/* One measurement of a multi-file calibration: a scan file and the tracker's plane file, as
   NUL-terminated paths. 4116 bytes, byte for byte the layout of data_file_description; the
   trailing 20 bytes belong to the caller and are never read. */
typedef struct gyracal_data_file_description {
    char scan_file_name[2048];
    char plane_file_name[2048];
    char reserved[20];
} gyracal_data_file_description;

/* Basic calibration from one measurement input file (NULL: "GyraCalibrationInput.txt" in the
   working directory) against the current matrix in "<current_matrix_number>-Trova.txt".
   `result` receives 16 doubles, row-major. Returns 1 when the new rotation passed its limits,
   else 0 (also for a NULL `result`); the result code comes from gyracal_result. */
GYRACAL_API int gyracal_calibrate_basic(const char* input_path, int current_matrix_number,
                                        double* result);

/* Multi-file calibration over `count` file pairs. `matrix`: 16 doubles, row-major, the starting
   matrix in, the calibrated matrix out. `tolerances` may be NULL; otherwise element 0 is the
   largest accepted per-file spread (mm) and elements 0..count-1 receive the per-file spreads.
   `reserved` is unused. Returns 1 when the run went through to its report, else 0. */
GYRACAL_API int gyracal_calibrate_multi(const gyracal_data_file_description* files, int count,
                                        int reserved, double* matrix, double* tolerances);

/* Result code of the last run (a gyracal_calib_result value); resets the progress to 0. */
GYRACAL_API int gyracal_result(void);

/* Progress of a multi-file run in percent (truncated). Safe to poll from another thread. */
GYRACAL_API int gyracal_progress(void);

/* The library's version, "major.minor.patch"; a static string, never freed. */
GYRACAL_API const char* gyracal_version(void);

#ifdef __cplusplus
}
#endif

#endif
