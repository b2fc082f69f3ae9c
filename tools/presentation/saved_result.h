#ifndef GYRACAL_TOOLS_PRESENTATION_SAVED_RESULT_H
#define GYRACAL_TOOLS_PRESENTATION_SAVED_RESULT_H

// A run's saved result (its gyracal-result.json, or what `--json` printed) as `report`, `compare`
// and `history` read it back: under limits of size and depth, and checked against the schema below
// before anything is drawn or compared. A file edited by hand or by a program is refused with the
// member that is wrong, never drawn with a verdict it does not hold or with sections left blank.
//
// The schema (members not listed are not read and not checked):
//   command            "basic" or "multi"
//   result_code        an integer result code: 0, 1, 2, 3, 5 or 6
//   accepted           true exactly for result codes 1 and 2
//   result_name        (when present) the enumerator name of result_code
//   result_meaning     (when present) a string
//   exit_status        (when present) an integer from 0 to 255
//   run_time_utc       (when present) a string
//   matrix, solved_matrix, start_matrix   (when present) null or 16 numbers (null for a value that was not finite)
//   inputs             (when present) an array of objects; their role, path and sha256 strings
//   refinement         (when present) an object; refined a boolean; when refined: refined_matrix 16 numbers and
//                      covariance an object with robust (p² numbers: 16 basic, 36 multi-file), coverage_factor
//                      (a positive number) and effective_dof (a positive number or null)
//   recommendation     (when present) an object with a boolean usable and a string verdict
//   report_data        (when present; `report` requires it) an object of kind equal to command, its verdict an
//                      object whose accepted equals the recommendation's usable, whose text is the
//                      recommendation's verdict and whose result begins "calibration result N " (a result
//                      without a recommendation: accepted equals accepted and text begins "Accepted: result N"
//                      or "Not accepted: result N"), with N the result code, and its members checks, command_line,
//                      groups, histograms, inputs, matrices and warnings arrays, samples and settings objects,
//                      library_version and tool_version strings, max_plot_samples an integer
// A rigid matrix or a symmetric covariance is not the schema's business: CompareCalibrations judges those.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace gyracal::cli {

// A saved result is a few hundred kilobytes (its plot data is bounded), or a few megabytes with
// per-sample data: anything larger is not one, and is not read whole into memory.
constexpr std::uintmax_t kLargestSavedResultBytes = 64u << 20;
// Its deepest member is five levels down; far deeper nesting is no result, and drawing or printing
// it would exhaust the stack.
constexpr int kDeepestSavedResult = 32;

// Reads and parses `path` under those limits. False with `error` (without the path) when the file
// cannot be read, is larger, is nested deeper or is not JSON.
bool ReadSavedResultJson(const std::string& path, nlohmann::json* out, std::string* error);

// The first way `run` departs from the schema, as a phrase naming the member; empty when it
// conforms.
std::string SavedResultProblem(const nlohmann::json& run);

}  // namespace gyracal::cli

#endif
