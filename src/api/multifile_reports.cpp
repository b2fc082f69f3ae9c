// The multi-file run's values in words: one line for a log, several for a person.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/text_format.h"
#include "gyracal/multifile.h"

namespace gyracal {

namespace {

// Puts a MultiFileRun into words without changing it. BriefReport picks one line by the first
// state that applies: not started, stopped, no result, or a result with its figures. FullReport
// begins with that same line and appends section after section to one string through the helpers
// here, which take it by reference. Flags such as refined, computed and read decide what is
// printed, so values that were never set do not appear as figures.
std::size_t FilesRead(const MultiFileRun& run) {
    std::size_t read = 0;
    for (const FileOutcome& f : run.files) read += f.read ? 1 : 0;
    return read;
}

void AppendEvaluation(std::string& out, const char* label, const Evaluation& e) {
    // The row stays, with words in place of numbers, so that the table keeps its four lines and
    // shows which evaluation is absent.
    if (!e.computed) {
        AppendFormatted(out, "  %-26s not evaluated\n", label);
        return;
    }
    AppendFormatted(out, "  %-26s mean distance %.6g mm, mean angle %.6g deg, spread %.6g mm\n", label, e.mean_distance_mm,
           e.mean_angle_deg, e.spread_mm);
}

// The matrix is stored row by row: element (r, c) is m[4 * r + c], so the second row is m[4] to
// m[7].
void AppendMatrix(std::string& out, const char* label, const Matrix4& m) {
    AppendFormatted(out, "%s\n", label);
    for (int r = 0; r < 4; ++r)
        AppendFormatted(out, "  %15.10f %15.10f %15.10f %15.10f\n", m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
}

// The index counts from 0 and is printed from 1, the same numbering as the "file pair" texts of
// IsValid.
void AppendFile(std::string& out, std::size_t index, const FileOutcome& f) {
    AppendFormatted(out, "  file %zu: %s + %s\n", index + 1, f.files.scan.c_str(), f.files.plane.c_str());
    if (!f.read) {
        out += "    not read\n";
        return;
    }
    AppendFormatted(out, "    %zu record(s), %zu trailing byte(s); grid %zu record(s), %zu sample(s), %zu kept\n", f.records,
           f.trailing_bytes, f.grid_records, f.grid_samples, f.kept_samples);
    // This line is left open; one of the two branches below ends it with the normal or with "not
    // fitted".
    AppendFormatted(out, "    plane: %zu point(s)%s, ", f.plane_points, f.plane_stopped_early ? " (reading stopped early)" : "");
    if (f.plane_fitted) {
        AppendFormatted(out, "normal (%.6f, %.6f, %.6f)\n", f.plane_normal[0], f.plane_normal[1], f.plane_normal[2]);
    } else {
        out += "not fitted\n";
    }
    if (f.spread_computed) {
        // A negative value is a marker for "no spread", not a length, so it must be caught before
        // the figure is printed. Zero is printed as a real spread.
        if (f.spread_mm < 0.0) {
            out += "    spread under the start: none (fewer than 5 kept samples)\n";
        } else {
            AppendFormatted(out, "    spread under the start: %.6g mm\n", f.spread_mm);
        }
    }
}

}  // namespace

// Without a default case a compiler can warn when a new enumerator has no name here; the return
// after the switch covers a value outside the enumeration.
const char* SolverStopName(SolverStop stop) {
    switch (stop) {
        case SolverStop::NotRun: return "not run";
        case SolverStop::Parameters: return "parameters";
        case SolverStop::ChiSquare: return "chi-square";
        case SolverStop::Gradient: return "gradient";
        case SolverStop::IterationLimit: return "iteration limit";
        case SolverStop::Requested: return "stop requested";
    }
    return "unknown";
}

std::string SolverSummary::BriefReport() const {
    std::string out;
    // Reads, for example, "12 iterations (9 accepted), chi2 40 -> 2.5, stopped: gradient". There
    // is no line end, as FullReport sets the text into its own lines.
    AppendFormatted(out, "%d iterations (%d accepted), chi2 %g -> %g, stopped: %s", iterations, accepted_steps,
           initial_chi_square, final_chi_square, SolverStopName(stop));
    return out;
}

std::string MultiFileRun::BriefReport() const {
    std::string out;
    if (!ok()) return "multi-file run did not start: " + error;
    // Has to come before the result_set test: a run stopped before it had a result would otherwise
    // be reported as one whose files could not be read.
    if (stopped) {
        AppendFormatted(out, "multi-file run stopped at the caller's request; %zu of %zu file(s) read", FilesRead(*this),
               files.size());
        return out;
    }
    if (!result_set) {
        AppendFormatted(out, "multi-file run stopped without a result: no file pair of %zu could be read", files.size());
        return out;
    }
    AppendFormatted(out, "multi-file run: %s", ResultName(result));
    if (rejected_by_tolerance) out += " (a file's spread is above the tolerance)";
    AppendFormatted(out, "; %zu of %zu file(s), %zu of %zu samples kept", FilesRead(*this), files.size(), samples_kept,
           samples_total);
    // A run that failed on an exception has a result but is not completed, so its line ends
    // without distances and iteration counts.
    if (completed) {
        AppendFormatted(out, "; mean distance %.4g mm, mean angle %.4g deg; %d + %d iterations", final_kept.mean_distance_mm,
               final_kept.mean_angle_deg, first_pass.iterations, second_pass.iterations);
    }
    // Only the number is given, to stay on one line; FullReport prints the texts.
    if (!warnings.empty()) AppendFormatted(out, "; %zu warning(s)", warnings.size());
    return out;
}

std::string MultiFileRun::FullReport() const {
    std::string out = BriefReport() + "\n";
    // With an error, the report is just the brief line. A stopped run goes on and shows the
    // sections it got to.
    if (!ok()) return out;
    AppendMatrix(out, "start matrix:", start);
    // Depends on refined, not on completed, so a matrix found before a later failure is still
    // shown.
    if (refined) AppendMatrix(out, "calibration matrix:", matrix);
    out += "files:\n";
    for (std::size_t i = 0; i < files.size(); ++i) AppendFile(out, i, files[i]);
    // One computed evaluation is enough to print the table, and then all four rows appear.
    if (initial_all.computed || initial_kept.computed || final_all.computed || final_kept.computed) {
        out += "evaluations:\n";
        AppendEvaluation(out, "start, all samples:", initial_all);
        AppendEvaluation(out, "start, kept samples:", initial_kept);
        AppendEvaluation(out, "calibrated, all samples:", final_all);
        AppendEvaluation(out, "calibrated, kept samples:", final_kept);
    }
    if (refined) {
        out += "passes:\n";
        out += "  rotation only: " + first_pass.BriefReport() + "\n";
        out += "  all six:       " + second_pass.BriefReport() + "\n";
    }
    if (!grade.empty()) {
        out += "grade:\n";
        // Whether a check was tested is asked first, so an untested one shows "-" whatever its
        // passed flag holds.
        for (const GradeCheck& check : grade)
            AppendFormatted(out, "  %-6s %s: %s\n", !check.tested ? "-" : check.passed ? "pass" : "FAIL", check.name.c_str(),
                   check.reason.c_str());
    }
    for (const WrittenFile& file : files_written)
        AppendFormatted(out, "wrote %s%s\n", file.path.c_str(), file.complete ? "" : " (incomplete)");
    for (const std::string& warning : warnings) out += "warning: " + warning + "\n";
    if (refinement) out += refinement->BriefReport() + "\n";
    // Nothing is decided here: reason and verdict are printed as RecommendMultiFile left them in
    // the run.
    out += "recommended: " + recommendation.reason + "\n" + recommendation.verdict + "\n";
    return out;
}

}  // namespace gyracal
