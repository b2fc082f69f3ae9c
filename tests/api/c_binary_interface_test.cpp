// The binary interface of the C functions as hosts compiled against it see it: every record's size
// and field offsets, and every exported C name. Hosts built once keep working with later libraries,
// so these only ever grow: a record gains fields at its end, the list gains names. The numbers hold
// for both 64-bit ABIs the library ships for (LP64 Linux, LLP64 Windows): the records use no `long`.

#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "gyracal/gyracal_c.h"
#include "gyracal/gyracal_run_c.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace {

// Checks the C records and C function names against tables written out by hand. The layout table
// pairs each literal number with what sizeof or offsetof gives in this build, and one loop
// compares the pairs. The name table is checked twice: against the first words of the lines in the
// Visual C++ definition file and, except on Windows, against the shared library loaded at run
// time. A last test compares the version macros of the headers with what the linked functions
// return. The tests share nothing but these constant tables, so they can run alone or in any
// order.
struct Layout {
    // Printed when a comparison fails. It points to a string literal made by the macros below, so
    // nothing has to own or free it.
    const char* what;
    // The promised number of bytes, typed in by hand. Deriving it from the headers would make the
    // comparison true whatever the headers say.
    std::size_t expected;
    // The number of bytes this compiler arrives at, from the headers as they are now.
    std::size_t actual;
};

// The record's name is used both as text and as a type: SIZE(gyracal_written_file, 24) becomes
// Layout{"gyracal_written_file", 24, sizeof(gyracal_written_file)}. The order of the three values
// has to follow the order of the members of Layout.
#define SIZE(record, bytes) Layout{#record, bytes, sizeof(record)}
// Adjacent literals join, so the label of the last field of gyracal_written_file reads
// "gyracal_written_file.path". As offsetof needs the field to exist, a renamed or removed field
// stops the build instead of failing the test.
#define FIELD(record, field, offset) Layout{#record "." #field, offset, offsetof(record, field)}

// The numbers also fix the room a field has: in gyracal_recommendation, matrix starts at 16 and
// usable at 144, which leaves 128 bytes, or sixteen 8-byte doubles. When a record grows at its
// end, its SIZE number changes and a FIELD entry is added, while the existing offsets stay as they
// are. A new field small enough to fit into the padding at the end leaves sizeof unchanged, so the
// SIZE entry alone would not reveal it.
const Layout kLayouts[] = {
    SIZE(gyracal_data_file_description, 4116),
    FIELD(gyracal_data_file_description, scan_file_name, 0),
    FIELD(gyracal_data_file_description, plane_file_name, 2048), FIELD(gyracal_data_file_description, reserved, 4096),
    SIZE(gyracal_recommendation, 1496),
    FIELD(gyracal_recommendation, size, 0), FIELD(gyracal_recommendation, started, 4),
    FIELD(gyracal_recommendation, result, 8), FIELD(gyracal_recommendation, choice, 12),
    FIELD(gyracal_recommendation, matrix, 16), FIELD(gyracal_recommendation, usable, 144),
    FIELD(gyracal_recommendation, unusable, 148), FIELD(gyracal_recommendation, same_as_current, 152),
    FIELD(gyracal_recommendation, has_uncertainty, 156), FIELD(gyracal_recommendation, coverage_factor, 160),
    FIELD(gyracal_recommendation, degrees_of_freedom, 168), FIELD(gyracal_recommendation, expanded_rotation_deg, 176),
    FIELD(gyracal_recommendation, expanded_translation_mm, 184),
    FIELD(gyracal_recommendation, expanded_translation_axes_mm, 192), FIELD(gyracal_recommendation, verdict, 216),
    FIELD(gyracal_recommendation, reason, 728), FIELD(gyracal_recommendation, error, 1240),
    SIZE(gyracal_refinement, 2728),
    FIELD(gyracal_refinement, status, 0), FIELD(gyracal_refinement, message, 4),
    FIELD(gyracal_refinement, verdict, 132), FIELD(gyracal_refinement, termination, 388),
    FIELD(gyracal_refinement, start_matrix, 648), FIELD(gyracal_refinement, matrix, 776),
    FIELD(gyracal_refinement, sample_count, 904), FIELD(gyracal_refinement, residual_count, 908),
    FIELD(gyracal_refinement, cluster_count, 912), FIELD(gyracal_refinement, downweighted_count, 916),
    FIELD(gyracal_refinement, start_residual_rms_mm, 920), FIELD(gyracal_refinement, residual_rms_mm, 928),
    FIELD(gyracal_refinement, robust_sigma_mm, 936), FIELD(gyracal_refinement, loss_threshold_mm, 944),
    FIELD(gyracal_refinement, direction_weight_mm, 952), FIELD(gyracal_refinement, rotation_standard_deg, 960),
    FIELD(gyracal_refinement, rotation_expanded_deg, 968), FIELD(gyracal_refinement, rotation_axes_standard_deg, 976),
    FIELD(gyracal_refinement, translation_standard_mm, 1000),
    FIELD(gyracal_refinement, translation_expanded_mm, 1008),
    FIELD(gyracal_refinement, translation_axes_standard_mm, 1016),
    FIELD(gyracal_refinement, formal_rotation_standard_deg, 1040),
    FIELD(gyracal_refinement, formal_translation_standard_mm, 1048),
    FIELD(gyracal_refinement, condition_number, 1056), FIELD(gyracal_refinement, iterations, 1064),
    FIELD(gyracal_refinement, passes, 1068), FIELD(gyracal_refinement, converged, 1072),
    FIELD(gyracal_refinement, difference_angle_deg, 1080), FIELD(gyracal_refinement, difference_distance_mm, 1088),
    FIELD(gyracal_refinement, start_within_uncertainty, 1096), FIELD(gyracal_refinement, start_residuals, 1104),
    FIELD(gyracal_refinement, residuals, 1112), FIELD(gyracal_refinement, residual_groups, 1120),
    FIELD(gyracal_refinement, residual_capacity, 1128), FIELD(gyracal_refinement, coverage_factor, 1136),
    FIELD(gyracal_refinement, effective_dof, 1144), FIELD(gyracal_refinement, group_count, 1152),
    FIELD(gyracal_refinement, group_offset_sigma_mm, 1160), FIELD(gyracal_refinement, group_offset_estimable, 1168),
    FIELD(gyracal_refinement, uncertainty_warning, 1172), FIELD(gyracal_refinement, start_source, 1684),
    FIELD(gyracal_refinement, result, 1688), FIELD(gyracal_refinement, meets_limits, 1692),
    FIELD(gyracal_refinement, grade, 1696), FIELD(gyracal_refinement, rejected_count, 2720),
    SIZE(gyracal_basic_sample, 120),
    FIELD(gyracal_basic_sample, start, 0), FIELD(gyracal_basic_sample, direction, 24),
    FIELD(gyracal_basic_sample, end, 48), FIELD(gyracal_basic_sample, plane_point, 72),
    FIELD(gyracal_basic_sample, plane_normal, 96),
    SIZE(gyracal_run_info, 456),
    FIELD(gyracal_run_info, size, 0), FIELD(gyracal_run_info, kind, 4), FIELD(gyracal_run_info, started, 8),
    FIELD(gyracal_run_info, result, 12), FIELD(gyracal_run_info, stopped, 16), FIELD(gyracal_run_info, graded, 20),
    FIELD(gyracal_run_info, completed, 24), FIELD(gyracal_run_info, result_set, 28),
    FIELD(gyracal_run_info, rotation_success, 32), FIELD(gyracal_run_info, translation_success, 36),
    FIELD(gyracal_run_info, translation_limited, 40), FIELD(gyracal_run_info, current_matrix_read, 44),
    FIELD(gyracal_run_info, refined, 48), FIELD(gyracal_run_info, rejected_by_tolerance, 52),
    FIELD(gyracal_run_info, samples_read, 56), FIELD(gyracal_run_info, samples_used, 60),
    FIELD(gyracal_run_info, plane_data_number, 64), FIELD(gyracal_run_info, elapsed_ms, 68),
    FIELD(gyracal_run_info, matrix, 72), FIELD(gyracal_run_info, caller_matrix, 200),
    FIELD(gyracal_run_info, reference_matrix, 328),
    SIZE(gyracal_run_recommendation, 264),
    FIELD(gyracal_run_recommendation, size, 0), FIELD(gyracal_run_recommendation, choice, 4),
    FIELD(gyracal_run_recommendation, usable, 8), FIELD(gyracal_run_recommendation, unusable, 12),
    FIELD(gyracal_run_recommendation, same_as_current, 16), FIELD(gyracal_run_recommendation, has_uncertainty, 20),
    FIELD(gyracal_run_recommendation, matrix, 24), FIELD(gyracal_run_recommendation, coverage_factor, 152),
    FIELD(gyracal_run_recommendation, degrees_of_freedom, 160),
    FIELD(gyracal_run_recommendation, standard_rotation_deg, 168),
    FIELD(gyracal_run_recommendation, standard_translation_mm, 176),
    FIELD(gyracal_run_recommendation, expanded_rotation_deg, 184),
    FIELD(gyracal_run_recommendation, expanded_translation_mm, 192),
    FIELD(gyracal_run_recommendation, expanded_rotation_axes_deg, 200),
    FIELD(gyracal_run_recommendation, expanded_translation_axes_mm, 224),
    FIELD(gyracal_run_recommendation, verdict, 248), FIELD(gyracal_run_recommendation, reason, 256),
    SIZE(gyracal_grade_check, 64),
    FIELD(gyracal_grade_check, size, 0), FIELD(gyracal_grade_check, passed, 4), FIELD(gyracal_grade_check, tested, 8),
    FIELD(gyracal_grade_check, file, 12), FIELD(gyracal_grade_check, figure, 16),
    FIELD(gyracal_grade_check, limit, 24), FIELD(gyracal_grade_check, id, 32), FIELD(gyracal_grade_check, name, 40),
    FIELD(gyracal_grade_check, reason, 48), FIELD(gyracal_grade_check, unit, 56),
    SIZE(gyracal_written_file, 24),
    FIELD(gyracal_written_file, size, 0), FIELD(gyracal_written_file, kind, 4),
    FIELD(gyracal_written_file, complete, 8), FIELD(gyracal_written_file, path, 16),
    SIZE(gyracal_file_outcome, 144),
    FIELD(gyracal_file_outcome, size, 0), FIELD(gyracal_file_outcome, read, 4),
    FIELD(gyracal_file_outcome, plane_fitted, 8), FIELD(gyracal_file_outcome, spread_computed, 12),
    FIELD(gyracal_file_outcome, plane_stopped_early, 16), FIELD(gyracal_file_outcome, records, 24),
    FIELD(gyracal_file_outcome, trailing_bytes, 32), FIELD(gyracal_file_outcome, grid_records, 40),
    FIELD(gyracal_file_outcome, grid_samples, 48), FIELD(gyracal_file_outcome, kept_samples, 56),
    FIELD(gyracal_file_outcome, plane_points, 64), FIELD(gyracal_file_outcome, plane_normal, 72),
    FIELD(gyracal_file_outcome, plane_centroid, 96), FIELD(gyracal_file_outcome, spread_mm, 120),
    FIELD(gyracal_file_outcome, scan_path, 128), FIELD(gyracal_file_outcome, plane_path, 136),
    SIZE(gyracal_run_refinement, 544),
    FIELD(gyracal_run_refinement, size, 0), FIELD(gyracal_run_refinement, status, 4),
    FIELD(gyracal_run_refinement, parameter_count, 8), FIELD(gyracal_run_refinement, sample_count, 12),
    FIELD(gyracal_run_refinement, residual_count, 16), FIELD(gyracal_run_refinement, cluster_count, 20),
    FIELD(gyracal_run_refinement, downweighted_count, 24), FIELD(gyracal_run_refinement, rejected_count, 28),
    FIELD(gyracal_run_refinement, passes, 32), FIELD(gyracal_run_refinement, iterations, 36),
    FIELD(gyracal_run_refinement, converged, 40), FIELD(gyracal_run_refinement, start_within_uncertainty, 44),
    FIELD(gyracal_run_refinement, group_count, 48), FIELD(gyracal_run_refinement, group_offset_estimable, 52),
    FIELD(gyracal_run_refinement, result, 56), FIELD(gyracal_run_refinement, meets_limits, 60),
    FIELD(gyracal_run_refinement, start_matrix, 64), FIELD(gyracal_run_refinement, matrix, 192),
    FIELD(gyracal_run_refinement, start_residual_rms_mm, 320), FIELD(gyracal_run_refinement, residual_rms_mm, 328),
    FIELD(gyracal_run_refinement, robust_sigma_mm, 336), FIELD(gyracal_run_refinement, loss_threshold_mm, 344),
    FIELD(gyracal_run_refinement, rotation_standard_deg, 352),
    FIELD(gyracal_run_refinement, translation_standard_mm, 360),
    FIELD(gyracal_run_refinement, rotation_axes_standard_deg, 368),
    FIELD(gyracal_run_refinement, translation_axes_standard_mm, 392),
    FIELD(gyracal_run_refinement, formal_rotation_standard_deg, 416),
    FIELD(gyracal_run_refinement, formal_translation_standard_mm, 424),
    FIELD(gyracal_run_refinement, coverage_factor, 432), FIELD(gyracal_run_refinement, expanded_rotation_deg, 440),
    FIELD(gyracal_run_refinement, expanded_translation_mm, 448), FIELD(gyracal_run_refinement, effective_dof, 456),
    FIELD(gyracal_run_refinement, group_offset_sigma_mm, 464), FIELD(gyracal_run_refinement, condition_number, 472),
    FIELD(gyracal_run_refinement, difference_angle_deg, 480),
    FIELD(gyracal_run_refinement, difference_distance_mm, 488), FIELD(gyracal_run_refinement, status_name, 496),
    FIELD(gyracal_run_refinement, message, 504), FIELD(gyracal_run_refinement, verdict, 512),
    FIELD(gyracal_run_refinement, termination, 520), FIELD(gyracal_run_refinement, uncertainty_warning, 528),
    FIELD(gyracal_run_refinement, start_source, 536),
};

#undef SIZE
#undef FIELD

// Needs no call into the library: both numbers of an entry are constants by the time the program
// is built, so a failure here is about the headers or the compiler's packing and alignment
// settings.
TEST(CBinaryInterface, RecordsKeepTheirSizesAndFieldOffsets) {
    // EXPECT lets the loop go on after a mismatch. A field inserted in the middle of a record
    // therefore shows up as the list of shifted fields behind it, each with its name, and not only
    // as the first of them.
    for (const Layout& layout : kLayouts) EXPECT_EQ(layout.actual, layout.expected) << layout.what;
}

// Every C function a host may have bound by name, old and new.
const char* const kCFunctions[] = {
    "gyracal_calibrate_basic", "gyracal_calibrate_multi", "gyracal_result", "gyracal_progress", "gyracal_version",
    "gyracal_has_refinement", "gyracal_recommend_basic", "gyracal_recommend_multi",
    "gyracal_status_name",
    "gyracal_interface_version",
    "gyracal_basic_options_create",
    "gyracal_basic_options_free",
    "gyracal_basic_options_error",
    "gyracal_basic_options_set_input_file",
    "gyracal_basic_options_set_samples",
    "gyracal_basic_options_set_current_matrix",
    "gyracal_basic_options_set_current_matrix_file",
    "gyracal_basic_options_set_current_matrix_number",
    "gyracal_basic_options_set_require_current_matrix",
    "gyracal_basic_options_set_output_folder",
    "gyracal_basic_options_set_write_files",
    "gyracal_basic_options_set_replace_files_safely",
    "gyracal_basic_options_set_refine",
    "gyracal_basic_options_set_smr_radius",
    "gyracal_basic_options_set_radius_scale",
    "gyracal_basic_options_set_progress_callback",
    "gyracal_basic_options_set_message_callback",
    "gyracal_basic_options_set_stop_callback",
    "gyracal_basic_options_validate",
    "gyracal_multifile_options_create",
    "gyracal_multifile_options_free",
    "gyracal_multifile_options_error",
    "gyracal_multifile_options_add_files",
    "gyracal_multifile_options_clear_files",
    "gyracal_multifile_options_set_start_matrix",
    "gyracal_multifile_options_set_start_file",
    "gyracal_multifile_options_set_tolerance",
    "gyracal_multifile_options_set_file_spreads",
    "gyracal_multifile_options_set_output_folder",
    "gyracal_multifile_options_set_write_files",
    "gyracal_multifile_options_set_replace_files_safely",
    "gyracal_multifile_options_set_refine",
    "gyracal_multifile_options_set_progress_callback",
    "gyracal_multifile_options_set_message_callback",
    "gyracal_multifile_options_set_stop_callback",
    "gyracal_multifile_options_validate",
    "gyracal_run_create",
    "gyracal_run_free",
    "gyracal_run_error",
    "gyracal_run_basic",
    "gyracal_run_multifile",
    "gyracal_run_request_stop",
    "gyracal_run_get_info",
    "gyracal_run_result",
    "gyracal_run_result_name",
    "gyracal_run_get_recommendation",
    "gyracal_run_grade_count",
    "gyracal_run_get_grade_check",
    "gyracal_run_warning_count",
    "gyracal_run_warning",
    "gyracal_run_file_written_count",
    "gyracal_run_get_file_written",
    "gyracal_run_file_outcome_count",
    "gyracal_run_get_file_outcome",
    "gyracal_run_get_refinement",
    "gyracal_run_refinement_covariance",
    "gyracal_run_brief_report",
    "gyracal_run_full_report",
};

// The Visual C++ import library is made from this file: a C function missing there cannot be linked
// by a Visual C++ host.
std::set<std::string> VisualCppDefinitionNames() {
    // GYRACAL_SOURCE_DIR has to be defined by the build as a string. Starting from it makes the
    // path independent of the working directory. If the file cannot be opened, the loop below does
    // not run and the result is an empty set, which the caller has to check.
    std::ifstream in(std::string(GYRACAL_SOURCE_DIR) + "/cmake/gyracal-msvc.def");
    // A set drops duplicates, so looking up a name later gives a count of 0 or 1 even if the file
    // lists it twice.
    std::set<std::string> names;
    std::string line;
    // A carriage return left at the end of a line by Windows line endings does no harm, because
    // the word extraction below treats it as white space.
    while (std::getline(in, line)) {
        // Only the first word of a line is looked at, with any indentation skipped. A name
        // therefore has to stand first on its own line; one that follows another word on the same
        // line is not found.
        std::istringstream words(line);
        std::string name;
        // The extraction fails on a blank line, and the prefix is then not tested. rfind with
        // position 0 can match only at the start of the word, so a keyword such as EXPORTS or a
        // comment mark is passed over, while "gyracal_version" is kept.
        if (words >> name && name.rfind("gyracal_", 0) == 0) names.insert(name);
    }
    return names;
}

// The check goes one way: each name in the table must be in the definition file, but a further
// name in that file does not fail the test. A new C function is covered only once it is added to
// the table.
TEST(CBinaryInterface, EveryCFunctionIsInTheVisualCppImportLibrary) {
    const std::set<std::string> names = VisualCppDefinitionNames();
    // Stops the test with one failure if the file was not found or held no matching name. Without
    // it, the loop would report each name in the table as missing and hide the real cause.
    ASSERT_FALSE(names.empty());
    // The count is unsigned, so it is compared with 1u to avoid a warning about mixed signs.
    for (const char* name : kCFunctions) EXPECT_EQ(names.count(name), 1u) << name;
}

#ifndef _WIN32
// Looks the names up as a host that binds at run time would, in the library's dynamic symbol
// table. A function that is declared and compiled but has hidden visibility fails here, although
// code inside the library could still call it.
TEST(CBinaryInterface, EveryCFunctionIsExported) {
    // RTLD_NOW resolves the library's undefined functions while it loads, so a missing one makes
    // dlopen fail here and not at some later call. RTLD_LOCAL keeps the library's symbols out of
    // the lookups of libraries loaded afterwards.
    void* handle = dlopen(GYRACAL_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // Must stop the test: on Linux a null handle means the default search order to dlsym, so the
    // lookups below could succeed with symbols from the program itself. dlerror is called only on
    // failure and gives the loader's reason.
    ASSERT_NE(handle, nullptr) << dlerror();
    // Only the presence of the name is tested. The address is not called, so a changed parameter
    // list behind an unchanged name goes unnoticed here.
    for (const char* name : kCFunctions) EXPECT_NE(dlsym(handle, name), nullptr) << name;
    // Gives back the reference taken by dlopen. The early exit above leaves nothing to close,
    // since it happens only when no handle was obtained.
    dlclose(handle);
}
#endif

// The macros are fixed when this test is compiled, the functions answer from the library it runs
// with. Headers of one release used with a library of another show up as a difference.
TEST(CBinaryInterface, VersionsOfTheHeaderAndTheLibraryAgree) {
    // Compares the characters; a plain EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(gyracal_version(), GYRACAL_VERSION);
    // The interface version is a number of its own, checked apart from the release version.
    EXPECT_EQ(gyracal_interface_version(), GYRACAL_INTERFACE_VERSION);
    // Two decimal digits each are kept for minor and patch: 1.4.2 would give 10000 + 400 + 2 =
    // 10402. Both have to stay below 100 for the numbers to sort correctly, as 1.0.100 and 1.1.0
    // would both give 10100.
    EXPECT_EQ(GYRACAL_VERSION_NUMBER,
              GYRACAL_VERSION_MAJOR * 10000 + GYRACAL_VERSION_MINOR * 100 + GYRACAL_VERSION_PATCH);
}

}  // namespace
