// The option handles of the per-run C interface: each setter writes one field of the engine's
// options, so the C host has every option the C++ engine has and no other meaning for it. Never
// throws across the boundary and never prints.

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "api/run_c_handles.h"
#include "gyracal/gyracal_run_c.h"

namespace {

using gyracal::c_run::Report;

// Runs `change` on the handle's options; a failure leaves its reason in the handle.
template <typename Handle, typename Change>
int Set(Handle* handle, Change change) {
    // Without a handle there is nowhere to keep a text, so the status alone reports it.
    if (handle == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    try {
        // `change` returns null when it has written its field, or a fixed text when it refuses the
        // value. A setter that can refuse must test before it writes, since nothing is rolled back
        // here.
        const char* why = change(handle->options);
        if (why != nullptr) return Report(handle->error, GYRACAL_ERROR_INVALID_ARGUMENT, why);
        // Clearing on success keeps the stored text about the latest call, not about an older
        // failure.
        handle->error.clear();
        return GYRACAL_OK;
    } catch (const std::bad_alloc&) {
        // Report swallows a second failure while storing the text, so the status reaches the host
        // even when memory is short.
        return Report(handle->error, GYRACAL_ERROR_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
        return Report(handle->error, GYRACAL_ERROR_INTERNAL, "internal error");
    }
}

// A std::string must not be built from a null pointer, so null becomes the empty string. That lets
// a host take back a path it set earlier.
std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// Reads 16 doubles without a check; the setters deal with a null pointer before they call it,
// because null has its own meaning in each.
gyracal::Matrix4 MatrixFrom(const double* values) {
    gyracal::Matrix4 matrix{};
    std::copy(values, values + 16, matrix.begin());
    return matrix;
}

// Asks the engine about the options as a whole, where a setter sees just its own value. It leaves
// the options alone but writes the handle's error, which is why the handle is not const.
template <typename Handle>
int Validate(Handle* handle) {
    if (handle == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    try {
        std::string why;
        // Report copies the text into the handle, so it outlives the local string.
        if (!handle->options.IsValid(&why)) return Report(handle->error, GYRACAL_ERROR_INVALID_ARGUMENT, why.c_str());
        handle->error.clear();
        return GYRACAL_OK;
    } catch (...) {
        return Report(handle->error, GYRACAL_ERROR_OUT_OF_MEMORY, "out of memory");
    }
}

// The pointer belongs to the handle: it holds until the next call that changes the error or frees
// the handle, so a host that needs the text longer must copy it.
template <typename Handle>
const char* ErrorOf(const Handle* handle) {
    return handle == nullptr ? "null handle" : handle->error.c_str();
}

// One body serves the progress, message and stop callbacks: the two member pointers pick the
// function slot and the user slot that belong together. It does not go through Set because it
// changes `callbacks`, not `options`.
template <typename Handle, typename Callback>
int SetCallback(Handle* handle, Callback gyracal::c_run::Callbacks::*field, void* gyracal::c_run::Callbacks::*user,
                Callback callback, void* user_pointer) {
    if (handle == nullptr) return GYRACAL_ERROR_NULL_ARGUMENT;
    handle->callbacks.*field = callback;
    // Removing a callback drops its user pointer too, so the handle keeps no pointer to an object
    // the host may be about to destroy.
    handle->callbacks.*user = callback == nullptr ? nullptr : user_pointer;
    handle->error.clear();
    return GYRACAL_OK;
}

}  // namespace

extern "C" {

// ---- basic ----------------------------------------------------------------------------------------

gyracal_basic_options* gyracal_basic_options_create(void) { return new (std::nothrow) gyracal_basic_options(); }

// Deleting null does nothing, so a host may free a handle whose creation failed.
void gyracal_basic_options_free(gyracal_basic_options* options) { delete options; }

const char* gyracal_basic_options_error(const gyracal_basic_options* options) { return ErrorOf(options); }

// The path is only stored here; this call does not open the file.
int gyracal_basic_options_set_input_file(gyracal_basic_options* options, const char* path) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.input_path = Text(path);
        return nullptr;
    });
}

// Takes over a copy of the samples, so the host may free its array after the call. A null array
// means no samples were given, while a valid array with a count of 0 sets an empty list; the
// options keep these two apart.
int gyracal_basic_options_set_samples(gyracal_basic_options* options, const gyracal_basic_sample* samples, int count,
                                      int have_end_points) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        // The count is not looked at here, so null with a leftover count still clears. The end
        // point flag is reset as well, so that it cannot outlive the samples it described.
        if (samples == nullptr) {
            o.samples.reset();
            o.samples_have_end_points = false;
            return nullptr;
        }
        // Tested before the cast below, where -1 would become a huge size. The text spells out the
        // number, so it has to change together with kBasicMaxSamples.
        if (count < 0 || count > gyracal::kBasicMaxSamples) return "the sample count must be 0 to 3000";
        // Filled to the side and moved in at the end: if the allocation throws, the options still
        // hold their earlier samples.
        std::vector<gyracal::BasicSample> copied(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const gyracal_basic_sample& from = samples[i];
            gyracal::BasicSample& to = copied[static_cast<std::size_t>(i)];
            std::copy(from.start, from.start + 3, to.start.begin());
            std::copy(from.direction, from.direction + 3, to.direction.begin());
            std::copy(from.end, from.end + 3, to.end.begin());
            std::copy(from.plane_point, from.plane_point + 3, to.plane_point.begin());
            std::copy(from.plane_normal, from.plane_normal + 3, to.plane_normal.begin());
        }
        o.samples = std::move(copied);
        // The end points are copied either way; this flag tells the engine whether they mean
        // anything.
        o.samples_have_end_points = have_end_points != 0;
        return nullptr;
    });
}

// Null takes the matrix back to "not given", which differs from giving an identity matrix. A
// matrix file or number set earlier is left in place.
int gyracal_basic_options_set_current_matrix(gyracal_basic_options* options, const double* matrix) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        if (matrix == nullptr) o.current_matrix.reset();
        else o.current_matrix = MatrixFrom(matrix);
        return nullptr;
    });
}

int gyracal_basic_options_set_current_matrix_file(gyracal_basic_options* options, const char* path) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.current_matrix_file = Text(path);
        return nullptr;
    });
}

// The number is stored without a range test, and a null folder becomes the empty string. Both are
// replaced together, so a folder from an earlier call does not linger.
int gyracal_basic_options_set_current_matrix_number(gyracal_basic_options* options, int number, const char* folder) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.current_matrix_number = number;
        o.current_matrix_folder = Text(folder);
        return nullptr;
    });
}

int gyracal_basic_options_set_require_current_matrix(gyracal_basic_options* options, int require) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.require_current_matrix = require != 0;
        return nullptr;
    });
}

int gyracal_basic_options_set_output_folder(gyracal_basic_options* options, const char* path) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.output_folder = Text(path);
        return nullptr;
    });
}

// The bits are stored as given; none are masked out or refused here.
int gyracal_basic_options_set_write_files(gyracal_basic_options* options, unsigned files) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.write_files = files;
        return nullptr;
    });
}

int gyracal_basic_options_set_replace_files_safely(gyracal_basic_options* options, int safely) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.replace_files_safely = safely != 0;
        return nullptr;
    });
}

int gyracal_basic_options_set_refine(gyracal_basic_options* options, int refine) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        o.refine = refine != 0;
        return nullptr;
    });
}

// The ranges are the engine's (IsValid, which the run checks again): a value out of range is refused
// at the setter that gave it, and the options keep their previous value.
int gyracal_basic_options_set_smr_radius(gyracal_basic_options* options, double radius_mm) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        // Written as a negated test for a good value, so NaN is refused along with 0, negative
        // numbers and infinity. Infinity needs isfinite, since it is greater than 0.
        if (!(std::isfinite(radius_mm) && radius_mm > 0.0)) return "smr_radius must be a positive number";
        o.smr_radius = radius_mm;
        return nullptr;
    });
}

int gyracal_basic_options_set_radius_scale(gyracal_basic_options* options, double scale) {
    return Set(options, [&](gyracal::BasicOptions& o) -> const char* {
        // The same test as for the radius: 0.5 is stored, while 0 and -1 are refused.
        if (!(std::isfinite(scale) && scale > 0.0)) return "radius_scale must be a positive number";
        o.radius_scale = scale;
        return nullptr;
    });
}

// The user pointer is kept as it is and its object is not copied, so the host must keep that
// object alive for as long as the callback may be called.
int gyracal_basic_options_set_progress_callback(gyracal_basic_options* options, gyracal_progress_callback callback,
                                                void* user) {
    return SetCallback(options, &gyracal::c_run::Callbacks::progress, &gyracal::c_run::Callbacks::progress_user,
                       callback, user);
}

int gyracal_basic_options_set_message_callback(gyracal_basic_options* options, gyracal_message_callback callback,
                                               void* user) {
    return SetCallback(options, &gyracal::c_run::Callbacks::messages, &gyracal::c_run::Callbacks::messages_user,
                       callback, user);
}

// Passing a null callback removes an earlier one, as with the other two callbacks.
int gyracal_basic_options_set_stop_callback(gyracal_basic_options* options, gyracal_stop_callback callback,
                                            void* user) {
    return SetCallback(options, &gyracal::c_run::Callbacks::stop, &gyracal::c_run::Callbacks::stop_user, callback,
                       user);
}

// Lets a host learn of a bad combination before it starts a run; the reason is then read with
// gyracal_basic_options_error.
int gyracal_basic_options_validate(gyracal_basic_options* options) { return Validate(options); }

// ---- multi-file -----------------------------------------------------------------------------------

gyracal_multifile_options* gyracal_multifile_options_create(void) {
    // The nothrow form gives null when there is no memory for the handle, since C code cannot
    // catch bad_alloc.
    return new (std::nothrow) gyracal_multifile_options();
}

void gyracal_multifile_options_free(gyracal_multifile_options* options) { delete options; }

const char* gyracal_multifile_options_error(const gyracal_multifile_options* options) { return ErrorOf(options); }

int gyracal_multifile_options_add_files(gyracal_multifile_options* options, const char* scan_path,
                                        const char* plane_path) {
    // Tested ahead of Set for two reasons: a text returned from the change would be reported as an
    // invalid argument, and the strings below must not be built from null. A null handle skips
    // this test, as it has no error field to write, and is refused by Set.
    if (options != nullptr && (scan_path == nullptr || plane_path == nullptr))
        return Report(options->error, GYRACAL_ERROR_NULL_ARGUMENT, "a file pair needs a scan path and a plane path");
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        // Each call adds one pair after those already there, and a pair given twice is kept twice.
        // A host that reuses a handle calls gyracal_multifile_options_clear_files first.
        o.files.push_back({scan_path, plane_path});
        return nullptr;
    });
}

// Empties the list of pairs and nothing else, so the start matrix, tolerance and callbacks carry
// over to the next set of files.
int gyracal_multifile_options_clear_files(gyracal_multifile_options* options) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.files.clear();
        return nullptr;
    });
}

// Null gives the identity here, where the basic setter clears its matrix: this field is a plain
// matrix and has no "not given" state.
int gyracal_multifile_options_set_start_matrix(gyracal_multifile_options* options, const double* matrix) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.start = matrix == nullptr ? gyracal::IdentityMatrix() : MatrixFrom(matrix);
        return nullptr;
    });
}

// Stored beside the start matrix; setting one does not clear the other. Null or an empty path
// takes the file back.
int gyracal_multifile_options_set_start_file(gyracal_multifile_options* options, const char* path) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.start_file = Text(path);
        return nullptr;
    });
}

// The switch is separate from the value because 0 mm is a valid tolerance and so cannot stand for
// "off". With `enabled` at 0 the value is not examined, and even NaN is accepted.
int gyracal_multifile_options_set_tolerance(gyracal_multifile_options* options, int enabled, double tolerance_mm) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        if (enabled == 0) {
            o.tolerance_mm.reset();
            return nullptr;
        }
        // At least 0 here, where the radius must be above 0: 0 and 0.05 are stored, -0.1 and
        // infinity are refused. A refusal leaves an earlier tolerance in force.
        if (!(std::isfinite(tolerance_mm) && tolerance_mm >= 0.0))
            return "the tolerance must be a finite number of at least 0 mm";
        o.tolerance_mm = tolerance_mm;
        return nullptr;
    });
}

// Any nonzero number turns the option on, as C has no bool in this interface.
int gyracal_multifile_options_set_file_spreads(gyracal_multifile_options* options, int spreads) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.file_spreads = spreads != 0;
        return nullptr;
    });
}

// Null stores an empty folder name, the same as passing an empty string.
int gyracal_multifile_options_set_output_folder(gyracal_multifile_options* options, const char* path) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.output_folder = Text(path);
        return nullptr;
    });
}

int gyracal_multifile_options_set_write_files(gyracal_multifile_options* options, unsigned files) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.write_files = files;
        return nullptr;
    });
}

// Changes just this handle, so two handles can replace their files in different ways.
int gyracal_multifile_options_set_replace_files_safely(gyracal_multifile_options* options, int safely) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.replace_files_safely = safely != 0;
        return nullptr;
    });
}

int gyracal_multifile_options_set_refine(gyracal_multifile_options* options, int refine) {
    return Set(options, [&](gyracal::MultiFileOptions& o) -> const char* {
        o.refine = refine != 0;
        return nullptr;
    });
}

// The callback lives in the handle beside the options, so clearing the files or changing a setting
// does not remove it.
int gyracal_multifile_options_set_progress_callback(gyracal_multifile_options* options,
                                                    gyracal_progress_callback callback, void* user) {
    return SetCallback(options, &gyracal::c_run::Callbacks::progress, &gyracal::c_run::Callbacks::progress_user,
                       callback, user);
}

int gyracal_multifile_options_set_message_callback(gyracal_multifile_options* options,
                                                   gyracal_message_callback callback, void* user) {
    return SetCallback(options, &gyracal::c_run::Callbacks::messages, &gyracal::c_run::Callbacks::messages_user,
                       callback, user);
}

int gyracal_multifile_options_set_stop_callback(gyracal_multifile_options* options, gyracal_stop_callback callback,
                                                void* user) {
    return SetCallback(options, &gyracal::c_run::Callbacks::stop, &gyracal::c_run::Callbacks::stop_user, callback,
                       user);
}

// The same check as for the basic options, on this handle's own IsValid; a success also clears an
// error left by an earlier setter.
int gyracal_multifile_options_validate(gyracal_multifile_options* options) { return Validate(options); }

}  // extern "C"
