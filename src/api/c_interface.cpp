// The plain C names forward to the C++ entry points, so the two sets cannot drift apart: same
// argument checks, same exception boundary, same run status.

#include "gyracal/gyracal_c.h"

#include <cstddef>

#include "gyracal/gyracal.h"

// The C record is handed to the multi-file run in place of the C++ one, so the two layouts must
// agree to the byte.
static_assert(sizeof(gyracal_data_file_description) == 4116, "the file record is 4116 bytes");
static_assert(sizeof(gyracal_data_file_description) == sizeof(data_file_description),
              "C and C++ file records differ in size");
static_assert(alignof(gyracal_data_file_description) == alignof(data_file_description),
              "C and C++ file records differ in alignment");
static_assert(offsetof(gyracal_data_file_description, scan_file_name) ==
                  offsetof(data_file_description, scanFileName),
              "scan file name moved");
static_assert(offsetof(gyracal_data_file_description, plane_file_name) ==
                  offsetof(data_file_description, planeFileName),
              "plane file name moved");
static_assert(offsetof(gyracal_data_file_description, reserved) ==
                  offsetof(data_file_description, reserved),
              "reserved bytes moved");

constexpr bool SameCode(gyracal_calib_result c, TROVA_CALIB_RESULT cpp) {
    return static_cast<int>(c) == static_cast<int>(cpp);
}
static_assert(SameCode(GYRACAL_CALIB_NONE, TROVA_CALIB_NONE) &&
                  SameCode(GYRACAL_CALIB_NEW_MATRIX_OK, TROVA_CALIB_NEW_MATRIX_OK) &&
                  SameCode(GYRACAL_CALIB_CURRENT_MATRIX_OK, TROVA_CALIB_CURRENT_MATRIX_OK) &&
                  SameCode(GYRACAL_CALIB_FAILED, TROVA_CALIB_FAILED) &&
                  SameCode(GYRACAL_CALIB_NO_DATA, TROVA_CALIB_NO_DATA) &&
                  SameCode(GYRACAL_CALIB_NO_SOLUTION, TROVA_CALIB_NO_SOLUTION),
              "C and C++ result codes differ");

namespace {

// Both records are nothing but char arrays at the same offsets, so the multi-file run reads the
// caller's bytes exactly as it reads its own records.
data_file_description* AsFileDescriptions(const gyracal_data_file_description* files) {
    return reinterpret_cast<data_file_description*>(const_cast<gyracal_data_file_description*>(files));
}

}  // namespace

extern "C" {

// The C++ signature takes a mutable path for historical reasons; the calibration only reads it.
int gyracal_calibrate_basic(const char* input_path, int current_matrix_number, double* result) {
    return fnGyraCalibration(const_cast<char*>(input_path), current_matrix_number, result) ? 1 : 0;
}

// The multi-file run reads the file names and never writes the records.
int gyracal_calibrate_multi(const gyracal_data_file_description* files, int count, int reserved,
                            double* matrix, double* tolerances) {
    return fnGyraCalibrationPro(AsFileDescriptions(files), count, reserved, matrix, tolerances) ? 1 : 0;
}

int gyracal_result(void) { return static_cast<int>(fnGyraCalibResult()); }

int gyracal_progress(void) { return fnGyraCalibProgress(); }

const char* gyracal_version(void) { return GYRACAL_VERSION_STRING; }

#ifdef GYRACAL_WITH_REFINEMENT
int gyracal_has_refinement(void) { return 1; }
#else
int gyracal_has_refinement(void) { return 0; }
#endif

}  // extern "C"
