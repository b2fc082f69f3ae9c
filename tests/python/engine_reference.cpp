// The engine's run value as JSON, straight from the C++ API: what the Python tests hold the module's
// run objects against, field by field and bit for bit (17 significant digits read back into the
// same doubles). Keys are the Python attribute names.
//
//   engine_reference basic INPUT OUT_DIR [--refine] [--current-number N | --current-file FILE]
//   engine_reference multi OUT_DIR START_FILE [--tolerance MM] [--refine] --pairs SCAN PLANE ...

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "gyracal/readers.h"

namespace {

using namespace gyracal;

// Builds the document as one string and places the commas itself. Each key, value and opening
// bracket first passes through Comma, which adds one unless fresh_ says that nothing precedes it
// at this spot. Nesting is not checked: callers pair Open with Close and put a Key before each
// value in an object. Open('{'), Key("a"), Integer(1), Key("b"), Bool(true), Close('}') gives
// {"a":1,"b":true}.
class Json {
public:
    // Complete only after the outermost Close; the run functions print it directly.
    std::string text;

    // fresh_ is set last because Comma has just cleared it; otherwise the value would be written
    // with a comma after the colon.
    void Key(const char* key) {
        Comma();
        Quoted(key);
        text += ':';
        fresh_ = true;
    }
    // NaN and the infinities have no form in standard JSON; these spellings are the ones Python's
    // json module accepts, where printf would give nan and inf.
    void Number(double v) {
        Comma();
        if (std::isnan(v)) {
            text += "NaN";
        } else if (std::isinf(v)) {
            text += v > 0 ? "Infinity" : "-Infinity";
        } else {
            // The longest output is 24 characters: a sign, 17 digits, a point and an exponent such
            // as e-308. 0.1 comes out as 0.10000000000000001.
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            text += buffer;
        }
    }
    void Integer(long long v) {
        Comma();
        text += std::to_string(v);
    }
    void Bool(bool v) {
        Comma();
        text += v ? "true" : "false";
    }
    void Null() {
        Comma();
        text += "null";
    }
    void String(const std::string& s) {
        Comma();
        Quoted(s);
    }
    void Open(char bracket) {
        Comma();
        text += bracket;
        fresh_ = true;
    }
    // Clearing fresh_ matters for an empty container: Open has left it true, and without this line
    // the next key would follow [] with no comma.
    void Close(char bracket) {
        text += bracket;
        fresh_ = false;
    }

    // Takes fixed arrays and vectors alike. Elements are converted to double, so whole numbers
    // print without a decimal point: 3 gives 3.
    template <typename Container>
    void Numbers(const Container& values) {
        Open('[');
        for (double v : values) Number(v);
        Close(']');
    }

private:
    void Quoted(const std::string& s) {
        text += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += static_cast<char>(c);
            } else if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                text += buffer;
            } else {
                text += static_cast<char>(c);
            }
        }
        text += '"';
    }
    // Called before anything is appended for a new item. It also clears fresh_, so whoever opens a
    // container or writes a key has to set the flag again afterwards.
    void Comma() {
        if (!fresh_ && !text.empty()) text += ',';
        fresh_ = false;
    }
    // True at the start, so the first item of the document gets no comma.
    bool fresh_ = true;
};

// The overloads choose the JSON type from the C++ type. A plain C string would land in the bool
// overload, because pointer to bool is a standard conversion and ranks ahead of building a
// std::string; such a name must be wrapped in std::string first or it prints as true.
void Field(Json& j, const char* key, double v) { j.Key(key), j.Number(v); }
void Field(Json& j, const char* key, bool v) { j.Key(key), j.Bool(v); }
void Field(Json& j, const char* key, int v) { j.Key(key), j.Integer(v); }
// Sizes go through long long, the one integer type that Json writes.
void Field(Json& j, const char* key, std::size_t v) { j.Key(key), j.Integer(static_cast<long long>(v)); }
void Field(Json& j, const char* key, const std::string& v) { j.Key(key), j.String(v); }
template <typename Container>
void Numbers(Json& j, const char* key, const Container& values) {
    j.Key(key);
    j.Numbers(values);
}

// Writes an array with one object per finding, in the order given; no findings gives an empty
// array, so the key is present either way.
void Findings(Json& j, const char* key, const std::vector<ReadFinding>& findings) {
    j.Key(key);
    j.Open('[');
    for (const ReadFinding& f : findings) {
        j.Open('{');
        Field(j, "problem", f.problem);
        // The casts name the int overload. An integer type without an overload of its own, such as
        // long, would be ambiguous between the numeric ones and not compile.
        Field(j, "line", static_cast<int>(f.line));
        Field(j, "column", static_cast<int>(f.column));
        Field(j, "text", f.text);
        Field(j, "kind", f.kind);
        j.Close('}');
    }
    j.Close(']');
}

// The key is fixed, so this can be used once per enclosing object. Checks that were not tested are
// written too, with their tested flag and reason.
void Grade(Json& j, const std::vector<GradeCheck>& grade) {
    j.Key("grade");
    j.Open('[');
    for (const GradeCheck& c : grade) {
        j.Open('{');
        Field(j, "name", c.name);
        Field(j, "figure", c.figure);
        Field(j, "limit", c.limit);
        Field(j, "passed", c.passed);
        Field(j, "tested", c.tested);
        Field(j, "reason", c.reason);
        j.Close('}');
    }
    j.Close(']');
}

void Strings(Json& j, const char* key, const std::vector<std::string>& values) {
    j.Key(key);
    j.Open('[');
    for (const std::string& v : values) j.String(v);
    j.Close(']');
}

// Drops the folder so that runs into different output folders can be compared. Without a slash,
// find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole path; "out/a.txt"
// gives "a.txt".
void FileNames(Json& j, const std::vector<WrittenFile>& files) {
    j.Key("files_written_names");
    j.Open('[');
    for (const WrittenFile& f : files) {
        // The plane-data file's number counts the runs of the process: only its kind is compared.
        const std::string name = f.path.substr(f.path.find_last_of('/') + 1);
        j.String(f.kind == kPlaneDataFile ? "plane_data_N.txt" : name);
    }
    j.Close(']');
}

// Serves both the formal and the robust figures, so the two nested objects have the same keys.
void UncertaintyOf(Json& j, const char* key, const Uncertainty& u) {
    j.Key(key);
    j.Open('{');
    Field(j, "rotation_deg", u.rotation_deg);
    Numbers(j, "rotation_axes_deg", u.rotation_axes_deg);
    Field(j, "translation_mm", u.translation_mm);
    Numbers(j, "translation_axes_mm", u.translation_axes_mm);
    j.Close('}');
}

// The key is written before the test, so a run without a refinement shows null rather than a
// missing key. A refinement that is present is written in full whatever its status.
void RefinementOf(Json& j, const std::optional<Refinement>& refinement) {
    j.Key("refinement");
    if (!refinement) {
        j.Null();
        return;
    }
    const Refinement& r = *refinement;
    j.Open('{');
    Field(j, "status", std::string(RefinementStatusName(r.status)));
    Field(j, "message", r.message);
    Field(j, "verdict", r.verdict);
    Numbers(j, "start_matrix", r.start_matrix);
    Numbers(j, "matrix", r.matrix);
    Field(j, "parameter_count", r.parameter_count);
    Field(j, "sample_count", r.sample_count);
    Field(j, "residual_count", r.residual_count);
    Field(j, "cluster_count", r.cluster_count);
    Field(j, "downweighted_count", r.downweighted_count);
    Field(j, "start_residual_rms_mm", r.start_residual_rms_mm);
    Field(j, "residual_rms_mm", r.residual_rms_mm);
    Field(j, "robust_sigma_mm", r.robust_sigma_mm);
    Field(j, "loss_threshold_mm", r.loss_threshold_mm);
    Field(j, "direction_weight_mm", r.direction_weight_mm);
    UncertaintyOf(j, "formal", r.formal);
    UncertaintyOf(j, "robust", r.robust);
    Field(j, "coverage_factor", r.coverage_factor);
    Field(j, "expanded_rotation_deg", r.expanded_rotation_deg);
    Field(j, "expanded_translation_mm", r.expanded_translation_mm);
    Field(j, "condition_number", r.condition_number);
    Field(j, "passes", r.passes);
    Field(j, "iterations", r.iterations);
    Field(j, "converged", r.converged);
    Field(j, "termination", r.termination);
    Field(j, "difference_angle_deg", r.difference_angle_deg);
    Field(j, "difference_distance_mm", r.difference_distance_mm);
    Field(j, "start_within_uncertainty", r.start_within_uncertainty);
    Numbers(j, "start_residuals", r.start_residuals);
    Numbers(j, "residuals", r.residuals);
    Numbers(j, "residual_groups", r.residual_groups);
    Numbers(j, "formal_covariance", r.formal_covariance);
    Numbers(j, "robust_covariance", r.robust_covariance);
    j.Close('}');
}

// Used for the raw, current, rotated and final stages, which therefore share one set of keys.
void Statistics(Json& j, const char* key, const BasicStatistics& s) {
    j.Key(key);
    j.Open('{');
    Field(j, "angle_rms", s.angle_rms);
    Field(j, "start_distance_rms", s.start_distance_rms);
    Field(j, "end_distance_rms", s.end_distance_rms);
    j.Close('}');
}

void Progress(Json& j, const std::vector<double>& percents) { Numbers(j, "progress_seen", percents); }

// Takes the input path and output folder from argv[2] and argv[3], reads the options, runs once
// and prints the result as a single line. The JSON is printed only after a run that reports ok, so
// a failure leaves standard output empty, puts the message on standard error and returns 1.
int Basic(int argc, char** argv) {
    BasicOptions options;
    options.input_path = argv[2];
    options.output_folder = argv[3];
    // The default when neither current-matrix option is given. Both options reset it, so the
    // request does not carry an explicit matrix beside a number or a file.
    options.current_matrix = IdentityMatrix();
    options.replace_files_safely = true;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--refine") {
            options.refine = true;
        } else if (a == "--current-number" && i + 1 < argc) {
            options.current_matrix.reset();
            // The increment consumes the value, so the loop does not read it as an option. The
            // bound in the condition makes sure that a value is there.
            options.current_matrix_number = std::atoi(argv[++i]);
        } else if (a == "--current-file" && i + 1 < argc) {
            options.current_matrix.reset();
            options.current_matrix_file = argv[++i];
            options.require_current_matrix = true;
        }
    }
    std::vector<double> percents;
    // The callback holds a reference to percents, which is declared outside the run and read again
    // once the run is over.
    options.progress = [&percents](double p) { percents.push_back(p); };
    const BasicRun run = RunBasic(options);
    // The comma operator prints the message and then yields 1 as the return value.
    if (!run.ok()) return std::fprintf(stderr, "%s\n", run.error.c_str()), 1;

    Json j;
    j.Open('{');
    Field(j, "result_code", static_cast<int>(run.result));
    Field(j, "result_name", std::string(ResultName(run.result)));
    Field(j, "stopped", run.stopped);
    Field(j, "graded", run.graded);
    Field(j, "rotation_success", run.rotation_success);
    Field(j, "translation_success", run.translation_success);
    Numbers(j, "matrix", run.matrix);
    Numbers(j, "caller_matrix", run.caller_matrix);
    Field(j, "translation_limited", run.translation_limited);
    Numbers(j, "current_matrix", run.current_matrix);
    Field(j, "current_matrix_read", run.current_matrix_read);
    Field(j, "rotation_angle", run.rotation_angle);
    Field(j, "search_iterations", run.search_iterations);
    Field(j, "search_cost", run.search_cost);
    Statistics(j, "raw", run.raw);
    Statistics(j, "current", run.current);
    Statistics(j, "rotated", run.rotated);
    Statistics(j, "final", run.final_);
    Grade(j, run.grade);
    Field(j, "samples_read", run.samples_read);
    Field(j, "samples_valid", run.samples_valid);
    Field(j, "samples_removed_by_filter", run.samples_removed_by_filter);
    j.Key("distance_filter");
    j.Open('{');
    Field(j, "ran", run.distance_filter.ran);
    Field(j, "centre_mm", run.distance_filter.centre_mm);
    Field(j, "start_half_width_mm", run.distance_filter.start_half_width_mm);
    Field(j, "end_half_width_mm", run.distance_filter.end_half_width_mm);
    j.Close('}');
    Field(j, "has_end_points", run.has_end_points);
    // The per-sample structs are turned into parallel columns: position k in each of the first
    // five lists belongs to the same sample. Validity becomes 1 or 0 because Numbers writes
    // doubles.
    std::vector<double> valid, startDistance, endDistance, startOffset, endOffset, asRead;
    for (const BasicSampleOutcome& s : run.samples) {
        valid.push_back(s.valid ? 1.0 : 0.0);
        startDistance.push_back(s.start_distance);
        endDistance.push_back(s.end_distance);
        startOffset.push_back(s.start_offset);
        endOffset.push_back(s.end_offset);
    }
    // Flattens the samples into one list, in the order start, direction, end, plane point, plane
    // normal. The end vector is there only when has_end_points is set, so a reader needs that
    // field to split the list: five vectors per sample with it, four without.
    for (const BasicSample& s : run.samples_as_read) {
        asRead.insert(asRead.end(), s.start.begin(), s.start.end());
        asRead.insert(asRead.end(), s.direction.begin(), s.direction.end());
        if (run.has_end_points) asRead.insert(asRead.end(), s.end.begin(), s.end.end());
        asRead.insert(asRead.end(), s.plane_point.begin(), s.plane_point.end());
        asRead.insert(asRead.end(), s.plane_normal.begin(), s.plane_normal.end());
    }
    Numbers(j, "sample_valid", valid);
    Numbers(j, "start_distances", startDistance);
    Numbers(j, "end_distances", endDistance);
    Numbers(j, "start_offsets", startOffset);
    Numbers(j, "end_offsets", endOffset);
    Numbers(j, "samples_as_read", asRead);
    Numbers(j, "normal_eigenvalues", run.normal_eigenvalues);
    Numbers(j, "weakest_direction", run.weakest_direction);
    Field(j, "normal_condition_number", run.normal_condition_number);
    Strings(j, "warnings", run.warnings);
    RefinementOf(j, run.refinement);
    FileNames(j, run.files_written);
    // Holds the percentages in the order in which the run reported them.
    Progress(j, percents);
    j.Close('}');
    std::printf("%s\n", j.text.c_str());
    return 0;
}

// The figures are written even when computed is false, so a reader has to look at that flag first.
void EvaluationOf(Json& j, const char* key, const Evaluation& e) {
    j.Key(key);
    j.Open('{');
    Field(j, "computed", e.computed);
    Field(j, "mean_distance_mm", e.mean_distance_mm);
    Field(j, "mean_angle_deg", e.mean_angle_deg);
    Field(j, "spread_mm", e.spread_mm);
    j.Close('}');
}

// Written for both solver passes unconditionally, so first_pass and second_pass are present in the
// output of any run that is ok.
void Pass(Json& j, const char* key, const SolverSummary& s) {
    j.Key(key);
    j.Open('{');
    Field(j, "iterations", s.iterations);
    Field(j, "accepted_steps", s.accepted_steps);
    Field(j, "model_evaluations", s.model_evaluations);
    Field(j, "initial_chi_square", s.initial_chi_square);
    Field(j, "final_chi_square", s.final_chi_square);
    Field(j, "final_damping", s.final_damping);
    Field(j, "initial_guess_near_optimal", s.initial_guess_near_optimal);
    Field(j, "stop", std::string(SolverStopName(s.stop)));
    j.Close('}');
}

// Follows the same course as Basic, but the output folder and the start file are the two fixed
// arguments and the measurement files come through --pairs. That option has to be the last one,
// because it takes everything that follows it.
int Multi(int argc, char** argv) {
    MultiFileOptions options;
    options.output_folder = argv[2];
    options.start_file = argv[3];
    options.replace_files_safely = true;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--refine") {
            options.refine = true;
        } else if (a == "--tolerance" && i + 1 < argc) {
            // Without this option the tolerance keeps the default of MultiFileOptions.
            options.tolerance_mm = std::atof(argv[++i]);
        } else if (a == "--pairs") {
            // Takes the remaining arguments two at a time. With argc 10 and --pairs at 5, the
            // pairs are (6, 7) and (8, 9), and i ends at 10, which also ends the outer loop. A
            // scan path left without a plane path is not added.
            for (++i; i + 1 < argc; i += 2) options.files.push_back({argv[i], argv[i + 1]});
        }
    }
    std::vector<double> percents;
    options.progress = [&percents](double p) { percents.push_back(p); };
    const MultiFileRun run = RunMultiFile(options);
    if (!run.ok()) return std::fprintf(stderr, "%s\n", run.error.c_str()), 1;

    Json j;
    j.Open('{');
    Field(j, "result_code", static_cast<int>(run.result));
    Field(j, "result_name", std::string(ResultName(run.result)));
    Field(j, "result_set", run.result_set);
    Field(j, "completed", run.completed);
    Field(j, "stopped", run.stopped);
    Field(j, "rejected_by_tolerance", run.rejected_by_tolerance);
    Numbers(j, "start", run.start);
    Numbers(j, "matrix", run.matrix);
    Field(j, "refined", run.refined);
    j.Key("files");
    j.Open('[');
    // One object per entry of run.files, in its order, including files whose read flag is false.
    for (const FileOutcome& f : run.files) {
        j.Open('{');
        Field(j, "scan", f.files.scan);
        Field(j, "plane", f.files.plane);
        Field(j, "read", f.read);
        Field(j, "records", f.records);
        Field(j, "trailing_bytes", f.trailing_bytes);
        Field(j, "grid_records", f.grid_records);
        Field(j, "grid_samples", f.grid_samples);
        Field(j, "kept_samples", f.kept_samples);
        Field(j, "plane_points", f.plane_points);
        Field(j, "plane_fitted", f.plane_fitted);
        Numbers(j, "plane_normal", f.plane_normal);
        Numbers(j, "plane_centroid", f.plane_centroid);
        Field(j, "spread_mm", f.spread_mm);
        Field(j, "spread_computed", f.spread_computed);
        Field(j, "plane_stopped_early", f.plane_stopped_early);
        Findings(j, "scan_findings", f.scan_findings);
        Findings(j, "plane_findings", f.plane_findings);
        j.Close('}');
    }
    j.Close(']');
    Field(j, "samples_total", run.samples_total);
    Field(j, "samples_kept", run.samples_kept);
    // Copied into doubles, which hold whole numbers exactly up to 2^53.
    std::vector<double> kept(run.kept_sample_numbers.begin(), run.kept_sample_numbers.end());
    Numbers(j, "kept_sample_numbers", kept);
    EvaluationOf(j, "initial_all", run.initial_all);
    EvaluationOf(j, "initial_kept", run.initial_kept);
    EvaluationOf(j, "final_all", run.final_all);
    EvaluationOf(j, "final_kept", run.final_kept);
    Pass(j, "first_pass", run.first_pass);
    Pass(j, "second_pass", run.second_pass);
    // Three separate lists; their lengths need not agree, so an index in one says nothing about
    // the others.
    Numbers(j, "final_residuals_mm", run.final_residuals_mm);
    Numbers(j, "initial_all_residuals_mm", run.initial_all_residuals_mm);
    Numbers(j, "final_all_residuals_mm", run.final_all_residuals_mm);
    Grade(j, run.grade);
    Strings(j, "warnings", run.warnings);
    RefinementOf(j, run.refinement);
    FileNames(j, run.files_written);
    Progress(j, percents);
    j.Close('}');
    std::printf("%s\n", j.text.c_str());
    return 0;
}

}  // namespace

// Both modes need two fixed arguments after the mode name, hence at least four in argc, and their
// option loops start at argv[4]. The exit status is 0 for a printed run, 1 for a run that failed
// and 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "basic") == 0) return Basic(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "multi") == 0) return Multi(argc, argv);
    std::fprintf(stderr, "usage: engine_reference basic INPUT OUT_DIR [...] | multi OUT_DIR START_FILE [...]\n");
    return 2;
}
