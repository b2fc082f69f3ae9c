// The basic calibration as the engine offers it: options checked, the run serialised with every
// other, nothing thrown past the boundary.

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "api/recommendation.h"
#include "api/refinement_value.h"
#include "core/finite_matrix.h"
#include "core/rigid_transform.h"
#include "core/text_format.h"
#include "basic/GyraCalibration.h"
#include "basic/basic_engine.h"
#include "basic/calibration_constants.h"
#include "core/engine_lock.h"
#include "core/report_format.h"
#include "gyracal/basic.h"
#include "gyracal/readers.h"
#include "platform/platform.h"

namespace gyracal {

namespace {

// Stores the text only when the caller passed a string, then returns false, so a check can report
// and refuse in one `return Fail(...)`.
bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

// Why `path` cannot be an input, or empty when it can. Only regular files: a device or a pipe
// could be read without end.
std::string Unreadable(const std::string& path) {
    // The error_code form of `exists` doesn't throw on a lookup error; it yields false, so such a
    // path is reported as not existing. That matters because RunBasic calls this outside its try
    // block.
    if (!platform::IsRegularFile(path)) {
        std::error_code code;
        return std::filesystem::exists(path, code) ? "is not a regular file" : "does not exist";
    }
    // Tries the open and closes again at once. It proves only that the file could be opened at
    // this moment; the run does its own reading later.
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return std::string("cannot be opened: ") + std::strerror(errno);
    std::fclose(file);
    return std::string();
}

// The format must hold exactly one floating-point conversion, since a single double is all that is
// passed on.
std::string Text(const char* format, double value) { return FormatText(format, value); }

// Coordinates beyond this (1 km) are no measurement's: their squares and products overflow the
// statistics long before the search could tell.
constexpr double kLargestCoordinateMm = 1e6;

// What is wrong with in-memory sample `index` (from 1), or "".
std::string SampleProblem(const BasicSample& s, std::size_t index, bool withEndPoints) {
    // The table points into `s`, so nothing is copied. `unit` marks the two directions, which must
    // have a length but need not be normalised.
    const struct {
        const char* name;
        const std::array<double, 3>* value;
        bool unit;
    } fields[] = {{"start", &s.start, false},           {"direction", &s.direction, true}, {"end", &s.end, false},
                  {"plane_point", &s.plane_point, false}, {"plane_normal", &s.plane_normal, true}};
    for (const auto& f : fields) {
        // Compared by address to pick out the end point. Without end points its contents go
        // unchecked, so even a NaN left there does not refuse the sample.
        if (f.value == &s.end && !withEndPoints) continue;
        double square = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double v = (*f.value)[static_cast<std::size_t>(k)];
            const char axis = static_cast<char>('x' + k);
            // Has to come before the size check: a NaN compares false with the limit and would
            // pass it.
            if (!std::isfinite(v))
                return FormatText("sample %zu: %s %c is not a finite number", index, f.name, axis);
            if (std::fabs(v) > kLargestCoordinateMm)
                return FormatText("sample %zu: %s %c (%.3g) is beyond any measurement's (1 km)", index, f.name, axis, v);
            square += v * v;
        }
        // Works on the sum of squares: (0, 0, 2) gives 4 and passes, (0, 0, 0) gives 0 and is
        // refused. Components so tiny that their squares underflow to 0 are refused too.
        if (f.unit && !(square > 0.0)) return FormatText("sample %zu: %s has no length", index, f.name);
    }
    return "";
}

bool PositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

}  // namespace

// Stops at the first bad limit and leaves `why` untouched on success. The margin may be 0, unlike
// the two limits, which must be above it.
bool BasicLimits::IsValid(std::string* why) const {
    if (!PositiveFinite(angle_rms_rad)) return Fail(why, "the angle RMS limit must be a positive number");
    if (!PositiveFinite(distance_deviation_mm)) return Fail(why, "the distance deviation limit must be a positive number");
    if (!(std::isfinite(angle_margin_rad) && angle_margin_rad >= 0.0))
        return Fail(why, "the angle margin must be 0 or a positive number");
    return true;
}

// Exact comparison is meant here: a limit differing from its constant in the last bit already
// counts as not default.
bool BasicLimits::IsDefault() const {
    // The defaults are the method's constants: the exported function grades by those.
    return angle_rms_rad == kAngleRmsLimit && distance_deviation_mm == kDistanceDeviationLimit &&
           angle_margin_rad == kAngleRmsMargin;
}

// Reports the first problem found, in the order samples, current matrix, paths, radii, limits.
// RunBasic calls it before it touches a file or waits for the engine.
bool BasicOptions::IsValid(std::string* why) const {
    // Exactly kBasicMaxSamples is still accepted. Testing the count first avoids scanning an
    // oversized list.
    if (samples && samples->size() > static_cast<std::size_t>(kBasicMaxSamples))
        return Fail(why, FormatText("%zu samples given; a basic run holds at most %d", samples->size(), kBasicMaxSamples));
    if (samples) {
        // An empty list passes, and RunBasic then still treats the samples as given in memory and
        // does not turn to the input file. Messages count from 1, hence `i + 1`.
        for (std::size_t i = 0; i < samples->size(); ++i) {
            const std::string problem = SampleProblem((*samples)[i], i + 1, samples_have_end_points);
            if (!problem.empty()) return Fail(why, problem);
        }
    }
    if (current_matrix && !FiniteMatrix(*current_matrix)) return Fail(why, "the current matrix has a non-finite element");
    if (current_matrix) {
        const std::string notRigid = RigidTransformProblem(*current_matrix);
        if (!notRigid.empty()) return Fail(why, "the current matrix is no rigid transform: " + notRigid);
    }
    // A std::string can hold a NUL, but `c_str()` users stop at it: "a.txt", NUL, "b" would open
    // "a.txt" while messages carry the longer name.
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"input_path", &input_path},
                                      {"current_matrix_file", &current_matrix_file},
                                      {"output_folder", &output_folder}})
        if (value->find('\0') != std::string::npos) return Fail(why, std::string(name) + " holds a NUL character");
    if (!(std::isfinite(smr_radius) && smr_radius > 0.0)) return Fail(why, "smr_radius must be a positive number");
    if (!(std::isfinite(radius_scale) && radius_scale > 0.0)) return Fail(why, "radius_scale must be a positive number");
    if (!limits.IsValid(why)) return false;
    return true;
}

// Refusals before the run starts fill `error` and return early. Once the run has started, an
// exception becomes a NoSolution result with a warning instead, so the reports can tell the two
// apart.
BasicRun RunBasic(const BasicOptions& options) {
    BasicRun run;
    if (!options.IsValid(&run.error)) return run;

    // With number 3, no matrix folder and output folder "out", this names 3-Trova.txt in "out".
    const std::string numberedFile = platform::JoinPath(
        options.current_matrix_folder.empty() ? options.output_folder : options.current_matrix_folder,
        std::to_string(options.current_matrix_number) + "-Trova.txt");
    const std::string currentFile = !options.current_matrix_file.empty() ? options.current_matrix_file : numberedFile;
    // A current matrix named by its file is read as every client reads a named matrix file; only the
    // "<n>-Trova.txt" found by its number is read the exported function's way.
    std::optional<Matrix4> namedCurrent;
    // A matrix given in memory wins, and the named file is then not read at all. Otherwise a named
    // file that can't be read refuses the run, even when no current matrix is required.
    if (!options.current_matrix && !options.current_matrix_file.empty()) {
        Matrix4 value{};
        std::string why;
        if (!ReadNamedMatrixFile(options.current_matrix_file, &value, &why)) {
            run.error = "current-matrix file " + why;
            return run;
        }
        namedCurrent = value;
    }
    // Only the numbered file can get this far, because a named one has either been read or ended
    // the call. Without `require_current_matrix`, its absence is no refusal here.
    if (options.require_current_matrix && !options.current_matrix && !namedCurrent) {
        const std::string why = Unreadable(currentFile);
        if (!why.empty()) {
            run.error = "current-matrix file " + currentFile + " " + why;
            return run;
        }
    }
    // The default name is used only for this check; the intake gets a null path instead. The name
    // the run falls back to on null must stay the same, or the wrong file is checked.
    if (!options.samples) {
        const std::string path = options.input_path.empty() ? "GyraCalibrationInput.txt" : options.input_path;
        const std::string why = Unreadable(path);
        if (!why.empty()) {
            run.error = "measurement input file " + path + " " + why;
            return run;
        }
    }
    if (!options.output_folder.empty()) {
        std::string error;
        if (!platform::CreateDirectories(options.output_folder, &error)) {
            run.error = "output folder " + options.output_folder + ": " + error;
            return run;
        }
    }

    // The intake borrows pointers to the path, samples and matrix held by `options` and
    // `namedCurrent`. Both must outlive the run, which is why `namedCurrent` is declared at
    // function level.
    BasicIntake intake;
    intake.smrRadius = options.smr_radius;
    intake.radiusScale = options.radius_scale;
    intake.limits = options.limits;
    intake.inputPath = options.input_path.empty() ? nullptr : options.input_path.c_str();
    if (options.samples) intake.samples = &*options.samples;
    intake.samplesHaveEndPoints = options.samples_have_end_points;
    if (options.current_matrix) intake.currentMatrix = &*options.current_matrix;
    if (namedCurrent) intake.currentMatrix = &*namedCurrent;
    intake.currentMatrixFile = options.current_matrix ? std::string() : options.current_matrix_file;
    // A numbered file in a folder of its own is still read the exported function's way.
    if (!options.current_matrix && options.current_matrix_file.empty() && !options.current_matrix_folder.empty())
        intake.currentMatrixFile = numberedFile;
    intake.currentMatrixNumber = options.current_matrix_number;
    intake.outputFolder = options.output_folder;
    intake.writeFiles = options.write_files;
    intake.replaceSafely = options.replace_files_safely;
    if (!options.samples) intake.inputReading = std::make_shared<MeasurementFile>();
    if (namedCurrent)
        intake.currentMatrixReading =
            std::make_shared<MatrixFile>(ReadMatrixFile(options.current_matrix_file, MatrixPrecision::Double));
    else if (!options.current_matrix)
        intake.currentMatrixReading = std::make_shared<MatrixFile>();

    // The progress callback captures `options` by reference, so the observer must not outlive this
    // call.
    RunObserver observer(options.messages);
    if (options.progress) observer.onStage = [&options](int percent) { options.progress(percent); };
    observer.stopRequested = options.stop_requested;

    // Queued behind another run, this one can still be stopped; it then ends as any stopped run
    // does, before its intake.
    const auto lock = LockEngineUnlessStopped(observer);
    try {
        // Every run refines when asked, graded or not: the refinement needs samples, not the
        // calibration's matrix (it starts from the current matrix or the samples alone without one).
        const auto refine = [&options](GyraCalibration& calibration, BasicRun& finished) {
            // Runs while the calibration object still exists and stores its outcome in the run
            // being finished. An exception leaving it reaches the handlers below, which discard
            // the calibration's results as well.
            if (options.refine) finished.refinement = RefineBasicRunValue(calibration, finished);
        };
        run = RunBasicCalibrationValue(intake, observer, refine);
    } catch (const std::bad_alloc&) {
        // Must precede the std::exception handler, which would otherwise catch bad_alloc as its
        // base class. The fresh BasicRun drops partial results and leaves `error` empty.
        run = BasicRun{};
        run.result = ResultCode::NoSolution;
        run.warnings.push_back("the run ran out of memory");
    } catch (const std::exception& e) {
        run = BasicRun{};
        run.result = ResultCode::NoSolution;
        run.warnings.push_back(std::string("the estimation raised an error: ") + e.what());
    } catch (...) {
        run = BasicRun{};
        run.result = ResultCode::NoSolution;
        run.warnings.push_back("the estimation raised an error");
    }
    // Reached after failed and stopped runs too, with the engine lock still held until return.
    run.recommendation = RecommendBasic(run);
    return run;
}

// The cases are tested in order: refused, stopped, then graded or not. Matrix values are printed
// only for a graded run; the matrix is row-major, so elements 3, 7 and 11 are its translation
// column.
std::string BasicRun::BriefReport() const {
    if (!ok()) return "basic run not started: " + error;
    if (stopped) return FormatText("basic: stopped at the caller's request, %d sample(s) read", samples_read);
    std::string text = FormatText("basic: %s (%d)", ResultName(result), static_cast<int>(result));
    if (graded) {
        text += FormatText(", angle about Z %.6g°, translation (%.4f, %.4f, %.4f) mm, %d of %d samples used",
                       reports::ToReportDegrees(rotation_angle), matrix[3], matrix[7], matrix[11], samples_valid,
                       samples_read);
    } else {
        text += FormatText(", %d sample(s) read", samples_read);
    }
    return text;
}

// Raw and current statistics are printed for an ungraded run too, while rotated, final, matrix and
// checks need a grade. A refused run ends after its brief line.
std::string BasicRun::FullReport() const {
    if (!ok()) return BriefReport() + "\n";
    std::string text = BriefReport() + "\n";
    text += FormatText("samples: %d read, %d used, %d removed by the distance filter%s\n", samples_read, samples_valid,
                   samples_removed_by_filter, has_end_points ? ", with end points" : "");
    // Appends to `text` by reference. The label is padded to nine characters so that "raw:" and
    // "current:" line up.
    const auto statistics = [&](const char* name, const BasicStatistics& s) {
        text += FormatText("%-9s angle RMS %.6g rad, start distance RMS %.6g mm", name, s.angle_rms, s.start_distance_rms);
        if (has_end_points) text += Text(", end distance RMS %.6g mm", s.end_distance_rms);
        text += "\n";
    };
    statistics("raw:", raw);
    statistics("current:", current);
    if (graded) {
        statistics("rotated:", rotated);
        statistics("final:", final_);
        text += "matrix:\n";
        for (int r = 0; r < 4; ++r)
            text += FormatText("  %15.10f %15.10f %15.10f %15.10f\n", matrix[4 * r], matrix[4 * r + 1], matrix[4 * r + 2],
                           matrix[4 * r + 3]);
        // `tested` is looked at first, so an untested check shows "skip" whatever its `passed`
        // says.
        for (const GradeCheck& check : grade)
            text += FormatText("  [%s] %s: %s\n", !check.tested ? "skip" : check.passed ? "pass" : "FAIL",
                           check.name.c_str(), check.reason.c_str());
    }
    for (const WrittenFile& file : files_written)
        text += "wrote " + file.path + (file.complete ? "" : " (incomplete)") + "\n";
    for (const std::string& warning : warnings) text += "warning: " + warning + "\n";
    if (refinement) text += refinement->BriefReport() + "\n";
    text += "recommended: " + recommendation.reason + "\n" + recommendation.verdict + "\n";
    return text;
}

}  // namespace gyracal
