// The run's recommendation under plain C names: the engine's value copied into a sized record,
// nothing recomputed. Never throws across the boundary and never prints.

#include "gyracal/gyracal_c.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "gyracal/basic.h"
#include "gyracal/multifile.h"

namespace {

// Cuts a text that does not fit and still ends it with a terminator: with a capacity of 8,
// "calibration" becomes "calibra" plus the zero byte. The capacity must be at least 1, since 0 - 1
// would wrap to a huge unsigned number.
void CopyText(const std::string& text, char* into, std::size_t capacity) {
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(into, text.data(), n);
    into[n] = '\0';
}

// Maps by name rather than by cast, so the two enums may number their values differently. None and
// a value outside the enum both leave the switch and give GYRACAL_MATRIX_NONE.
int ChoiceNumber(gyracal::MatrixChoice choice) {
    switch (choice) {
        case gyracal::MatrixChoice::Calibration: return GYRACAL_MATRIX_CALIBRATION;
        case gyracal::MatrixChoice::LeastSquares: return GYRACAL_MATRIX_LEAST_SQUARES;
        case gyracal::MatrixChoice::Current: return GYRACAL_MATRIX_CURRENT;
        case gyracal::MatrixChoice::Start: return GYRACAL_MATRIX_START;
        case gyracal::MatrixChoice::None: break;
    }
    return GYRACAL_MATRIX_NONE;
}

// A record the caller sized: filled up to its size (a whole record here; the fields a newer
// library adds go after the ones an older host knows).
bool Usable(const gyracal_recommendation* out) {
    // The cast keeps the comparison signed, so a negative size is refused instead of turning into
    // a huge unsigned number.
    return out != nullptr && out->size >= static_cast<int>(sizeof(gyracal_recommendation));
}

// Needs a record that passed Usable. The return value is the usable flag, so 0 can mean a refused
// call or a finished run with an unusable matrix; `started` and `error` tell the two apart.
int Fill(const std::string& error, gyracal::ResultCode result, const gyracal::Recommendation& r,
         gyracal_recommendation* out) {
    // Saved first because the memset wipes it. Clearing sizeof *out bytes leaves the tail of a
    // larger caller record untouched.
    const int size = out->size;
    std::memset(out, 0, sizeof *out);
    out->size = size;
    // The error text is the sole sign of a run that did not start, so a refusal must pass a text
    // that is not empty.
    out->started = error.empty() ? 1 : 0;
    out->result = static_cast<int>(result);
    out->choice = ChoiceNumber(r.choice);
    std::copy(r.matrix.begin(), r.matrix.end(), out->matrix);
    out->usable = r.usable ? 1 : 0;
    out->unusable = static_cast<int>(r.unusable);
    out->same_as_current = r.same_as_current ? 1 : 0;
    out->has_uncertainty = r.has_uncertainty ? 1 : 0;
    out->coverage_factor = r.coverage_factor;
    out->degrees_of_freedom = r.degrees_of_freedom;
    out->expanded_rotation_deg = r.expanded_rotation_deg;
    out->expanded_translation_mm = r.expanded_translation_mm;
    std::copy(r.expanded_translation_axes_mm.begin(), r.expanded_translation_axes_mm.end(),
              out->expanded_translation_axes_mm);
    CopyText(r.verdict, out->verdict, sizeof out->verdict);
    CopyText(r.reason, out->reason, sizeof out->reason);
    CopyText(error, out->error, sizeof out->error);
    return out->usable;
}

// Reports a refusal through the same record as a run, with the identity as its matrix and
// ResultCode::None as its result.
int Refuse(const char* why, gyracal_recommendation* out) {
    gyracal::Recommendation none;
    none.matrix = gyracal::IdentityMatrix();
    return Fill(why, gyracal::ResultCode::None, none, out);
}

}  // namespace

// Fill casts the reason straight to int, without a mapping like ChoiceNumber, so the C and C++
// numbers have to agree. This stops the build if this pair drifts apart.
static_assert(static_cast<int>(gyracal::Unusable::NotEnoughSamples) == GYRACAL_UNUSABLE_NOT_ENOUGH_SAMPLES,
              "C and C++ reasons differ");

extern "C" {

int gyracal_recommend_basic(const char* input_path, const char* current_matrix_file, const char* output_folder,
                            int refine, gyracal_recommendation* out) {
    // Nothing is written here, not even an error text, because the record may be too small to hold
    // one.
    if (!Usable(out)) return 0;
    try {
        gyracal::BasicOptions options;
        if (input_path != nullptr) options.input_path = input_path;
        if (current_matrix_file != nullptr) {
            options.current_matrix_file = current_matrix_file;
            // A matrix file the caller names is marked as required; with a null name the identity
            // stands in as the current matrix.
            options.require_current_matrix = true;
        } else {
            options.current_matrix = gyracal::IdentityMatrix();
        }
        if (output_folder != nullptr) options.output_folder = output_folder;
        options.replace_files_safely = true;
        options.refine = refine != 0;
        const gyracal::BasicRun run = gyracal::RunBasic(options);
        return Fill(run.error, run.result, run.recommendation, out);
    } catch (...) {
        // An exception must not cross into C code, so it becomes an error text in the record.
        return Refuse("the run could not be set up (out of memory?)", out);
    }
}

int gyracal_recommend_multi(const gyracal_data_file_description* files, int count, const double* start_matrix,
                            const char* output_folder, int refine, gyracal_recommendation* out) {
    if (!Usable(out)) return 0;
    if (files == nullptr || count <= 0) return Refuse("no file pairs given", out);
    if (start_matrix == nullptr) return Refuse("no start matrix given", out);
    try {
        gyracal::MultiFileOptions options;
        for (int i = 0; i < count; ++i) {
            const gyracal_data_file_description& f = files[i];
            // The names sit in fixed arrays, and one that fills its array has no terminator;
            // strnlen stops at the array's end where strlen would read on.
            options.files.push_back({std::string(f.scan_file_name, strnlen(f.scan_file_name, sizeof f.scan_file_name)),
                                     std::string(f.plane_file_name, strnlen(f.plane_file_name, sizeof f.plane_file_name))});
        }
        // The caller's pointer must reach 16 doubles; the length cannot be checked here.
        std::copy(start_matrix, start_matrix + 16, options.start.begin());
        if (output_folder != nullptr) options.output_folder = output_folder;
        options.replace_files_safely = true;
        options.refine = refine != 0;
        const gyracal::MultiFileRun run = gyracal::RunMultiFile(options);
        return Fill(run.error, run.result, run.recommendation, out);
    } catch (...) {
        return Refuse("the run could not be set up (out of memory?)", out);
    }
}

}  // extern "C"
