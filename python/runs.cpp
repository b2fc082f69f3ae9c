// calibrate_basic and calibrate_multi: the engine's runs with Python arguments, the interpreter
// lock released while they work, and their values shown as Python objects over the engine's own.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "conversions.h"
#include "gyracal/basic.h"
#include "gyracal/multifile.h"
#include "gyracal/readers.h"
#include "gyracal/refinement.h"

namespace gyracal::python {

namespace {

// The Python side of one run: the progress callable, and the first exception raised on the run's
// thread (by the callable, or by a signal such as Ctrl-C), kept until the run has returned.
class RunCallbacks {
public:
    // Runs with the interpreter lock held, before the run starts, so a progress argument that
    // can't be called is a TypeError at once and not a failure halfway through the work. None
    // passes the test and stands for no callable at all.
    explicit RunCallbacks(py::object progress) : progress_(std::move(progress)) {
        if (!progress_.is_none() && !PyCallable_Check(progress_.ptr()))
            throw py::type_error("progress must be a callable taking the percentage, or None");
        // The thread that builds this object is the one that goes on to run the engine, so one
        // comparison here holds for the whole run. Python's ident of a thread is the number
        // PyThread_get_thread_ident returns, which makes the two comparable. It has to be done
        // now, since asking the threading module needs the interpreter lock and StopRequested
        // starts without it.
        const py::object main = py::module_::import("threading").attr("main_thread")().attr("ident");
        onMainThread_ = main.cast<unsigned long>() == PyThread_get_thread_ident();
    }

    // Hooks for the options. Both are called on the run's thread without the interpreter lock.
    template <typename Options>
    void Attach(Options& options) {
        // Both hooks capture this, so the object must stay where it is and outlive every use the
        // engine makes of the options. With no callable the progress hook is left unset, which
        // spares the run the wait for the interpreter lock at each progress step. The stop hook is
        // set in either case, because Ctrl-C has to work without a callable too.
        if (!progress_.is_none()) options.progress = [this](double percent) { Progress(percent); };
        options.stop_requested = [this] { return StopRequested(); };
    }

    // After the run, with the interpreter lock held: the exception, carrying the stopped run.
    template <typename Run>
    void RaiseIfFailed(Run&& run) {
        // At most one of the two stored exceptions exists: Progress and StopRequested both return
        // early once failed() is true, so Guard isn't entered a second time. The order of the two
        // tests here therefore decides nothing.
        if (pythonError_) {
            // The exception is moved into a local and the member emptied first, so this object no
            // longer holds the Python error when it is thrown and destroyed.
            py::error_already_set error = std::move(*pythonError_);
            pythonError_.reset();
            try {
                // Both callers pass their run as an lvalue, so the cast copies it: the exception
                // object owns a run of its own, which lives as long as the exception does and
                // doesn't depend on the local variable that unwinding destroys. The attribute must
                // be set before the throw, while the Python value is still at hand.
                py::setattr(error.value(), "gyracal_run", py::cast(std::forward<Run>(run)));
            } catch (const py::error_already_set&) {
                // An exception object that takes no attributes is raised without the run.
            }
            throw error;
        }
        // An exception that isn't a Python one has no Python value to carry an attribute, so it is
        // passed on as it was caught, without the run, and pybind11 translates it.
        if (otherError_) std::rethrow_exception(otherError_);
    }

private:
    // Looks at two C++ members and touches no Python object, so it may be asked without the
    // interpreter lock. That lets Progress and StopRequested leave before they would have to wait
    // for it.
    bool failed() const { return pythonError_.has_value() || otherError_ != nullptr; }

    void Progress(double percent) {
        // After the first failure the callable isn't called again, although the engine may still
        // report progress until it next asks whether to stop. This keeps the first exception from
        // being overwritten by a later one.
        if (failed()) return;
        // The lock is taken before Guard and given back after it, so the call, the catching of a
        // Python error and its move into the member all happen while the lock is held. Narrowing
        // this scope to the call alone would leave Python references being handled without it.
        py::gil_scoped_acquire gil;
        Guard([&] { progress_(percent); });
    }

    // Asked between the stages: a callable that raised stops the run, and so does a signal that
    // arrived meanwhile (the interpreter handles signals only when it runs, which it does not while
    // the lock is released). Signals are handled on the main thread alone, so a run on another
    // thread need not wait for the lock to ask.
    bool StopRequested() {
        // This test has to stand before the one for the main thread. A run on a worker thread
        // looks at no signals, yet must still stop when its progress callable has raised, and this
        // line is where it learns of that.
        if (failed()) return true;
        if (!onMainThread_) return false;
        // Taking the interpreter lock waits for whatever Python thread holds it (up to its switch
        // interval): asked at every step of a multi-file solve, that slowed a run beside a busy
        // thread tenfold. Signals are looked at every few tenths of a second instead, which is
        // still at once for a person pressing Ctrl-C.
        const auto now = std::chrono::steady_clock::now();
        // Two looks lie at least the interval apart: with one at 0 ms, questions at 40 ms and 99
        // ms are answered false without the lock, and one at 100 ms looks again. The time is noted
        // before the lock is taken, so the wait for the lock counts towards the next interval.
        if (now - lastSignalCheck_ < kSignalCheckInterval) return false;
        lastSignalCheck_ = now;
        py::gil_scoped_acquire gil;
        // PyErr_CheckSignals runs the pending Python signal handlers here and returns non-zero
        // when one of them raised, with the error set in the interpreter. Constructing
        // error_already_set takes that error over, so none is left pending, and Guard stores it
        // like one from the callable. With Python's default handler Ctrl-C arrives here as a
        // KeyboardInterrupt.
        Guard([] {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        });
        // A signal as such doesn't stop the run, only a handler that raises does. If the program
        // has installed a handler that merely sets a flag and returns, nothing was stored, the
        // answer is false and the run goes on.
        return failed();
    }

    // Runs a piece of Python work and keeps whatever it throws, so that no exception from it
    // unwinds through the engine that called the hook. The engine sees a normal return and learns
    // of the failure from the next StopRequested; RaiseIfFailed throws the exception once the run
    // is back. Callers must hold the interpreter lock.
    template <typename Call>
    void Guard(Call&& call) {
        try {
            call();
        } catch (py::error_already_set& error) {
            // Python errors are kept apart from the others because RaiseIfFailed needs the
            // exception's value to hang the run on. The handler has to stand before the catch-all,
            // which would otherwise take them as well.
            pythonError_.emplace(std::move(error));
        } catch (...) {
            otherError_ = std::current_exception();
        }
    }

    // Sets both the longest time an answer may lag behind a signal, beyond the engine's own gap
    // between questions, and how often a run on the main thread competes for the interpreter lock.
    // A smaller value stops sooner and costs more beside a busy Python thread.
    static constexpr std::chrono::milliseconds kSignalCheckInterval{100};
    // A counted reference that keeps the callable alive during the run. This member and the stored
    // error release Python references when destroyed, so a RunCallbacks must be destroyed with the
    // interpreter lock held; the calibrate functions see to it by declaring it outside the block
    // that releases the lock.
    py::object progress_;
    bool onMainThread_ = false;
    std::chrono::steady_clock::time_point lastSignalCheck_{};
    std::optional<py::error_already_set> pythonError_;
    std::exception_ptr otherError_;
};

// Marks the thread a run is working on. The engine lock is recursive, so a callback that started a
// second run on the same thread would get in while the first one is half done.
class RunOnThisThread {
public:
    RunOnThisThread() {
        // A refused attempt throws from the constructor, so the destructor doesn't run for it and
        // the mark of the run already under way stays set. The callback sees a RuntimeError; if it
        // lets that through, Guard stores it and the outer run is stopped by it.
        if (running_) throw std::runtime_error("a run cannot be started from the callback of a run");
        running_ = true;
    }
    // Clearing the mark in the destructor covers the way out by exception too. Without that, one
    // throwing run would leave its thread refusing every later one.
    ~RunOnThisThread() { running_ = false; }
    // A copy would clear the mark when it is destroyed, while the run it was set for may still be
    // working.
    RunOnThisThread(const RunOnThisThread&) = delete;
    RunOnThisThread& operator=(const RunOnThisThread&) = delete;

private:
    // Thread-local, so runs started from several threads don't refuse one another, and the flag
    // needs no lock: only its own thread reads or writes it.
    static thread_local bool running_;
};

thread_local bool RunOnThisThread::running_ = false;

// Turns the write_files argument into the engine's bit mask: False and 0 give no files, True gives
// all, and another int is taken as the bits themselves.
unsigned FilesToWrite(py::handle value) {
    // In Python bool is a subclass of int, so this test must come before the one for int. The
    // other way round True would be read as the number 1, a single bit, instead of kAllFiles.
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? kAllFiles : 0u;
    if (py::isinstance<py::int_>(value)) {
        // Read into a wide signed type so that the range check sees the number the caller wrote.
        // Read as unsigned, -1 could turn into a mask with every bit set; here it is below 0 and
        // becomes a ValueError.
        const long long bits = value.cast<long long>();
        if (bits < 0 || bits > static_cast<long long>(kAllFiles))
            throw py::value_error("write_files: True, False or a combination of the *_FILE bits");
        return static_cast<unsigned>(bits);
    }
    throw py::type_error("write_files: True, False or a combination of the *_FILE bits");
}

std::string OutputFolder(py::handle value) { return value.is_none() ? std::string() : PathArgument(value, "out_dir"); }

// Samples as calibrate_basic takes them: one row per sample, start point, direction, [end point,]
// plane point, plane normal.
std::vector<BasicSample> SamplesArgument(py::handle value, bool& withEndPoints) {
    // The check has to see the caller's value before the conversion below. With forcecast NumPy
    // also converts where something is lost, a complex number to its real part for instance, and
    // afterwards the array of doubles no longer shows what it was made from.
    RequireRealNumbers(value, "input");
    py::array_t<double, py::array::c_style | py::array::forcecast> array;
    try {
        // ensure returns an empty handle instead of throwing when the value can't be made into an
        // array. c_style makes the result contiguous and row by row; an input that already has
        // this type and layout is used without a copy, so the array must only be read here.
        array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    } catch (const py::error_already_set&) {
        array = {};
    }
    // A failed conversion and a single number (an array with no dimensions) are treated alike, as
    // the wrong kind of argument. A Python error still pending is cleared first, so that the
    // TypeError is the only one. The message also names a path, because a path is the other thing
    // the input argument may be.
    if (!array || array.ndim() == 0) {
        PyErr_Clear();
        throw py::type_error("input: a path or an N x 12 / N x 15 array of samples was expected");
    }
    // The number of dimensions is tested first because a flat array has no second axis to ask
    // about. One sample must still be given as a row: twelve numbers in a plain list are
    // one-dimensional and refused, the same list inside another list is 1 x 12 and accepted. An
    // array of shape (0, 12) passes here with no samples, which leaves the judgement to IsValid.
    if (array.ndim() != 2 || (array.shape(1) != 12 && array.shape(1) != 15))
        throw py::value_error("input: an array of samples must be N x 12 (no end points) or N x 15 (with end points)");
    withEndPoints = array.shape(1) == 15;
    const auto column = [&](py::ssize_t row, py::ssize_t first) {
        return std::array<double, 3>{array.at(row, first), array.at(row, first + 1), array.at(row, first + 2)};
    };
    std::vector<BasicSample> samples(static_cast<std::size_t>(array.shape(0)));
    for (py::ssize_t i = 0; i < array.shape(0); ++i) {
        BasicSample& sample = samples[static_cast<std::size_t>(i)];
        sample.start = column(i, 0);
        sample.direction = column(i, 3);
        // The plane's columns move with the layout. With 12 columns the plane point is in 6 to 8
        // and the normal in 9 to 11; with 15 the end point takes 6 to 8, so the plane point is in
        // 9 to 11 and the normal in 12 to 14. SampleRows writes the same order, and the two have
        // to change together.
        py::ssize_t next = 6;
        if (withEndPoints) {
            sample.end = column(i, 6);
            next = 9;
        }
        sample.plane_point = column(i, next);
        sample.plane_normal = column(i, next + 3);
    }
    return samples;
}

// Sorts the current argument by its Python type, and each accepted form sets a different option.
// The order of the tests matters: a bool is also an int in Python, so without its own refusal True
// would be taken for matrix number 1. Whatever is neither None, a number nor a path is left to
// MatrixArgument to read as a matrix.
void TakeCurrent(py::handle current, BasicOptions& options) {
    if (current.is_none()) {
        options.current_matrix = IdentityMatrix();
    } else if (py::isinstance<py::bool_>(current)) {
        throw py::type_error("current: None, a 4x4 matrix, a path or a current-matrix number");
    } else if (py::isinstance<py::int_>(current)) {
        options.current_matrix_number = current.cast<int>();
    } else if (IsPath(current)) {
        options.current_matrix_file = PathArgument(current, "current");
        // Set only for a file the caller named. A numbered matrix leaves this option at its
        // default, which is how the two cases differ when the file isn't there: an error for the
        // path, the identity with a warning for the number.
        options.require_current_matrix = true;
    } else {
        options.current_matrix = MatrixArgument(current, "current");
    }
}

// The errors a run reports before it starts: options out of range are ValueError, files that cannot
// be used OSError (a start file that holds a non-number is the file's content, so ValueError).
[[noreturn]] void RaiseRunError(const std::string& error) {
    // The engine reports an error as text alone, so the exception type is chosen by looking for a
    // phrase in it. Rewording that phrase in the engine's messages would silently turn these
    // ValueErrors into file errors. Both calls have to throw, since the function is declared
    // noreturn.
    if (error.find("not finite") != std::string::npos) RaiseValueError(error);
    RaiseFileError(error);
}

// Works in three steps: with the interpreter lock held, every Python argument is turned into plain
// C++ options and checked; the engine then runs without the lock; with the lock back, errors are
// raised or the run is returned. No Python object may be read in the middle step except through
// RunCallbacks, which takes the lock for itself.
BasicRun CalibrateBasic(py::object input, py::object current, py::object outDir, bool refine, py::object writeFiles,
                        py::object progress, bool replaceSafely) {
    BasicOptions options;
    if (IsPath(input)) {
        options.input_path = PathArgument(input, "input");
    } else {
        bool withEndPoints = false;
        options.samples = SamplesArgument(input, withEndPoints);
        // The flag goes along with the samples because the end member exists in each of them
        // either way. Without it, the unfilled end points of a 12-column input couldn't be told
        // from measured ones.
        options.samples_have_end_points = withEndPoints;
    }
    TakeCurrent(current, options);
    options.output_folder = OutputFolder(outDir);
    options.write_files = FilesToWrite(writeFiles);
    options.replace_files_safely = replaceSafely;
    options.refine = refine;
    std::string why;
    // Asked after all options are set, as it judges them together, and before the callbacks are
    // built and attached. A call with both a bad option and a bad progress argument therefore
    // reports the option.
    if (!options.IsValid(&why)) RaiseValueError(why);

    // Declared outside the block that releases the lock, for two reasons: the hooks in the options
    // point to it during the run, and its Python references are dropped at the end of the
    // function, when the lock is held again.
    RunCallbacks callbacks(std::move(progress));
    callbacks.Attach(options);
    BasicRun run;
    {
        // The mark is set before the lock is released, so a refused nested run throws without
        // having released anything. At the end of the block the order turns round: the lock is
        // taken back first, then the mark is cleared.
        const RunOnThisThread here;
        // Releasing the lock is needed for more than speed. Runs take turns, and a thread that
        // waited for its turn while holding the interpreter lock would block the working run as
        // soon as its callback asked for that lock, and neither could go on.
        py::gil_scoped_release release;
        run = RunBasic(options);
    }
    // The run's own error is looked at first and wins over an exception kept from a callback. In
    // that case the stored exception is dropped together with the callbacks object.
    if (!run.ok()) RaiseRunError(run.error);
    callbacks.RaiseIfFailed(run);
    return run;
}

// Follows the same three steps as CalibrateBasic: read the arguments, run without the interpreter
// lock, then raise or return. The checks on pairs are stricter than a plain conversion would be,
// because Python strings also count as iterables and sequences.
MultiFileRun CalibrateMulti(py::object pairs, py::object start, py::object tolerance, py::object outDir, bool refine,
                            py::object progress, py::object writeFiles, bool fileSpreads, bool replaceSafely) {
    MultiFileOptions options;
    // A path given by mistake in place of the list is caught here; a str would otherwise be walked
    // character by character. Being iterable is enough, so a tuple or a generator works as well as
    // a list; a generator is used up by the loop below.
    if (IsPath(pairs) || !py::isinstance<py::iterable>(pairs))
        throw py::type_error("pairs: a list of (scan file, plane file) pairs was expected");
    for (py::handle pair : pairs) {
        // The path test keeps out a string of two characters: "ab" is a sequence of length 2 and
        // would otherwise pass as scan file "a" with plane file "b". The length is asked last,
        // once the item is known to be a sequence, so an item without one gets the message about
        // pairs.
        if (IsPath(pair) || !py::isinstance<py::sequence>(pair) || py::len(pair) != 2)
            throw py::value_error("pairs: each item must be a (scan file, plane file) pair");
        const py::sequence both = py::reinterpret_borrow<py::sequence>(pair);
        options.files.push_back({PathArgument(both[0], "pairs: scan file"), PathArgument(both[1], "pairs: plane file")});
    }
    // Unlike the current matrix of a basic run, the start has no default and no numbered form.
    // None or an int isn't a path and so goes to MatrixArgument.
    if (IsPath(start)) {
        options.start_file = PathArgument(start, "start");
    } else {
        options.start = MatrixArgument(start, "start");
    }
    // None leaves the option unset, which means no limit. The bool is refused by name because it
    // would pass the int test and True would become a limit of 1 mm. A NumPy float64 is accepted,
    // since that type derives from Python's float.
    if (!tolerance.is_none()) {
        if (py::isinstance<py::bool_>(tolerance) ||
            !(py::isinstance<py::float_>(tolerance) || py::isinstance<py::int_>(tolerance)))
            throw py::type_error("tolerance: a number of millimetres or None");
        options.tolerance_mm = tolerance.cast<double>();
    }
    options.file_spreads = fileSpreads;
    options.replace_files_safely = replaceSafely;
    options.output_folder = OutputFolder(outDir);
    options.write_files = FilesToWrite(writeFiles);
    options.refine = refine;
    std::string why;
    // The file list may be empty up to this point, since the loop over the pairs accepts a list
    // without items. Whether that, or a tolerance of an odd size, can be run is decided here for
    // all options together.
    if (!options.IsValid(&why)) RaiseValueError(why);

    RunCallbacks callbacks(std::move(progress));
    callbacks.Attach(options);
    MultiFileRun run;
    {
        // The same nesting as in CalibrateBasic, and just as necessary: first the mark, then the
        // release of the lock, with the callbacks living outside the block.
        const RunOnThisThread here;
        py::gil_scoped_release release;
        run = RunMultiFile(options);
    }
    if (!run.ok()) RaiseRunError(run.error);
    callbacks.RaiseIfFailed(run);
    return run;
}

// Two outcomes count as success: a new matrix that was good enough, and a current matrix that
// needed no replacement. Both run classes use this one test for their accepted property, so the
// meaning can't drift apart between them.
bool Accepted(ResultCode code) { return code == ResultCode::NewMatrixOk || code == ResultCode::CurrentMatrixOk; }

// Samples as read, in the layout calibrate_basic takes (12 columns without end points, 15 with).
py::array_t<double> SampleRows(const std::vector<BasicSample>& samples, bool withEndPoints) {
    // The inverse of SamplesArgument, so the result can be passed to calibrate_basic again. A new
    // array is contiguous and row by row, which lets one pointer walk through it: each sample
    // moves it by 12 or 15 doubles, so two samples without end points fill exactly 24. The width
    // given here must match the copies in the loop. No samples give an array of shape (0, 12) or
    // (0, 15).
    const py::ssize_t columns = withEndPoints ? 15 : 12;
    py::array_t<double> array({static_cast<py::ssize_t>(samples.size()), columns});
    double* out = array.mutable_data();
    for (const BasicSample& s : samples) {
        out = std::copy(s.start.begin(), s.start.end(), out);
        out = std::copy(s.direction.begin(), s.direction.end(), out);
        if (withEndPoints) out = std::copy(s.end.begin(), s.end.end(), out);
        out = std::copy(s.plane_point.begin(), s.plane_point.end(), out);
        out = std::copy(s.plane_normal.begin(), s.plane_normal.end(), out);
    }
    return array;
}

// The run's own reading of a file, as its reader's object (a copy), or None.
template <typename File>
py::object Reading(const std::shared_ptr<const File>& reading) {
    // An empty pointer means that the run read no such file, for example because its samples came
    // as an array.
    if (!reading) return py::none();
    // The reading is shared and const, while a Python object could be changed by its user. The
    // copy gives Python an object of its own, and as a temporary it is moved, not copied a second
    // time, into that object. Each access to the property makes a new one.
    return py::cast(File(*reading));
}

// Collects one figure over all samples; Field is a pointer to a data member of BasicSampleOutcome,
// so one function serves the distances and the offsets. The arrays have an entry for every element
// of run.samples, in that order and including the samples the filter dropped, so index i means the
// same sample in each of them.
template <typename Field>
py::array_t<double> PerSample(const BasicRun& run, Field field) {
    py::array_t<double> array(static_cast<py::ssize_t>(run.samples.size()));
    double* out = array.mutable_data();
    for (const BasicSampleOutcome& s : run.samples) *out++ = s.*field;
    return array;
}

// Names the rows of the covariance for the two sizes a fit can have: four parameters, with a
// rotation about z only, or six. For another count, such as 0 when nothing was fitted, the list is
// empty. The order is part of the interface, because scripts use it to find their way in the
// covariance arrays.
py::list ParameterNames(const Refinement& r) {
    py::list names;
    if (r.parameter_count == 4) {
        for (const char* name : {"rotation_z", "translation_x", "translation_y", "translation_z"}) names.append(name);
    } else if (r.parameter_count == 6) {
        for (const char* name : {"rotation_x", "rotation_y", "rotation_z", "translation_x", "translation_y",
                                 "translation_z"})
            names.append(name);
    }
    return names;
}

// Registers what the two kinds of run have in common. These classes are the types of properties on
// BasicRun and MultiFileRun, so they are registered first: pybind11 writes a property's signature
// when it is defined, and shows the Python name of a class only if it knows it by then.
void BindCommon(py::module_& m) {
    // The bits are exported as plain ints and not as an enum type, so Python code can join them
    // with | and hand the result to write_files, where FilesToWrite takes the int branch.
    m.attr("PLANE_DATA_FILE") = static_cast<unsigned>(kPlaneDataFile);
    m.attr("CALIBRATED_DATA_FILE") = static_cast<unsigned>(kCalibratedDataFile);
    m.attr("ERROR_OUTPUT_FILE") = static_cast<unsigned>(kErrorOutputFile);
    m.attr("BASIC_REPORT_FILE") = static_cast<unsigned>(kBasicReportFile);
    m.attr("SUMMARY_TABLE_FILE") = static_cast<unsigned>(kSummaryTableFile);
    m.attr("FINAL_REPORT_FILE") = static_cast<unsigned>(kFinalReportFile);

    py::class_<GradeCheck>(m, "GradeCheck", "One comparison of a grading: a figure held against a limit.")
        .def_readonly("name", &GradeCheck::name)
        .def_readonly("figure", &GradeCheck::figure)
        .def_readonly("limit", &GradeCheck::limit)
        .def_readonly("passed", &GradeCheck::passed)
        .def_readonly("tested", &GradeCheck::tested, "False when an earlier failure made the comparison moot.")
        .def_readonly("reason", &GradeCheck::reason)
        .def_readonly("id", &GradeCheck::id, "Stable, for programs: 'rotation', 'translation', 'mean_distance', ...")
        .def_readonly("unit", &GradeCheck::unit, "Of figure and limit: 'rad', 'mm', 'deg' or 'samples'.")
        .def_readonly("file", &GradeCheck::file, "For a 'file_spread' check: the file's index; else -1.")
        .def("__repr__", [](const GradeCheck& c) {
            // Whether the check was made is looked at first: one that wasn't prints as "skip"
            // whatever its passed field holds, so it can't be mistaken for a failure or a success.
            return std::string("<GradeCheck [") + (!c.tested ? "skip" : c.passed ? "pass" : "FAIL") + "] " + c.name +
                   ">";
        });

    // Having __fspath__ makes an entry of files_written an os.PathLike, so it can be given
    // directly to open() or to pathlib.Path. A relative path then still depends on the working
    // directory at that moment.
    py::class_<WrittenFile>(m, "WrittenFile", "A file a run wrote.")
        .def_property_readonly("kind", [](const WrittenFile& f) { return static_cast<unsigned>(f.kind); },
                               "Which file: one of the *_FILE bits.")
        .def_readonly("path", &WrittenFile::path, "As opened (relative paths: to the working directory).")
        .def_readonly("complete", &WrittenFile::complete)
        .def("__fspath__", [](const WrittenFile& f) { return f.path; })
        .def("__repr__", [](const WrittenFile& f) {
            return "<WrittenFile " + f.path + (f.complete ? "" : " (incomplete)") + ">";
        });

    py::class_<Uncertainty>(m, "Uncertainty", "Standard uncertainties (k = 1): rotation in degrees, translation in mm.")
        .def_readonly("rotation_deg", &Uncertainty::rotation_deg)
        .def_property_readonly("rotation_axes_deg", [](const Uncertainty& u) { return VectorArray(u.rotation_axes_deg); })
        .def_readonly("translation_mm", &Uncertainty::translation_mm)
        .def_property_readonly("translation_axes_mm",
                               [](const Uncertainty& u) { return VectorArray(u.translation_axes_mm); });

    // The engine's enums reach Python as words, made by the engine's naming functions on each
    // access. Scripts compare these strings, so changing a word in those functions changes this
    // interface. choice and matrix_name come from the same value and can't contradict each other.
    py::class_<Recommendation>(m, "Recommendation",
                               "The one answer of a run: which matrix to use, why, how good it is and whether it "
                               "may be used.")
        .def_property_readonly("choice", [](const Recommendation& r) { return MatrixChoiceName(r.choice); },
                               "'least squares', 'calibration', 'current', 'start' or 'none'.")
        .def_property_readonly("matrix_name", [](const Recommendation& r) { return MatrixWord(r.choice); },
                               "'least-squares matrix', 'calibration matrix', ...")
        .def_property_readonly("matrix", [](const Recommendation& r) { return MatrixArray(r.matrix); },
                               "The recommended matrix, 4x4 (accessory to tracker).")
        .def_readonly("reason", &Recommendation::reason)
        .def_readonly("usable", &Recommendation::usable,
                      "False for a matrix the data do not fix, that is not finite or fails the limits.")
        .def_property_readonly("unusable", [](const Recommendation& r) { return UnusableName(r.unusable); },
                               "'usable', or why not: 'not fixed by the data', 'fails the limits', ...")
        .def_readonly("verdict", &Recommendation::verdict, "The first line every client shows.")
        .def_readonly("grade", &Recommendation::grade, "This matrix's checks under the run's limits.")
        .def_readonly("has_uncertainty", &Recommendation::has_uncertainty)
        .def_readonly("standard", &Recommendation::standard, "Standard uncertainty (k = 1).")
        .def_readonly("coverage_factor", &Recommendation::coverage_factor)
        .def_readonly("degrees_of_freedom", &Recommendation::degrees_of_freedom)
        .def_readonly("expanded_rotation_deg", &Recommendation::expanded_rotation_deg)
        .def_readonly("expanded_translation_mm", &Recommendation::expanded_translation_mm)
        .def_property_readonly("expanded_rotation_axes_deg",
                               [](const Recommendation& r) { return VectorArray(r.expanded_rotation_axes_deg); })
        .def_property_readonly("expanded_translation_axes_mm",
                               [](const Recommendation& r) { return VectorArray(r.expanded_translation_axes_mm); })
        .def_readonly("same_as_current", &Recommendation::same_as_current)
        .def_readonly("from_frame", &Recommendation::from_frame)
        .def_readonly("to_frame", &Recommendation::to_frame)
        .def("__repr__", [](const Recommendation& r) { return "<Recommendation " + r.verdict + ">"; });

    // Some properties are second names for one figure: standard_uncertainty is the robust
    // uncertainty, and covariance is built from robust_covariance. If the reported uncertainty
    // were ever to be another one, both have to change together, or the matrix would no longer
    // belong to the figure beside it. The covariances are shaped by parameter_count, so a fit with
    // four parameters gives 4 x 4.
    py::class_<Refinement>(m, "Refinement",
                           "The least-squares refinement beside a calibration (refine=True): a robust fit of the "
                           "run's own data to convergence, from the run's matrix, with its uncertainty.")
        .def_property_readonly("status", [](const Refinement& r) { return RefinementStatusName(r.status); },
                               "'refined', or why not ('not enough data', 'not available', ...).")
        .def_property_readonly("refined", [](const Refinement& r) { return r.status == RefinementStatus::Refined; })
        .def_readonly("message", &Refinement::message)
        .def_readonly("verdict", &Refinement::verdict)
        .def_property_readonly("start_matrix", [](const Refinement& r) { return MatrixArray(r.start_matrix); })
        .def_property_readonly("matrix", [](const Refinement& r) { return MatrixArray(r.matrix); },
                               "The least-squares optimum, 4x4.")
        .def_readonly("parameter_count", &Refinement::parameter_count)
        .def_property_readonly("parameter_names", &ParameterNames,
                               "The order of the covariance's rows: rotations (rad) first, then the translation (mm).")
        .def_readonly("sample_count", &Refinement::sample_count)
        .def_readonly("residual_count", &Refinement::residual_count)
        .def_readonly("cluster_count", &Refinement::cluster_count)
        .def_readonly("downweighted_count", &Refinement::downweighted_count)
        .def_readonly("start_residual_rms_mm", &Refinement::start_residual_rms_mm)
        .def_readonly("residual_rms_mm", &Refinement::residual_rms_mm)
        .def_readonly("robust_sigma_mm", &Refinement::robust_sigma_mm)
        .def_readonly("loss_threshold_mm", &Refinement::loss_threshold_mm)
        .def_readonly("direction_weight_mm", &Refinement::direction_weight_mm)
        .def_readonly("formal", &Refinement::formal, "Uncertainty from sigma^2 (J^T J)^-1.")
        .def_readonly("robust", &Refinement::robust, "Cluster-robust uncertainty: the one reported.")
        .def_property_readonly("standard_uncertainty", [](const Refinement& r) { return r.robust; },
                               "The reported standard uncertainty (k = 1): the robust one.")
        .def_readonly("coverage_factor", &Refinement::coverage_factor)
        .def_readonly("expanded_rotation_deg", &Refinement::expanded_rotation_deg)
        .def_readonly("expanded_translation_mm", &Refinement::expanded_translation_mm)
        .def_readonly("condition_number", &Refinement::condition_number)
        .def_readonly("passes", &Refinement::passes)
        .def_readonly("iterations", &Refinement::iterations)
        .def_readonly("converged", &Refinement::converged)
        .def_readonly("termination", &Refinement::termination)
        .def_readonly("difference_angle_deg", &Refinement::difference_angle_deg)
        .def_readonly("difference_distance_mm", &Refinement::difference_distance_mm)
        .def_readonly("start_within_uncertainty", &Refinement::start_within_uncertainty)
        .def_property_readonly("start_residuals", [](const Refinement& r) { return ArrayOf<double>(r.start_residuals); })
        .def_property_readonly("residuals", [](const Refinement& r) { return ArrayOf<double>(r.residuals); })
        .def_property_readonly("residual_groups", [](const Refinement& r) { return ArrayOf<int>(r.residual_groups); },
                               "Basic: 0 start point, 1 end point, 2 direction; multi-file: the file index.")
        .def_property_readonly(
            "covariance", [](const Refinement& r) { return SquareArray(r.robust_covariance, r.parameter_count); },
            "The reported (robust) parameter covariance, parameter_count x parameter_count, in parameter_names order.")
        .def_property_readonly(
            "robust_covariance", [](const Refinement& r) { return SquareArray(r.robust_covariance, r.parameter_count); })
        .def_property_readonly(
            "formal_covariance", [](const Refinement& r) { return SquareArray(r.formal_covariance, r.parameter_count); })
        .def("__repr__", &Refinement::BriefReport);
}

void BindBasicRun(py::module_& m) {
    py::class_<BasicStatistics>(m, "BasicStatistics", "Line-to-plane figures of the samples under one transform.")
        .def_readonly("angle_rms", &BasicStatistics::angle_rms, "rad")
        .def_readonly("start_distance_rms", &BasicStatistics::start_distance_rms, "mm")
        .def_readonly("end_distance_rms", &BasicStatistics::end_distance_rms, "mm (0 without end points)")
        .def("__repr__", [](const BasicStatistics& s) {
            // The numbers go through Python's own repr, which gives the shortest text that reads
            // back as the same double. std::to_string would print six decimals, so an angle of
            // 0.0000004 rad would show as 0.000000; repr gives 4e-07.
            return "<BasicStatistics angle_rms=" + std::string(py::repr(py::float_(s.angle_rms))) +
                   " start_distance_rms=" + std::string(py::repr(py::float_(s.start_distance_rms))) + ">";
        });

    py::class_<DistanceFilter>(m, "DistanceFilter",
                               "The distance filter: a sample is kept while its points lie within the half "
                               "width of the centre (the reflector radius) off its plane under the rotation.")
        .def_readonly("ran", &DistanceFilter::ran, "False: the run stopped before it; nothing else is meaningful.")
        .def_readonly("centre_mm", &DistanceFilter::centre_mm)
        .def_readonly("start_half_width_mm", &DistanceFilter::start_half_width_mm)
        .def_readonly("end_half_width_mm", &DistanceFilter::end_half_width_mm, "0 without end points.");

    // Two kinds of property are mixed here. Those made with def_readonly read a member, and for a
    // bound class such as BasicStatistics they refer into the run and keep it alive. Those made
    // with a function returning an array build a new one on each access, so changing such an array
    // leaves the run as it was, and a loop should fetch it once and keep it.
    py::class_<BasicRun>(m, "BasicRun", "What one basic calibration did: the engine's run value.")
        .def_property_readonly("result_code", [](const BasicRun& r) { return static_cast<int>(r.result); })
        .def_property_readonly("result_name", [](const BasicRun& r) { return ResultName(r.result); })
        .def_property_readonly("accepted", [](const BasicRun& r) { return Accepted(r.result); },
                               "Result 1 (new matrix) or 2 (the current matrix already good).")
        .def_readonly("stopped", &BasicRun::stopped)
        .def_readonly("graded", &BasicRun::graded)
        .def_readonly("rotation_success", &BasicRun::rotation_success)
        .def_readonly("translation_success", &BasicRun::translation_success)
        .def_property_readonly("matrix", [](const BasicRun& r) { return MatrixArray(r.matrix); },
                               "The solved transform with its full translation, 4x4.")
        .def_property_readonly("caller_matrix", [](const BasicRun& r) { return MatrixArray(r.caller_matrix); },
                               "What the exported function hands back (translation limited to 1 mm).")
        .def_readonly("translation_limited", &BasicRun::translation_limited)
        .def_property_readonly("current_matrix", [](const BasicRun& r) { return MatrixArray(r.current_matrix); })
        .def_readonly("current_matrix_read", &BasicRun::current_matrix_read)
        .def_readonly("current_matrix_source", &BasicRun::current_matrix_source)
        .def_readonly("rotation_angle", &BasicRun::rotation_angle, "rad, about +Z")
        .def_readonly("search_iterations", &BasicRun::search_iterations)
        .def_readonly("search_cost", &BasicRun::search_cost)
        .def_readonly("raw", &BasicRun::raw)
        .def_readonly("current", &BasicRun::current)
        .def_readonly("rotated", &BasicRun::rotated)
        .def_readonly("final", &BasicRun::final_)
        .def_readonly("grade", &BasicRun::grade)
        .def_readonly("samples_read", &BasicRun::samples_read)
        .def_readonly("samples_valid", &BasicRun::samples_valid)
        .def_readonly("samples_removed_by_filter", &BasicRun::samples_removed_by_filter)
        .def_readonly("distance_filter", &BasicRun::distance_filter)
        .def_readonly("has_end_points", &BasicRun::has_end_points)
        .def_property_readonly("sample_valid",
                               [](const BasicRun& r) {
                                   // An array of bool and not a list, so that it works directly as
                                   // a NumPy mask: run.start_distances[run.sample_valid] gives the
                                   // distances of the kept samples. That relies on both walking
                                   // run.samples in the same order.
                                   py::array_t<bool> flags(static_cast<py::ssize_t>(r.samples.size()));
                                   bool* out = flags.mutable_data();
                                   for (const BasicSampleOutcome& s : r.samples) *out++ = s.valid;
                                   return flags;
                               },
                               "Per sample: kept by the distance filter.")
        .def_property_readonly("start_distances",
                               [](const BasicRun& r) { return PerSample(r, &BasicSampleOutcome::start_distance); },
                               "Per sample, mm: |start point to plane| under the final transform.")
        .def_property_readonly("end_distances",
                               [](const BasicRun& r) { return PerSample(r, &BasicSampleOutcome::end_distance); })
        .def_property_readonly("start_offsets",
                               [](const BasicRun& r) { return PerSample(r, &BasicSampleOutcome::start_offset); },
                               "Per sample, mm: signed (plane point - start) . normal.")
        .def_property_readonly("end_offsets",
                               [](const BasicRun& r) { return PerSample(r, &BasicSampleOutcome::end_offset); })
        .def_property_readonly("samples_as_read",
                               [](const BasicRun& r) { return SampleRows(r.samples_as_read, r.has_end_points); },
                               "The samples in calibrate_basic's input layout (N x 15 with end points, else N x 12).")
        .def_property_readonly("normal_eigenvalues", [](const BasicRun& r) { return VectorArray(r.normal_eigenvalues); })
        .def_property_readonly("weakest_direction", [](const BasicRun& r) { return VectorArray(r.weakest_direction); })
        .def_property_readonly("input_reading", [](const BasicRun& r) { return Reading(r.input_reading); },
                               "The run's own reading of its input file (a MeasurementFile), or None with "
                               "samples given as an array.")
        .def_property_readonly("current_matrix_reading",
                               [](const BasicRun& r) { return Reading(r.current_matrix_reading); },
                               "The run's reading of its current-matrix file (a MatrixFile), or None.")
        .def_readonly("normal_condition_number", &BasicRun::normal_condition_number)
        .def_readonly("plane_data_number", &BasicRun::plane_data_number)
        .def_readonly("elapsed_ms", &BasicRun::elapsed_ms)
        .def_readonly("files_written", &BasicRun::files_written)
        .def_readonly("warnings", &BasicRun::warnings)
        .def_readonly("refinement", &BasicRun::refinement, "With refine=True: a Refinement; else None.")
        .def_readonly("recommendation", &BasicRun::recommendation, "Which matrix to use and whether it may be used.")
        .def("brief_report", &BasicRun::BriefReport)
        .def("full_report", &BasicRun::FullReport)
        .def("__repr__", &BasicRun::BriefReport);
}

// Registers the parts before the whole: Evaluation, SolverSummary and FileOutcome are the types of
// properties on MultiFileRun, which comes last. The classes shared with the basic run must already
// be registered by BindCommon.
void BindMultiFileRun(py::module_& m) {
    // One class serves four properties of the run, the samples all or kept, under the start or the
    // final matrix. The computed field has to be looked at first, since a run that ended early
    // needn't have reached every one of them.
    py::class_<Evaluation>(m, "Evaluation", "Mean distance and angle residuals and their spread under one matrix.")
        .def_readonly("computed", &Evaluation::computed)
        .def_readonly("mean_distance_mm", &Evaluation::mean_distance_mm)
        .def_readonly("mean_angle_deg", &Evaluation::mean_angle_deg)
        .def_readonly("spread_mm", &Evaluation::spread_mm);

    py::class_<SolverSummary>(m, "SolverSummary", "One Levenberg-Marquardt pass.")
        .def_readonly("iterations", &SolverSummary::iterations)
        .def_readonly("accepted_steps", &SolverSummary::accepted_steps)
        .def_readonly("model_evaluations", &SolverSummary::model_evaluations)
        .def_readonly("initial_chi_square", &SolverSummary::initial_chi_square)
        .def_readonly("final_chi_square", &SolverSummary::final_chi_square)
        .def_readonly("final_damping", &SolverSummary::final_damping)
        .def_readonly("initial_guess_near_optimal", &SolverSummary::initial_guess_near_optimal)
        .def_property_readonly("stop", [](const SolverSummary& s) { return SolverStopName(s.stop); },
                               "Why it stopped: 'parameters', 'chi-square', 'gradient', 'iteration limit', "
                               "'stop requested' or 'not run'.")
        .def("__repr__", &SolverSummary::BriefReport);

    // The two paths sit in a nested struct, which def_readonly can't reach with a pointer to a
    // member of FileOutcome; hence the small functions. They put scan and plane directly on the
    // Python object and return copies of the strings.
    py::class_<FileOutcome>(m, "FileOutcome", "What one (scan, plane) pair contributed.")
        .def_property_readonly("scan", [](const FileOutcome& f) { return f.files.scan; })
        .def_property_readonly("plane", [](const FileOutcome& f) { return f.files.plane; })
        .def_readonly("read", &FileOutcome::read)
        .def_readonly("records", &FileOutcome::records)
        .def_readonly("trailing_bytes", &FileOutcome::trailing_bytes)
        .def_readonly("grid_records", &FileOutcome::grid_records)
        .def_readonly("grid_samples", &FileOutcome::grid_samples)
        .def_readonly("kept_samples", &FileOutcome::kept_samples)
        .def_readonly("plane_points", &FileOutcome::plane_points)
        .def_readonly("plane_fitted", &FileOutcome::plane_fitted)
        .def_property_readonly("plane_normal", [](const FileOutcome& f) { return VectorArray(f.plane_normal); })
        .def_property_readonly("plane_centroid", [](const FileOutcome& f) { return VectorArray(f.plane_centroid); })
        .def_readonly("spread_mm", &FileOutcome::spread_mm, "Under the start; -1 with fewer than 5 kept samples.")
        .def_readonly("spread_computed", &FileOutcome::spread_computed)
        .def_readonly("plane_stopped_early", &FileOutcome::plane_stopped_early)
        .def_readonly("scan_findings", &FileOutcome::scan_findings,
                      "What the run's reading of the scan file came upon (the records the grid visits).")
        .def_readonly("plane_findings", &FileOutcome::plane_findings)
        .def("__repr__", [](const FileOutcome& f) { return "<FileOutcome " + f.files.scan + ">"; });

    py::class_<MultiFileRun>(m, "MultiFileRun", "What one multi-file calibration did: the engine's run value.")
        .def_property_readonly("result_code", [](const MultiFileRun& r) { return static_cast<int>(r.result); })
        .def_property_readonly("result_name", [](const MultiFileRun& r) { return ResultName(r.result); })
        .def_property_readonly("accepted", [](const MultiFileRun& r) { return Accepted(r.result); })
        .def_readonly("result_set", &MultiFileRun::result_set,
                      "False when no pair could be read (the exported function then keeps the previous code).")
        .def_readonly("completed", &MultiFileRun::completed)
        .def_readonly("stopped", &MultiFileRun::stopped)
        .def_readonly("rejected_by_tolerance", &MultiFileRun::rejected_by_tolerance)
        .def_property_readonly("start", [](const MultiFileRun& r) { return MatrixArray(r.start); })
        .def_property_readonly("matrix", [](const MultiFileRun& r) { return MatrixArray(r.matrix); },
                               "The refined transform, 4x4 (valid when completed or refined).")
        .def_readonly("refined", &MultiFileRun::refined)
        .def_readonly("files", &MultiFileRun::files)
        .def_property_readonly("file_spreads",
                               [](const MultiFileRun& r) {
                                   // The engine's -1 already means too few kept samples, so a
                                   // spread that was never computed needs another mark. Three
                                   // files with a spread of 0.12, too few samples and no
                                   // computation give [0.12, -1, nan]. NaN compares false with
                                   // every limit, so such a file isn't picked out by spreads >
                                   // limit; an average must leave out both marks.
                                   py::array_t<double> spreads(static_cast<py::ssize_t>(r.files.size()));
                                   double* out = spreads.mutable_data();
                                   for (const FileOutcome& f : r.files)
                                       *out++ = f.spread_computed ? f.spread_mm : std::nan("");
                                   return spreads;
                               },
                               "Per pair, mm, under the start: -1 with fewer than 5 kept samples, NaN when not computed.")
        .def_readonly("samples_total", &MultiFileRun::samples_total)
        .def_readonly("samples_kept", &MultiFileRun::samples_kept)
        .def_property_readonly("kept_sample_numbers",
                               [](const MultiFileRun& r) { return ArrayOf<long long>(r.kept_sample_numbers); })
        .def_readonly("initial_all", &MultiFileRun::initial_all)
        .def_readonly("initial_kept", &MultiFileRun::initial_kept)
        .def_readonly("final_all", &MultiFileRun::final_all)
        .def_readonly("final_kept", &MultiFileRun::final_kept)
        .def_readonly("first_pass", &MultiFileRun::first_pass, "Rotation only.")
        .def_readonly("second_pass", &MultiFileRun::second_pass, "All six parameters.")
        .def_property_readonly("final_residuals_mm",
                               [](const MultiFileRun& r) { return ArrayOf<double>(r.final_residuals_mm); },
                               "Distance residuals of the kept samples under the refined matrix.")
        .def_property_readonly("initial_all_residuals_mm",
                               [](const MultiFileRun& r) { return ArrayOf<double>(r.initial_all_residuals_mm); },
                               "Distance residuals of every grid sample under the start, file after file.")
        .def_property_readonly("final_all_residuals_mm",
                               [](const MultiFileRun& r) { return ArrayOf<double>(r.final_all_residuals_mm); },
                               "Distance residuals of every grid sample under the refined matrix.")
        .def_readonly("grade", &MultiFileRun::grade)
        .def_readonly("files_written", &MultiFileRun::files_written)
        .def_readonly("warnings", &MultiFileRun::warnings)
        .def_readonly("refinement", &MultiFileRun::refinement, "With refine=True: a Refinement; else None.")
        .def_readonly("recommendation", &MultiFileRun::recommendation,
                      "Which matrix to use and whether it may be used.")
        .def("brief_report", &MultiFileRun::BriefReport)
        .def("full_report", &MultiFileRun::FullReport)
        .def("__repr__", &MultiFileRun::BriefReport);
}

// Shown by Python's help() below the signature that pybind11 adds. In this raw string line breaks
// and quotes stand as written, but a closing parenthesis directly followed by a double quote would
// end it. The defaults and accepted forms it describes are set in BindRuns, TakeCurrent and
// FilesToWrite, so a change there needs one here.
constexpr const char* kCalibrateBasicDoc = R"(Runs one basic calibration (lines measured on planes) and returns its BasicRun.

input
    The measurement input file ("Lines", "Endpt", "Plane" records): a str, bytes or
    os.PathLike. Or the samples themselves as an N x 15 array (start point, direction,
    end point, plane point, plane normal; mm) or N x 12 (no end points), at most 3000 rows;
    directions and normals are made unit length on intake, as the file's are. The rows of
    simulate_basic(...).samples give the run of its file bit for bit; those of
    read_measurement_file(path).samples are unit length already, and normalising them again
    can move last bits.
current
    The current matrix the new one must beat. None: the identity. A 4x4 array: that matrix.
    A path: that matrix file (16 numbers, read in single precision; a file that cannot be
    opened raises OSError). An int N: "N-Trova.txt" in out_dir (the working directory
    without one); a missing file counts as the identity, with a warning.
out_dir
    Folder for every file of the run, created when missing. None: where the exported
    function puts them (the working directory; report and summary beside the input file).
refine
    Also fit every sample read by robust least squares: run.refinement.
write_files
    True: all files; False: none; or an int of *_FILE bits. The run needs its
    CALIBRATED_DATA_FILE: when it is chosen and cannot be written the result is NO_SOLUTION.
progress
    None, or a callable taking the stage in percent (0, 1, 95, 99, 100), called on the
    calling thread while the run works. If it raises, the run stops at its next stage
    (nothing more is written) and the exception is raised here, with the stopped run as
    its gyracal_run attribute. Ctrl-C stops a run on the main thread the same way.
replace_files_safely
    Write each file under a temporary name and rename it into place when complete.

The run releases the interpreter lock: other Python threads go on meanwhile, and runs
started from several threads are done one after another. Calibration outcomes are result
codes (run.result_code), never exceptions; options out of range raise ValueError and files
that cannot be used OSError, with the engine's message.)";

// The counterpart for calibrate_multi. What it promises about arguments comes from CalibrateMulti
// and the defaults in BindRuns, while the progress steps and the places where a run can stop are
// the engine's. Either side can make this text out of date.
constexpr const char* kCalibrateMultiDoc = R"(Runs one multi-file calibration (scan files against planes) and returns its MultiFileRun.

pairs
    The measurements: a list of (scan file, plane file) pairs of paths. Reading stops at the
    first pair that cannot be opened; the run uses the pairs before it (none: the run ends
    without a result, run.result_set is False).
start
    The starting matrix: a 4x4 array (taken as it is), or the path of a file of 16 numbers
    (each read in single precision, as a current-matrix file is; one that cannot be opened
    raises OSError).
tolerance
    Largest accepted per-file spread under the start, mm: a file above it ends the run with
    result FAILED before refining. None: no limit.
out_dir
    Folder for the final report, created when missing. None: the first scan file's folder
    (or "TrovaInfiledReport" in the working directory).
refine
    Also fit every sample on the run's grid by robust least squares (the kept samples
    grade its matrix): run.refinement.
progress
    None, or a callable taking the progress in percent (0 at the start, +0.25 per solver
    iteration, 50 at the second pass, 100 at the end), called on the calling thread while the
    run works. If it raises, the run stops at its next solver iteration or stage (no result,
    no report) and the exception is raised here, with the stopped run as its gyracal_run
    attribute. Ctrl-C stops a run on the main thread the same way.
write_files
    True: the final report; False: nothing (or an int of *_FILE bits).
file_spreads
    Compute each file's spread under the start also without a tolerance.
replace_files_safely
    Write the report under a temporary name and rename it into place when complete.

The run releases the interpreter lock: other Python threads go on meanwhile, and runs
started from several threads are done one after another. Calibration outcomes are result
codes (run.result_code), never exceptions; options out of range raise ValueError and files
that cannot be used OSError, with the engine's message.)";

}  // namespace

// Adds everything here to the module, shared classes first. MeasurementFile and MatrixFile, which
// input_reading and current_matrix_reading return, aren't registered by this function; they must
// be bound in the same program before those properties are read, or the cast fails.
void BindRuns(py::module_& m) {
    BindCommon(m);
    BindBasicRun(m);
    BindMultiFileRun(m);
    // The py::arg entries are matched to the C++ parameters by position alone, so they must stay
    // in the order of CalibrateBasic. Swapping refine and write_files, for example, would still
    // compile and hand each value to the wrong parameter. Everything after kw_only must be named
    // by the caller, which leaves room to add or reorder those options later.
    m.def("calibrate_basic", &CalibrateBasic, kCalibrateBasicDoc, py::arg("input"), py::arg("current") = py::none(),
          py::arg("out_dir") = py::none(), py::arg("refine") = false, py::arg("write_files") = true, py::kw_only(),
          py::arg("progress") = py::none(), py::arg("replace_files_safely") = true);
    // The positional part differs from calibrate_basic: here progress can be given by position and
    // write_files only by name. start has no default and must be given. With file_spreads true by
    // default the spreads are computed even when no tolerance is set.
    m.def("calibrate_multi", &CalibrateMulti, kCalibrateMultiDoc, py::arg("pairs"), py::arg("start"),
          py::arg("tolerance") = py::none(), py::arg("out_dir") = py::none(), py::arg("refine") = false,
          py::arg("progress") = py::none(), py::kw_only(), py::arg("write_files") = true,
          py::arg("file_spreads") = true, py::arg("replace_files_safely") = true);
    m.def("has_refinement", &HasRefinement, "True when this build has the least-squares refinement.");
    // Takes a plain int because the result_code properties return one; the enum itself isn't
    // exposed to Python. The cast checks nothing, so a number that belongs to no code also reaches
    // ResultName.
    m.def("result_name", [](int code) { return ResultName(static_cast<ResultCode>(code)); }, py::arg("code"),
          "The name of a result code: 'new matrix ok', 'failed', ...");
}

}  // namespace gyracal::python
