// A host bound to gyracal.dll the way a Visual C++ program is: through an import library that names
// the entry points by their Visual C++ decorated names, so the loader resolves those names from the
// DLL's export table before main runs. g++ cannot spell such names in C++, so the import-address-table
// slots are reached through a few lines of assembly. The plain C functions come through the same
// import library under their own names.
#include <cstdio>
#include <cstring>

#include "gyracal/gyracal.h"
#include "gyracal/gyracal_c.h"

using CalibrationFunction = bool (*)(char*, int, double*);
using CalibrationProFunction = bool (*)(data_file_description* const, int, int, double*, double*);
using ResultFunction = TROVA_CALIB_RESULT (*)();
using ProgressFunction = int (*)();

asm(".section .rdata,\"dr\"\n"
    ".p2align 3\n"
    ".globl calibration_slot\n"
    "calibration_slot: .quad \"__imp_?fnGyraCalibration@@YA_NPEADHPEAN@Z\"\n"
    ".globl calibration_pro_slot\n"
    "calibration_pro_slot: .quad \"__imp_?fnGyraCalibrationPro@@YA_NQEAUdata_file_description@@HHPEAN1@Z\"\n"
    ".globl result_slot\n"
    "result_slot: .quad \"__imp_?fnGyraCalibResult@@YA?AW4TROVA_CALIB_RESULT@@XZ\"\n"
    ".globl progress_slot\n"
    "progress_slot: .quad \"__imp_?fnGyraCalibProgress@@YAHXZ\"\n"
    ".text\n");  // back where the compiler left off: no code has been emitted yet

extern "C" CalibrationFunction* const calibration_slot;
extern "C" CalibrationProFunction* const calibration_pro_slot;
extern "C" ResultFunction* const result_slot;
extern "C" ProgressFunction* const progress_slot;

int main() {
    const TROVA_CALIB_RESULT fresh = (*result_slot)();
    const int progress = (*progress_slot)();
    // Both starting functions refuse missing buffers without running.
    const bool basic = (*calibration_slot)(nullptr, 1, nullptr);
    const bool multi = (*calibration_pro_slot)(nullptr, 0, 0, nullptr, nullptr);
    const char* version = gyracal_version();
    const int refinement = gyracal_has_refinement();
    std::printf("result %d progress %d basic %d multi %d version %s refinement %d c-result %d\n",
                static_cast<int>(fresh), progress, basic, multi, version, refinement, gyracal_result());
    const bool cNames = version != nullptr && std::strchr(version, '.') != nullptr &&
                        refinement == GYRACAL_HAS_REFINEMENT_EXPECTED && gyracal_result() == 0;
    return fresh == TROVA_CALIB_NONE && progress == 0 && !basic && !multi && cNames ? 0 : 1;
}
