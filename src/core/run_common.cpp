/*
 * Helpers for the shared run types: an identity matrix, a printable name for a result code, and a
 * test that separates two checks by id from the rest.
 */
#include "gyracal/run_common.h"

namespace gyracal {

Matrix4 IdentityMatrix() {
    Matrix4 m{};
    // Steps of 5 land on the row-major diagonal: 0, 5, 10 and 15.
    for (int i = 0; i < 16; i += 5) m[static_cast<std::size_t>(i)] = 1.0;
    return m;
}

const char* ResultName(ResultCode code) {
    switch (code) {
        case ResultCode::None: return "none";
        case ResultCode::NewMatrixOk: return "new matrix ok";
        case ResultCode::CurrentMatrixOk: return "current matrix ok";
        case ResultCode::Failed: return "failed";
        case ResultCode::NoData: return "no data";
        case ResultCode::NoSolution: return "no solution";
    }
    // Reached when a number cast to ResultCode matches none of the cases.
    return "unknown";
}

bool IsLimitCheck(const GradeCheck& check) { return check.id != "current_matrix" && check.id != "beats_current"; }

const char* Version() { return GYRACAL_VERSION_STRING; }

}  // namespace gyracal
