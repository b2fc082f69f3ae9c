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

/* ---- The recommendation of a run -----------------------------------------------------------------
   One calibration through the library's engine (not the exported functions: nothing is printed, no
   message box is shown, the run status of gyracal_result is left alone), its files written into
   `output_folder`, and the one answer it gives: which matrix to use, why, and whether it may be used.
   Every client of the library (the gyracal tool, Python) shows this same value. */

enum gyracal_matrix_choice {
    GYRACAL_MATRIX_CALIBRATION = 0,   /* the calibration's own matrix */
    GYRACAL_MATRIX_LEAST_SQUARES = 1, /* the least-squares matrix */
    GYRACAL_MATRIX_CURRENT = 2,       /* basic: the current matrix */
    GYRACAL_MATRIX_START = 3,         /* multi-file: the start matrix */
    GYRACAL_MATRIX_NONE = 4           /* the run gave no matrix */
};

enum gyracal_unusable {
    GYRACAL_USABLE = 0,
    GYRACAL_UNUSABLE_NO_MATRIX = 1,
    GYRACAL_UNUSABLE_NOT_FINITE = 2,
    GYRACAL_UNUSABLE_NOT_FIXED_BY_DATA = 3, /* the data do not fix its translation or rotation */
    GYRACAL_UNUSABLE_FAILS_LIMITS = 4,
    GYRACAL_UNUSABLE_NOT_ENOUGH_SAMPLES = 5
};

/* Set `size` to sizeof(gyracal_recommendation) before the call: a library never writes beyond it,
   so a host built with an older header keeps working with a newer library. Texts are UTF-8,
   NUL-terminated, cut at their size. */
typedef struct gyracal_recommendation {
    int size;
    int started;                 /* 0: the run did not start; `error` says why */
    int result;                  /* the run's gyracal_calib_result (0 when it set none) */
    int choice;                  /* a gyracal_matrix_choice value */
    double matrix[16];           /* the recommended matrix, row-major, accessory -> tracker */
    int usable;                  /* 1 when a host may use it */
    int unusable;                /* a gyracal_unusable value */
    int same_as_current;         /* 1 when it is the current (start) matrix itself */
    int has_uncertainty;
    double coverage_factor;      /* k of the expanded figures */
    double degrees_of_freedom;
    double expanded_rotation_deg;
    double expanded_translation_mm;
    double expanded_translation_axes_mm[3];
    char verdict[512];           /* "usable: the least-squares matrix meets the limits, ..." */
    char reason[512];
    char error[256];
} gyracal_recommendation;

/* A basic calibration of `input_path` (NULL: "GyraCalibrationInput.txt") against the current
   matrix in `current_matrix_file` (NULL: none, graded against the identity), refined by least
   squares when `refine` is 1, every file written into `output_folder` (NULL: the working
   directory). Returns 1 when the recommended matrix is usable, else 0 (also when it did not start
   or `out` is NULL or too small). */
GYRACAL_API int gyracal_recommend_basic(const char* input_path, const char* current_matrix_file,
                                        const char* output_folder, int refine, gyracal_recommendation* out);

/* A multi-file calibration over `count` file pairs from `start_matrix` (16 doubles, row-major),
   otherwise as gyracal_recommend_basic. */
GYRACAL_API int gyracal_recommend_multi(const gyracal_data_file_description* files, int count,
                                        const double* start_matrix, const char* output_folder, int refine,
                                        gyracal_recommendation* out);

/* ---- Least-squares refinement ------------------------------------------------------------------
   Fits the data of a calibration by robust least squares to convergence, starting from a matrix
   (normally the one the calibration returned), and states how far that matrix is from the optimum
   against an honest uncertainty. The calibrations themselves are not changed by it. Present only in
   builds with the refinement (Linux builds with Ceres Solver, and the Windows DLL):
   gyracal_has_refinement() says which, and the functions below are absent otherwise. */

/* 1 when this library has the gyracal_refine_* functions, else 0. */
GYRACAL_API int gyracal_has_refinement(void);

enum gyracal_refine_status {
    GYRACAL_REFINE_OK = 0,              /* refined; every figure is filled */
    GYRACAL_REFINE_NOT_ENOUGH_DATA = 1, /* basic: fewer than 5 samples; multi: fewer than 10; no readable file pair, ... */
    GYRACAL_REFINE_BAD_ARGUMENTS = 2,   /* a NULL or non-finite matrix, NULL result, no files */
    GYRACAL_REFINE_SINGULAR = 3,        /* refined, but the data do not fix every parameter: no uncertainty */
    GYRACAL_REFINE_FAILED = 4           /* an internal error (out of memory, a matrix-library fault) */
};

/* What one refinement found. Matrices: 16 doubles, row-major. Uncertainties are standard (k = 1)
   unless named expanded (k = coverage_factor). The standard ones hold every error the data show:
   shared by the residuals of one sample or record, an offset shared by one plane or file (estimated
   from the data), the multi-file plane fits; "formal" ones are sigma^2 (J^T J)^-1 and treat every
   residual as an independent error, which understates shared errors.
   The four fields start_residuals ... residual_capacity are inputs: set them before the call (NULL /
   0 when not wanted) and the
   call copies up to residual_capacity residuals there. Everything else is output. */
typedef struct gyracal_refinement {
    int status;                          /* a gyracal_refine_status value */
    char message[128];
    char verdict[256];                   /* "the calibration matrix is within U of the least-squares optimum (...)" or "... not within ..." */
    char termination[256];               /* the solver's own words for why it stopped */
    double start_matrix[16];
    double matrix[16];                   /* the least-squares optimum */
    int sample_count;                    /* samples fitted (basic: every sample read; multi: every grid sample) */
    int residual_count;
    int cluster_count;                   /* groups of residuals sharing an error (basic: samples; multi: records) */
    int downweighted_count;              /* residuals beyond the robust loss's threshold */
    double start_residual_rms_mm;        /* RMS residual under the starting matrix (gross errors the fit
                                            rejected left out) */
    double residual_rms_mm;              /* ... under the refined matrix */
    double robust_sigma_mm;              /* 1.4826 x median absolute deviation of the refined residuals */
    double loss_threshold_mm;            /* the Huber threshold */
    double direction_weight_mm;          /* basic: weight of the direction residuals; multi: 0 */
    double rotation_standard_deg;        /* basic: the angle about Z; multi: root of the summed variances */
    double rotation_expanded_deg;
    double rotation_axes_standard_deg[3];
    double translation_standard_mm;      /* root of the summed variances of the three components */
    double translation_expanded_mm;
    double translation_axes_standard_mm[3];
    double formal_rotation_standard_deg;
    double formal_translation_standard_mm;
    double condition_number;             /* of the column-scaled Jacobian */
    int iterations;
    int passes;                          /* solves, each with the loss scale re-estimated */
    int converged;                       /* 1 when the last solve met a convergence test */
    double difference_angle_deg;         /* starting matrix against the optimum */
    double difference_distance_mm;
    int start_within_uncertainty;        /* 1 when both differences are within their expanded uncertainty */
    double* start_residuals;             /* in: buffers of residual_capacity entries, or NULL */
    double* residuals;
    int* residual_groups;                /* basic: 0 start point, 1 end point, 2 direction; multi: file index */
    int residual_capacity;
    /* Added later, all outputs: what the uncertainty rests on and the refined matrix's grade. */
    double coverage_factor;              /* k of the expanded uncertainties: the Student t quantile of the
                                            k = 2 coverage (95.45 %) at effective_dof; 2 with many groups */
    double effective_dof;                /* Welch-Satterthwaite degrees of freedom of U (infinity: perfect fit) */
    int group_count;                     /* planes (basic) or files (multi) whose residuals may share an offset */
    double group_offset_sigma_mm;        /* that offset as estimated from the data (sigma; 0: none seen) */
    int group_offset_estimable;          /* 1 when the data can tell such an offset from the transform */
    char uncertainty_warning[512];       /* empty, or why U deserves care (few groups, an offset not told) */
    int start_source;                    /* 0 start_matrix as given, 1 the current matrix, 2 a closed-form estimate */
    int result;                          /* gyracal_calib_result the calibration's grading gives the refined
                                            matrix (0 when not refined) */
    int meets_limits;                    /* 1 when the refined matrix meets the limits by itself */
    char grade[1024];                    /* the grading's checks, one per line: "[pass] rotation: ..." */
    int rejected_count;                  /* of the downweighted residuals, the gross errors (beyond 8 robust
                                            sigma) the fit rejected */
} gyracal_refinement;

/* Refines a basic calibration: the same input file and current-matrix number as
   gyracal_calibrate_basic, every sample read (the robust loss, not the calibration's distance
   filter, decides what each counts for; at least 5), the angle about Z and the translation fitted
   from `start_matrix` (NULL: the current matrix when its file can be read, else a closed-form
   estimate from the samples), then graded by the calibration's limits. Reads the input as a basic
   run does (so it writes one more plane-data file); leaves the run status alone. Returns 1 for
   GYRACAL_REFINE_OK, else 0. */
GYRACAL_API int gyracal_refine_basic(const char* input_path, int current_matrix_number,
                                     const double* start_matrix, gyracal_refinement* result);

/* Refines a multi-file calibration: the same files as gyracal_calibrate_multi; `selection_matrix`
   is the matrix that calibration started from (it chooses the kept samples, as in the run, on
   which the refined matrix is graded), the six parameters are fitted to every sample on the grid
   (the robust loss, not the run's outlier test, decides what each counts for) from `start_matrix`
   (NULL: `selection_matrix`), then graded by the calibration's limits. Leaves the run status
   alone. Returns 1 for GYRACAL_REFINE_OK, else 0. */
GYRACAL_API int gyracal_refine_multi(const gyracal_data_file_description* files, int count,
                                     const double* selection_matrix, const double* start_matrix,
                                     gyracal_refinement* result);

#ifdef __cplusplus
}
#endif

#endif
