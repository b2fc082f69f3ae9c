#ifndef GYRACAL_GYRACAL_RUN_C_H
#define GYRACAL_GYRACAL_RUN_C_H

/* One calibration per handle, under plain C names: what any compiler's host (Visual C++, Delphi,
   C#, Python's ctypes) can call in gyracal.dll or libgyracal.so. gyracal.hpp wraps it for C++.

     gyracal_basic_options* options = gyracal_basic_options_create();
     gyracal_run* run = gyracal_run_create();
     gyracal_basic_options_set_input_file(options, "GyraCalibrationInput.txt");
     gyracal_basic_options_set_output_folder(options, "run-1");
     gyracal_basic_options_set_progress_callback(options, on_progress, &my_state);
     if (gyracal_run_basic(run, options) != GYRACAL_OK) puts(gyracal_run_error(run));
     else printf("%d %s\n", gyracal_run_result(run), gyracal_run_result_name(run));
     gyracal_run_free(run);
     gyracal_basic_options_free(options);

   Rules of the interface:
   - Handles are made and freed by the library. Nothing is process-wide: every outcome, every error
     is read from the handle it belongs to, so runs on several threads each read their own. One handle
     is used by one thread at a time, except gyracal_run_request_stop (any thread, any time). Runs are
     serialised inside the library; callbacks are called on the thread that started the run and must
     not start another run.
   - Functions returning int return a gyracal_status; after a failure the handle's *_error function
     gives the reason in words (a handle-less failure: gyracal_status_name). Nothing is printed, no
     message box is shown, no exception leaves the library.
   - Strings are UTF-8 and NUL-terminated. Those returned belong to the handle and stay valid until
     the handle runs again, is changed or is freed.
   - Records the library fills (gyracal_run_*_info and friends) carry their size first: set it to
     sizeof the record before the call. The library writes no byte beyond it, so a host built with an
     older header works with a newer library; later versions only add fields at the end.
   - Defaults are the engine's (gyracal/basic.h, gyracal/multifile.h). This header needs C99. */

#include <stddef.h>

#include "gyracal/export.h"
#include "gyracal/gyracal_c.h" /* the result codes, matrix choices and refinement statuses */
#include "gyracal/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gyracal_basic_options gyracal_basic_options;
typedef struct gyracal_multifile_options gyracal_multifile_options;
typedef struct gyracal_run gyracal_run;

enum gyracal_status {
    GYRACAL_OK = 0,
    GYRACAL_ERROR_NULL_ARGUMENT = 1,    /* a handle or a required pointer is NULL */
    GYRACAL_ERROR_INVALID_ARGUMENT = 2, /* a value out of range (the handle's error says which) */
    GYRACAL_ERROR_NOT_STARTED = 3,      /* the run did not start: invalid options, an unreadable file */
    GYRACAL_ERROR_NO_RUN = 4,           /* asked for an outcome the handle's run does not have */
    GYRACAL_ERROR_INDEX = 5,            /* an index beyond the count */
    GYRACAL_ERROR_SIZE = 6,             /* a record's size field is smaller than its first fields */
    GYRACAL_ERROR_OUT_OF_MEMORY = 7,
    GYRACAL_ERROR_INTERNAL = 8
};

/* "ok", "null argument", "invalid argument", "not started", "no run", "index out of range",
   "record too small", "out of memory", "internal error"; "unknown status" otherwise. Static. */
GYRACAL_API const char* gyracal_status_name(int status);

/* GYRACAL_INTERFACE_VERSION of the library (compare with the one of the header built against). */
GYRACAL_API int gyracal_interface_version(void);

/* ---- callbacks ----------------------------------------------------------------------------------
   `user` is the pointer given with the callback, handed back untouched. */

enum gyracal_message_kind {
    GYRACAL_MESSAGE_LINE = 0,  /* a piece of the progress text the exported functions print */
    GYRACAL_MESSAGE_ALERT = 1  /* the text of the error box the exported functions show */
};
/* `percent` 0 to 100, whenever it moves. */
typedef void (*gyracal_progress_callback)(void* user, double percent);
/* `text` is NUL-terminated; `length` bytes without the NUL. */
typedef void (*gyracal_message_callback)(void* user, int kind, const char* text, size_t length);
/* Asked between the run's stages; a non-zero return ends the run there (gyracal_run_info.stopped). */
typedef int (*gyracal_stop_callback)(void* user);

/* Bits of write_files: which files a run writes. */
enum gyracal_output_file {
    GYRACAL_FILE_PLANE_DATA = 1 << 0,      /* basic: "plane_data_<n>.txt" */
    GYRACAL_FILE_CALIBRATED_DATA = 1 << 1, /* basic: "Gyra_Calibrated_Data.txt" (the run needs it) */
    GYRACAL_FILE_ERROR_OUTPUT = 1 << 2,    /* basic: "GyraCalibration_Error_Output.txt" */
    GYRACAL_FILE_BASIC_REPORT = 1 << 3,    /* basic: "TrovaInfiledCalibration_Report_Basic.txt" */
    GYRACAL_FILE_SUMMARY_TABLE = 1 << 4,   /* basic: a row of "GyraCalibration_Summery.txt" */
    GYRACAL_FILE_FINAL_REPORT = 1 << 5     /* multi-file: "TrovaInfiledCalibration_Report_Final.txt" */
};
#define GYRACAL_ALL_FILES 0xffffffffu

/* ---- basic options ------------------------------------------------------------------------------
   Each setter returns a gyracal_status; a NULL path or text clears the option to its default. */

/* One sample in memory: a line in the accessory's frame and the plane (tracker frame) it lies on.
   Fixed layout, 15 doubles (mm; directions and normals are made unit length on intake). */
typedef struct gyracal_basic_sample {
    double start[3];
    double direction[3];
    double end[3];          /* used only when the set has end points */
    double plane_point[3];
    double plane_normal[3];
} gyracal_basic_sample;

GYRACAL_API gyracal_basic_options* gyracal_basic_options_create(void); /* NULL: out of memory */
GYRACAL_API void gyracal_basic_options_free(gyracal_basic_options* options);
/* The reason of the last failed call on this handle ("" after a successful one). */
GYRACAL_API const char* gyracal_basic_options_error(const gyracal_basic_options* options);

/* The measurement input file (default "GyraCalibrationInput.txt" in the working directory). */
GYRACAL_API int gyracal_basic_options_set_input_file(gyracal_basic_options* options, const char* path);
/* Samples in memory in place of the file (copied; at most 3000). NULL: back to the file. */
GYRACAL_API int gyracal_basic_options_set_samples(gyracal_basic_options* options, const gyracal_basic_sample* samples,
                                                  int count, int have_end_points);
/* The current matrix as 16 doubles, row-major; it takes precedence over the file below. NULL: none. */
GYRACAL_API int gyracal_basic_options_set_current_matrix(gyracal_basic_options* options, const double* matrix);
/* Else read from this file (16 numbers, every digit kept); a bad file stops the run before it starts. */
GYRACAL_API int gyracal_basic_options_set_current_matrix_file(gyracal_basic_options* options, const char* path);
/* Else "<number>-Trova.txt" in `folder` (NULL: the output folder), read as the exported function does. */
GYRACAL_API int gyracal_basic_options_set_current_matrix_number(gyracal_basic_options* options, int number,
                                                                const char* folder);
/* 1: a current-matrix file that cannot be opened stops the run (0, the default: the identity). */
GYRACAL_API int gyracal_basic_options_set_require_current_matrix(gyracal_basic_options* options, int require);
/* Where every file of the run goes, created when missing (NULL: where the exported function puts them). */
GYRACAL_API int gyracal_basic_options_set_output_folder(gyracal_basic_options* options, const char* path);
/* gyracal_output_file bits (default GYRACAL_ALL_FILES). */
GYRACAL_API int gyracal_basic_options_set_write_files(gyracal_basic_options* options, unsigned files);
/* 1: each file is written under a temporary name and renamed into place once complete. */
GYRACAL_API int gyracal_basic_options_set_replace_files_safely(gyracal_basic_options* options, int safely);
/* 1: then refine by robust least squares (gyracal_run_refinement). */
GYRACAL_API int gyracal_basic_options_set_refine(gyracal_basic_options* options, int refine);
/* The reflector's radius (mm, default 19.05) and the factor on it in the distance filter (default 1). */
GYRACAL_API int gyracal_basic_options_set_smr_radius(gyracal_basic_options* options, double radius_mm);
GYRACAL_API int gyracal_basic_options_set_radius_scale(gyracal_basic_options* options, double scale);
/* A NULL callback removes it. */
GYRACAL_API int gyracal_basic_options_set_progress_callback(gyracal_basic_options* options,
                                                            gyracal_progress_callback callback, void* user);
GYRACAL_API int gyracal_basic_options_set_message_callback(gyracal_basic_options* options,
                                                           gyracal_message_callback callback, void* user);
GYRACAL_API int gyracal_basic_options_set_stop_callback(gyracal_basic_options* options,
                                                        gyracal_stop_callback callback, void* user);
/* GYRACAL_OK when the options are in range, else GYRACAL_ERROR_INVALID_ARGUMENT and the reason. */
GYRACAL_API int gyracal_basic_options_validate(gyracal_basic_options* options);

/* ---- multi-file options ------------------------------------------------------------------------- */

GYRACAL_API gyracal_multifile_options* gyracal_multifile_options_create(void);
GYRACAL_API void gyracal_multifile_options_free(gyracal_multifile_options* options);
GYRACAL_API const char* gyracal_multifile_options_error(const gyracal_multifile_options* options);

/* Appends one measurement: a scan file and its plane file. */
GYRACAL_API int gyracal_multifile_options_add_files(gyracal_multifile_options* options, const char* scan_path,
                                                    const char* plane_path);
GYRACAL_API int gyracal_multifile_options_clear_files(gyracal_multifile_options* options);
/* The start matrix, 16 doubles row-major (default the identity); NULL: the identity. */
GYRACAL_API int gyracal_multifile_options_set_start_matrix(gyracal_multifile_options* options, const double* matrix);
/* Else read the start from this file (the format of "<n>-Trova.txt"). */
GYRACAL_API int gyracal_multifile_options_set_start_file(gyracal_multifile_options* options, const char* path);
/* enabled 1: a file whose spread under the start is above `tolerance_mm` stops the run (Failed). */
GYRACAL_API int gyracal_multifile_options_set_tolerance(gyracal_multifile_options* options, int enabled,
                                                        double tolerance_mm);
/* 1 (default): compute each file's spread under the start. */
GYRACAL_API int gyracal_multifile_options_set_file_spreads(gyracal_multifile_options* options, int spreads);
GYRACAL_API int gyracal_multifile_options_set_output_folder(gyracal_multifile_options* options, const char* path);
GYRACAL_API int gyracal_multifile_options_set_write_files(gyracal_multifile_options* options, unsigned files);
GYRACAL_API int gyracal_multifile_options_set_replace_files_safely(gyracal_multifile_options* options, int safely);
GYRACAL_API int gyracal_multifile_options_set_refine(gyracal_multifile_options* options, int refine);
GYRACAL_API int gyracal_multifile_options_set_progress_callback(gyracal_multifile_options* options,
                                                                gyracal_progress_callback callback, void* user);
GYRACAL_API int gyracal_multifile_options_set_message_callback(gyracal_multifile_options* options,
                                                               gyracal_message_callback callback, void* user);
GYRACAL_API int gyracal_multifile_options_set_stop_callback(gyracal_multifile_options* options,
                                                            gyracal_stop_callback callback, void* user);
GYRACAL_API int gyracal_multifile_options_validate(gyracal_multifile_options* options);

/* ---- runs --------------------------------------------------------------------------------------- */

GYRACAL_API gyracal_run* gyracal_run_create(void);
GYRACAL_API void gyracal_run_free(gyracal_run* run);
/* The reason of the last failed call on this handle: for GYRACAL_ERROR_NOT_STARTED, why the run did
   not start. "" after a successful call. */
GYRACAL_API const char* gyracal_run_error(const gyracal_run* run);

/* Runs one calibration with the options (read, not kept) and holds its outcome, replacing the previous
   one. GYRACAL_OK when the run started, whatever its result code; a stopped run is GYRACAL_OK too. */
GYRACAL_API int gyracal_run_basic(gyracal_run* run, const gyracal_basic_options* options);
GYRACAL_API int gyracal_run_multifile(gyracal_run* run, const gyracal_multifile_options* options);
/* Asks the handle's run under way, or the next one, to stop at its next question (as a stop callback
   returning 1). Any thread; the request is dropped when that run returns. */
GYRACAL_API int gyracal_run_request_stop(gyracal_run* run);

enum gyracal_run_kind { GYRACAL_RUN_NONE = 0, GYRACAL_RUN_BASIC = 1, GYRACAL_RUN_MULTIFILE = 2 };

/* What a run came to. Basic-only and multi-file-only fields are 0 for the other kind. */
typedef struct gyracal_run_info {
    int size;
    int kind;                     /* gyracal_run_kind; GYRACAL_RUN_NONE before the first run */
    int started;                  /* 0: it did not start (gyracal_run_error says why) */
    int result;                   /* gyracal_calib_result (gyracal_c.h) */
    int stopped;                  /* a stop request ended it early: no result, no grade */
    int graded;                   /* basic: reached its grading (result 1, 2 or 3) */
    int completed;                /* multi-file: went through to its report */
    int result_set;               /* multi-file: 0 when it stopped before setting a result code */
    int rotation_success;         /* basic: what the exported function returns */
    int translation_success;
    int translation_limited;      /* basic: a component beyond 1 mm, caller_matrix got (0, 0, 0) */
    int current_matrix_read;      /* basic: 0 when the current matrix is the identity for want of a file */
    int refined;                  /* multi-file: both passes went through */
    int rejected_by_tolerance;    /* multi-file */
    int samples_read;             /* basic: samples read; multi-file: samples of the grid */
    int samples_used;             /* basic: kept by the distance filter; multi-file: kept samples */
    int plane_data_number;        /* basic: <n> of "plane_data_<n>.txt", -1 when none was written */
    unsigned elapsed_ms;          /* basic */
    double matrix[16];            /* the calibration matrix, row-major (basic: full translation) */
    double caller_matrix[16];     /* basic: what the exported function hands back; multi-file: matrix */
    double reference_matrix[16];  /* basic: the current matrix; multi-file: the start matrix */
} gyracal_run_info;

GYRACAL_API int gyracal_run_get_info(const gyracal_run* run, gyracal_run_info* info);
/* The result code and its name ("new matrix ok", ...); "none" before the first run. Static string. */
GYRACAL_API int gyracal_run_result(const gyracal_run* run);
GYRACAL_API const char* gyracal_run_result_name(const gyracal_run* run);

/* The one answer of the run: which matrix to use, why, and whether it may be used (the values of
   gyracal_matrix_choice and gyracal_unusable in gyracal_c.h). */
typedef struct gyracal_run_recommendation {
    int size;
    int choice;                   /* gyracal_matrix_choice */
    int usable;                   /* 1 when a host may use it */
    int unusable;                 /* gyracal_unusable: why not */
    int same_as_current;          /* 1 when it is the current (start) matrix itself */
    int has_uncertainty;
    double matrix[16];            /* row-major, accessory -> tracker */
    double coverage_factor;       /* k of the expanded figures */
    double degrees_of_freedom;
    double standard_rotation_deg; /* k = 1 */
    double standard_translation_mm;
    double expanded_rotation_deg;
    double expanded_translation_mm;
    double expanded_rotation_axes_deg[3];
    double expanded_translation_axes_mm[3];
    const char* verdict;          /* "usable: ..." or "not usable: ...", the first line of every client */
    const char* reason;           /* one sentence: why this matrix */
} gyracal_run_recommendation;

GYRACAL_API int gyracal_run_get_recommendation(const gyracal_run* run, gyracal_run_recommendation* out);

/* Which grading a check belongs to. */
enum gyracal_grading {
    GYRACAL_GRADING_RUN = 0,            /* the calibration's own grading */
    GYRACAL_GRADING_RECOMMENDATION = 1, /* the checks of the recommended matrix */
    GYRACAL_GRADING_REFINEMENT = 2      /* the least-squares matrix graded by the same limits */
};

typedef struct gyracal_grade_check {
    int size;
    int passed;
    int tested;                   /* 0 when an earlier failure made the comparison moot */
    int file;                     /* file_spread: the file's index; else -1 */
    double figure;                /* the value compared */
    double limit;                 /* what it was compared with */
    const char* id;               /* "rotation", "translation", "current_matrix", "beats_current",
                                     "samples", "mean_distance", "mean_angle", "file_spread" */
    const char* name;             /* "rotation: angle RMS within limit" */
    const char* reason;           /* one line: what was compared with what */
    const char* unit;             /* of figure and limit: "rad", "mm", "deg", "samples" */
} gyracal_grade_check;

/* Checks of one gyracal_grading, in order; the count is -1 for a NULL handle. */
GYRACAL_API int gyracal_run_grade_count(const gyracal_run* run, int grading);
GYRACAL_API int gyracal_run_get_grade_check(const gyracal_run* run, int grading, int index,
                                            gyracal_grade_check* out);

/* What a person should know about the run, one line each. NULL beyond the count. */
GYRACAL_API int gyracal_run_warning_count(const gyracal_run* run);
GYRACAL_API const char* gyracal_run_warning(const gyracal_run* run, int index);

typedef struct gyracal_written_file {
    int size;
    unsigned kind;                /* one gyracal_output_file bit */
    int complete;                 /* 0 when it was opened but not written in full */
    const char* path;             /* as opened: relative paths are relative to the working directory */
} gyracal_written_file;

GYRACAL_API int gyracal_run_file_written_count(const gyracal_run* run);
GYRACAL_API int gyracal_run_get_file_written(const gyracal_run* run, int index, gyracal_written_file* out);

/* What one file pair of a multi-file run contributed (none for a basic run). */
typedef struct gyracal_file_outcome {
    int size;
    int read;                     /* opened and taken into the run */
    int plane_fitted;             /* 0: the fit failed and the normal is (0, 0, 0) */
    int spread_computed;
    int plane_stopped_early;      /* the plane file stopped being numbers before its end */
    long long records;            /* complete records in the scan file */
    long long trailing_bytes;
    long long grid_records;
    long long grid_samples;
    long long kept_samples;
    long long plane_points;
    double plane_normal[3];
    double plane_centroid[3];
    double spread_mm;             /* under the start; -1 with fewer than 5 kept samples */
    const char* scan_path;
    const char* plane_path;
} gyracal_file_outcome;

GYRACAL_API int gyracal_run_file_outcome_count(const gyracal_run* run);
GYRACAL_API int gyracal_run_get_file_outcome(const gyracal_run* run, int index, gyracal_file_outcome* out);

/* The least-squares refinement, when the options asked for one (GYRACAL_ERROR_NO_RUN otherwise).
   status: a gyracal_refine_status value of gyracal_c.h, or 5 when this build has no refinement. */
typedef struct gyracal_run_refinement {
    int size;
    int status;
    int parameter_count;          /* basic 4 (angle about Z, translation), multi-file 6 */
    int sample_count;
    int residual_count;
    int cluster_count;
    int downweighted_count;
    int rejected_count;
    int passes;
    int iterations;
    int converged;
    int start_within_uncertainty;
    int group_count;
    int group_offset_estimable;
    int result;                   /* gyracal_calib_result the calibration's grading gives its matrix */
    int meets_limits;
    double start_matrix[16];
    double matrix[16];            /* the least-squares optimum */
    double start_residual_rms_mm;
    double residual_rms_mm;
    double robust_sigma_mm;
    double loss_threshold_mm;
    double rotation_standard_deg;
    double translation_standard_mm;
    double rotation_axes_standard_deg[3];
    double translation_axes_standard_mm[3];
    double formal_rotation_standard_deg;
    double formal_translation_standard_mm;
    double coverage_factor;
    double expanded_rotation_deg;
    double expanded_translation_mm;
    double effective_dof;
    double group_offset_sigma_mm;
    double condition_number;
    double difference_angle_deg;
    double difference_distance_mm;
    const char* status_name;
    const char* message;          /* why it did not refine, when it did not */
    const char* verdict;
    const char* termination;
    const char* uncertainty_warning;
    const char* start_source;     /* "calibration", "current matrix" or "closed form" */
} gyracal_run_refinement;

GYRACAL_API int gyracal_run_get_refinement(const gyracal_run* run, gyracal_run_refinement* out);
/* The parameter covariance, row-major parameter_count x parameter_count (rotation parameters in rad
   first, then the translation in mm): robust 1 the one the uncertainty rests on, 0 the formal one.
   Copies up to `capacity` values and returns how many there are (-1 without a refinement). */
GYRACAL_API int gyracal_run_refinement_covariance(const gyracal_run* run, int robust, double* values, int capacity);

/* The run's reports: one line, and every figure a person judges a run by. "" before the first run. */
GYRACAL_API const char* gyracal_run_brief_report(const gyracal_run* run);
GYRACAL_API const char* gyracal_run_full_report(const gyracal_run* run);

#ifdef __cplusplus
}
#endif

#endif
