// simulate_basic and simulate_multi: data sets with a known truth, written as the gyracal tool's
// `simulate` writes them (same names, same bytes for the same options), with the truth returned.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bindings.h"
#include "conversions.h"
#include "simulation/basic_simulation.h"
#include "simulation/multifile_simulation.h"

namespace gyracal::python {

namespace {

namespace fs = std::filesystem;

// Names are fixed, so a second call into the same folder targets the same paths: WriteMatrix and
// WriteText open with "w" and replace the earlier truth, start and list files. Use one folder per
// data set to keep several.
constexpr const char* kBasicInputName = "basic_input.txt";
constexpr const char* kBasicTruthName = "basic_truth.txt";
// Handed to the generator as the scenario's namePrefix. The list, start and truth names below
// spell the same prefix out by hand, so a change here has to be made there and in simulate_multi's
// docstring too.
constexpr const char* kMultiPrefix = "multi";
constexpr const char* kMultiListName = "multi_pairs.txt";
constexpr const char* kMultiStartName = "multi_start.txt";
constexpr const char* kMultiTruthName = "multi_truth.txt";

// What Python gets back from simulate_basic, filled once by SimulateBasic. The rule the array
// properties depend on: rows.size() equals outliers.size() times 15 with end points, or times 12
// without, and row i belongs to outliers[i].
struct BasicDataSet {
    Matrix4 truth{};
    std::string input_path;
    std::string truth_path;
    // Set together with current_matrix or not at all; an empty optional reads as None in Python.
    // current_number is filled in either case, so it does not tell whether a file was written.
    std::optional<std::string> current_path;
    int current_number = 1;
    std::optional<Matrix4> current_matrix;
    bool end_points = true;
    // One flag per sample. Its size also serves as the sample count for len(), repr and the row
    // count of `samples`.
    std::vector<bool> outliers;
    std::vector<double> rows;  // the samples as written, in calibrate_basic's input layout
};

// What Python gets back from simulate_multi. It holds paths and matrices only; the scan points
// stay in the files. The pairs come from the generator, which is given an absolute directory,
// while the three other paths are joined to the folder as PathArgument returned it.
struct MultiDataSet {
    Matrix4 truth{};
    Matrix4 start{};
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string list_path;
    std::string start_path;
    std::string truth_path;
    // The generator's own count, taken before the list, start and truth files are written here, so
    // these three are not in it.
    std::uint64_t bytes_written = 0;
};

// Reads exactly 16 doubles and cannot check the length, so the pointer must lead to a full 4x4
// matrix. The order is kept: element (r, c) sits at 4 * r + c, as WriteMatrix reads it.
Matrix4 MatrixOf(const double* values) {
    Matrix4 m{};
    std::copy(values, values + 16, m.begin());
    return m;
}

// Turns a Python sequence into exactly three numbers. `what` names the argument in the message: a
// translation of two numbers raises ValueError "translation: three numbers were expected".
std::array<double, 3> Triple(py::handle value, const char* what) {
    const std::vector<double> v = py::cast<std::vector<double>>(value);
    if (v.size() != 3) throw py::value_error(std::string(what) + ": three numbers were expected");
    return {v[0], v[1], v[2]};
}

// Empty, or why the folder cannot be made (raised by the caller, which holds the interpreter lock).
std::string MakeFolder(const std::string& folder) {
    // The error_code overloads keep std::filesystem from throwing, so each failure comes back as
    // text. If is_directory itself fails, the code falls through and create_directories supplies
    // the reason.
    std::error_code code;
    if (fs::is_directory(folder, code)) return {};
    // Makes missing parents as well. Its return value only says whether something new was created,
    // so success is judged by `code`.
    fs::create_directories(folder, code);
    if (code) return "cannot create folder " + folder + ": " + code.message();
    return {};
}

// Four rows of four numbers with 17 significant digits: the same bytes as the tool's truth files.
void WriteMatrix(const std::string& path, const Matrix4& m) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) RaiseFileError("cannot write " + path);
    bool complete = true;
    // fprintf stands left of && so that every row is still attempted after a failed one, while
    // `complete` stays false once any row fails. 17 significant digits are enough to read the same
    // double back: 0.1 is written as 0.10000000000000001.
    for (int r = 0; r < 4; ++r)
        complete = std::fprintf(file, "%.17g %.17g %.17g %.17g\n", m[4 * r], m[4 * r + 1], m[4 * r + 2],
                                m[4 * r + 3]) > 0 && complete;
    // Buffered output may reach the disk only here, so a full disk can show up as a failed fclose
    // after four good rows. The call comes first in the condition so that the file is closed in
    // any case.
    complete = std::fclose(file) == 0 && complete;
    if (!complete) RaiseFileError("cannot write " + path);
}

// Writes the text as one block under the same rule as WriteMatrix: a short write or a failed close
// raises. An empty text gives an empty file and counts as success.
void WriteText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) RaiseFileError("cannot write " + path);
    const bool complete = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is the left operand of || so that the handle is released even when the write was
    // already short.
    if (std::fclose(file) != 0 || !complete) RaiseFileError("cannot write " + path);
}

// Works in an order that keeps the disk untouched for bad arguments: convert and validate, make
// the folder, simulate in memory, write the files, then write the truth. Only the file writing
// runs without the interpreter lock; the Raise helpers and the py::object arguments need it held.
BasicDataSet SimulateBasic(py::object outDir, std::uint64_t seed, int samples, int planes, double angleZ,
                           py::object translation, double pointNoise, double directionNoise, double outlierFraction,
                           double outlierOffset, bool endPoints, double smrRadius, double planeSpread,
                           double lineSpread, double minTilt, double maxTilt, py::object current, int currentNumber) {
    const std::string folder = PathArgument(outDir, "out_dir");
    simulation::BasicSimulationOptions o;
    o.seed = seed;
    o.sampleCount = samples;
    o.planeCount = planes;
    o.angleZ = angleZ;
    const std::array<double, 3> t = Triple(translation, "translation");
    std::copy(t.begin(), t.end(), o.translation);
    o.pointNoiseMm = pointNoise;
    o.directionNoise = directionNoise;
    o.outlierFraction = outlierFraction;
    o.outlierOffsetMm = outlierOffset;
    o.endPoints = endPoints;
    o.smrRadius = smrRadius;
    o.planeSpreadMm = planeSpread;
    o.lineSpreadMm = lineSpread;
    o.minTiltDegrees = minTilt;
    o.maxTiltDegrees = maxTilt;
    // None is tested first and strings second, so that a word never reaches MatrixArgument. The
    // words match exactly: 'Identity' raises ValueError. otherMatrix is filled for the Other
    // choice alone.
    if (current.is_none()) {
        o.currentMatrix = simulation::CurrentMatrixChoice::None;
    } else if (py::isinstance<py::str>(current)) {
        const std::string choice = current.cast<std::string>();
        if (choice == "identity") o.currentMatrix = simulation::CurrentMatrixChoice::Identity;
        else if (choice == "truth") o.currentMatrix = simulation::CurrentMatrixChoice::Truth;
        else throw py::value_error("current: None, 'identity', 'truth' or a 4x4 matrix");
    } else {
        const Matrix4 other = MatrixArgument(current, "current");
        o.currentMatrix = simulation::CurrentMatrixChoice::Other;
        std::copy(other.begin(), other.end(), o.otherMatrix);
    }
    std::string why;
    // Must stay ahead of MakeFolder: options out of range then raise before a folder exists, and
    // no clean-up is needed as in SimulateMulti.
    if (!simulation::ValidateOptions(o, &why)) RaiseValueError(why);

    BasicDataSet set;
    // Done before the simulation so that an unusable folder is reported without computing the
    // samples first.
    const std::string folderError = MakeFolder(folder);
    if (!folderError.empty()) RaiseFileError(folderError);
    const simulation::BasicSimulation data = simulation::SimulateBasicCalibration(o);
    set.truth = MatrixOf(data.truth);
    set.input_path = (fs::path(folder) / kBasicInputName).string();
    set.truth_path = (fs::path(folder) / kBasicTruthName).string();
    set.current_number = currentNumber;
    std::string currentPath;
    // Without a current matrix currentPath stays an empty string for the writer, and the two
    // optionals in the record stay unset. The test uses the simulation's own flag, not the
    // `current` argument.
    if (data.hasCurrentMatrix) {
        currentPath = (fs::path(folder) / simulation::CurrentMatrixFileNameFor(currentNumber)).string();
        set.current_path = currentPath;
        set.current_matrix = MatrixOf(data.currentMatrix);
    }
    set.end_points = data.endPoints;
    for (const auto& sample : data.samples) {
        set.outliers.push_back(sample.outlier);
        // The order of these pointers is the column order of `samples`: start point 0-2, direction
        // 3-5, end point 6-8, plane point 9-11, plane normal 12-14. Without end points the plane
        // point moves to 6-8 and the normal to 9-11.
        const Vec3* fields[] = {&sample.startPoint, &sample.direction, &sample.endPoint, &sample.planePoint,
                                &sample.planeNormal};
        for (const Vec3* v : fields) {
            // Compares addresses, not values, to pick out the end point field. Leaving it out
            // gives 4 x 3 = 12 numbers per sample instead of 15, so 100 samples make 1200 numbers
            // rather than 1500.
            if (v == &sample.endPoint && !data.endPoints) continue;
            set.rows.insert(set.rows.end(), {v->x, v->y, v->z});
        }
    }
    // Declared outside the block so that the result outlives the release: the lock is taken back
    // at the closing brace, and only then may RaiseFileError run.
    bool written = false;
    {
        // Lets other Python threads run during the disk work. Nothing inside the block may touch a
        // py::object; it uses plain C++ data and strings only.
        py::gil_scoped_release release;
        written = simulation::WriteBasicSimulationFiles(data, set.input_path, currentPath);
    }
    if (!written) RaiseFileError("cannot write the data set into " + folder);
    WriteMatrix(set.truth_path, set.truth);
    return set;
}

// Differs from SimulateBasic in that GenerateMultiFileData both checks the options and writes the
// scan and plane files, so the folder has to exist before the options are known to be good. That
// is why a failure is sorted by its message and may remove the folder again.
MultiDataSet SimulateMulti(py::object outDir, std::uint64_t seed, int files, int records, int points,
                           int planePoints, double scanNoise, double planeNoise, double poseNoiseMm,
                           double poseNoiseDeg, double outlierFraction, double outlierOffset, double startRotation,
                           double startTranslation, py::object rotationVector, py::object translation) {
    const std::string folder = PathArgument(outDir, "out_dir");
    simulation::MultiFileScenario s;
    s.seed = seed;
    s.files = files;
    s.recordsPerFile = records;
    s.pointsPerRecord = points;
    s.planePointsPerFile = planePoints;
    s.scanNoiseMm = scanNoise;
    s.planeNoiseMm = planeNoise;
    s.poseNoiseMm = poseNoiseMm;
    s.poseNoiseDegrees = poseNoiseDeg;
    s.outlierFraction = outlierFraction;
    s.outlierOffsetMm = outlierOffset;
    s.startRotationErrorDegrees = startRotation;
    s.startTranslationErrorMm = startTranslation;
    const std::array<double, 3> r = Triple(rotationVector, "rotation_vector");
    const std::array<double, 3> t = Triple(translation, "translation");
    std::copy(r.begin(), r.end(), s.truthRotationVector);
    std::copy(t.begin(), t.end(), s.truthTranslation);
    // Checked here rather than left to the generator, so files=0 raises before the folder is made.
    if (files < 1) throw py::value_error("files must be at least 1");
    s.namePrefix = kMultiPrefix;

    MultiDataSet set;
    simulation::GeneratedMultiFileData data;
    std::error_code code;
    // Has to be asked before MakeFolder, since afterwards the folder exists in either case. It
    // tells the clean-up below whether the folder was there before this call.
    const bool existed = fs::exists(folder, code);
    const std::string folderError = MakeFolder(folder);
    if (!folderError.empty()) RaiseFileError(folderError);
    std::string error;
    bool generated = false;
    {
        py::gil_scoped_release release;
        std::error_code ignored;
        // An absolute directory makes the returned pairs independent of a later change of working
        // directory. lexically_normal tidies the text alone, without looking at the disk:
        // "out/../sim" under /work becomes /work/sim.
        s.directory = fs::absolute(folder, ignored).lexically_normal().string();
        generated = simulation::GenerateMultiFileData(s, data, &error);
    }
    if (!generated) {
        // rfind(text, 0) == 0 is a starts-with test. The generator's wording decides the exception
        // type: these two beginnings give OSError and keep the folder, anything else counts as a
        // bad option and gives ValueError. Rewording those messages in the generator would change
        // what Python callers catch.
        if (error.rfind("cannot write", 0) == 0 || error.rfind("path too long", 0) == 0) RaiseFileError(error);
        // Options out of range are found before any file is written: leave no folder behind either.
        if (!existed) fs::remove(folder, code);
        RaiseValueError(error);
    }
    set.truth = MatrixOf(data.truth);
    set.start = MatrixOf(data.start);
    // The list names files without their folder, while `pairs` keeps the full paths, so the whole
    // folder can be moved and its list still fits.
    std::string list = "# scan file, plane file (relative to this list's folder)\n";
    // One index serves both vectors, so the generator must return as many plane paths as scan
    // paths, in matching order.
    for (std::size_t i = 0; i < data.scanPaths.size(); ++i) {
        set.pairs.emplace_back(data.scanPaths[i], data.planePaths[i]);
        list += fs::path(data.scanPaths[i]).filename().string() + " " + fs::path(data.planePaths[i]).filename().string() +
                "\n";
    }
    set.list_path = (fs::path(folder) / kMultiListName).string();
    set.start_path = (fs::path(folder) / kMultiStartName).string();
    set.truth_path = (fs::path(folder) / kMultiTruthName).string();
    set.bytes_written = data.bytesWritten;
    // These small files are written last and with the interpreter lock held, because WriteText and
    // WriteMatrix raise by themselves. If one fails, the generated files stay on disk.
    WriteText(set.list_path, list);
    WriteMatrix(set.start_path, set.start);
    WriteMatrix(set.truth_path, set.truth);
    return set;
}

}  // namespace

// Registers the two result classes before the functions that return them, so that pybind11 can put
// their Python names into the function signatures. Attributes are read-only; array properties
// build their value at each read.
void BindSimulation(py::module_& m) {
    py::class_<BasicDataSet>(m, "BasicDataSet", "A simulated basic data set: the files written and the truth.")
        .def_property_readonly("truth", [](const BasicDataSet& s) { return MatrixArray(s.truth); },
                               "The correct calibration matrix, 4x4.")
        .def_readonly("input_path", &BasicDataSet::input_path, "The measurement input file.")
        .def_readonly("truth_path", &BasicDataSet::truth_path)
        .def_readonly("current_path", &BasicDataSet::current_path, "The current-matrix file, or None.")
        .def_readonly("current_number", &BasicDataSet::current_number)
        .def_property_readonly("current_matrix",
                               [](const BasicDataSet& s) -> py::object {
                                   // The lambda states py::object as its return type because the
                                   // two branches return different types.
                                   if (!s.current_matrix) return py::none();
                                   return MatrixArray(*s.current_matrix);
                               })
        .def_readonly("end_points", &BasicDataSet::end_points)
        .def_property_readonly("outliers",
                               [](const BasicDataSet& s) {
                                   // std::vector<bool> packs its flags into bits and has no bool
                                   // buffer to hand over, so they are copied one by one. Each read
                                   // gives a fresh array, and changing it in Python leaves the
                                   // record as it was.
                                   py::array_t<bool> a(static_cast<py::ssize_t>(s.outliers.size()));
                                   std::copy(s.outliers.begin(), s.outliers.end(), a.mutable_data());
                                   return a;
                               },
                               "Per sample: moved off its plane as an outlier.")
        .def_property_readonly("samples",
                               [](const BasicDataSet& s) {
                                   // Must agree with the fields SimulateBasic put into `rows`:
                                   // five or four triples per sample. The copy below fills the
                                   // array row by row and relies on rows.size() being samples
                                   // times columns; another width would run past the buffer or
                                   // leave part of it unset.
                                   const py::ssize_t columns = s.end_points ? 15 : 12;
                                   py::array_t<double> a({static_cast<py::ssize_t>(s.outliers.size()), columns});
                                   std::copy(s.rows.begin(), s.rows.end(), a.mutable_data());
                                   return a;
                               },
                               "The samples as the input file states them, in calibrate_basic's input layout "
                               "(N x 15 with end points, else N x 12): calibrate_basic(samples) gives the "
                               "file's run bit for bit.")
        .def("__len__", [](const BasicDataSet& s) { return s.outliers.size(); })
        .def("__repr__", [](const BasicDataSet& s) {
            return "<BasicDataSet " + s.input_path + ": " + std::to_string(s.outliers.size()) + " samples>";
        });

    py::class_<MultiDataSet>(m, "MultiDataSet", "A simulated multi-file data set: the files written and the truth.")
        .def_property_readonly("truth", [](const MultiDataSet& s) { return MatrixArray(s.truth); },
                               "The correct calibration matrix, 4x4.")
        .def_property_readonly("start", [](const MultiDataSet& s) { return MatrixArray(s.start); },
                               "The perturbed starting matrix, 4x4.")
        .def_readonly("pairs", &MultiDataSet::pairs, "(scan file, plane file) pairs, absolute paths.")
        .def_readonly("list_path", &MultiDataSet::list_path, "The pairs as a list file for `gyracal multi --list`.")
        .def_readonly("start_path", &MultiDataSet::start_path)
        .def_readonly("truth_path", &MultiDataSet::truth_path)
        .def_readonly("bytes_written", &MultiDataSet::bytes_written)
        .def("__repr__", [](const MultiDataSet& s) {
            return "<MultiDataSet " + s.list_path + ": " + std::to_string(s.pairs.size()) + " pairs>";
        });

    // A default-constructed options object supplies the Python defaults, so a changed default in
    // the C++ struct carries over. The values are converted once, when the module is set up.
    const simulation::BasicSimulationOptions b;
    // pybind11 pairs the py::arg names with SimulateBasic's parameters by position. Most are
    // doubles, so two swapped names would still compile and quietly exchange their values. kw_only
    // spares Python callers the same risk.
    m.def("simulate_basic", &SimulateBasic, py::arg("out_dir"), py::kw_only(), py::arg("seed") = b.seed,
          py::arg("samples") = b.sampleCount, py::arg("planes") = b.planeCount, py::arg("angle_z") = b.angleZ,
          py::arg("translation") = std::vector<double>(b.translation, b.translation + 3),
          py::arg("point_noise_mm") = b.pointNoiseMm, py::arg("direction_noise") = b.directionNoise,
          py::arg("outlier_fraction") = b.outlierFraction, py::arg("outlier_offset_mm") = b.outlierOffsetMm,
          py::arg("end_points") = b.endPoints, py::arg("smr_radius") = b.smrRadius,
          py::arg("plane_spread_mm") = b.planeSpreadMm, py::arg("line_spread_mm") = b.lineSpreadMm,
          py::arg("min_tilt_deg") = b.minTiltDegrees, py::arg("max_tilt_deg") = b.maxTiltDegrees,
          py::arg("current") = py::none(), py::arg("current_number") = 1,
          R"(Writes a basic data set with a known truth into out_dir and returns a BasicDataSet.

Files: basic_input.txt (the measurement input file), basic_truth.txt (the correct matrix)
and, with `current`, "<current_number>-Trova.txt" -- what `gyracal simulate basic` writes.

out_dir
    Folder for the files, created when missing.
seed
    Seed of the random numbers: the same options give the same bytes.
samples, planes
    Number of samples, and of planes they cycle through.
angle_z, translation
    The truth: rotation about +Z (rad) and translation (mm).
point_noise_mm, direction_noise
    Standard deviations of Gaussian noise on each point coordinate (mm) and on each
    component of the unit direction.
outlier_fraction, outlier_offset_mm
    Share of samples moved off their plane along its normal by offset x [0.5, 1.5].
end_points
    Write "Endpt" records.
smr_radius
    Reflector radius (mm): a line lies this far from its plane.
plane_spread_mm, line_spread_mm, min_tilt_deg, max_tilt_deg
    Geometry: plane points within +-plane_spread of the origin, line starts within
    +-line_spread of their plane point, normals tilted from +Z within [min, max] degrees.
current, current_number
    The current-matrix file to write: None (none), 'identity', 'truth' or a 4x4 matrix, as
    "<current_number>-Trova.txt".

Options out of range raise ValueError; files that cannot be written OSError.)");

    // Supplies the defaults as above with three exceptions written as literals: records_per_file
    // is 150 and both start errors are 0.5. A change of those three in MultiFileScenario does not
    // reach Python.
    const simulation::MultiFileScenario s;
    m.def("simulate_multi", &SimulateMulti, py::arg("out_dir"), py::kw_only(), py::arg("seed") = s.seed,
          py::arg("files") = s.files, py::arg("records_per_file") = 150, py::arg("points_per_record") = s.pointsPerRecord,
          py::arg("plane_points_per_file") = s.planePointsPerFile, py::arg("scan_noise_mm") = s.scanNoiseMm,
          py::arg("plane_noise_mm") = s.planeNoiseMm, py::arg("pose_noise_mm") = s.poseNoiseMm,
          py::arg("pose_noise_deg") = s.poseNoiseDegrees, py::arg("outlier_fraction") = s.outlierFraction,
          py::arg("outlier_offset_mm") = s.outlierOffsetMm, py::arg("start_rotation_error_deg") = 0.5,
          py::arg("start_translation_error_mm") = 0.5,
          py::arg("rotation_vector") = std::vector<double>(s.truthRotationVector, s.truthRotationVector + 3),
          py::arg("translation") = std::vector<double>(s.truthTranslation, s.truthTranslation + 3),
          R"(Writes a multi-file data set with a known truth into out_dir and returns a MultiDataSet.

Files: multi_<i>.scan and multi_<i>_plane.txt per pair, multi_pairs.txt (the pairs),
multi_start.txt (the starting matrix) and multi_truth.txt -- what `gyracal simulate multi`
writes. The scan files are streamed to disk one record at a time.

out_dir
    Folder for the files, created when missing.
seed
    Seed of the random numbers: the same options give the same bytes.
files, records_per_file, points_per_record, plane_points_per_file
    Size: file pairs; records per scan file (150: ten records on the run's sample grid, so
    every file gives an angle residual); points per record (0 to 800); plane-file points.
scan_noise_mm, plane_noise_mm, pose_noise_mm, pose_noise_deg
    Standard deviations of Gaussian noise on scan points, plane points and pose
    translations (mm), and the rotation error of the poses (degrees).
outlier_fraction, outlier_offset_mm
    Share of scan points moved off the surface along their ray by offset x [0.5, 1.5].
start_rotation_error_deg, start_translation_error_mm
    The starting matrix: the truth rotated by this angle about a random axis and moved by
    this distance in a random direction.
rotation_vector, translation
    The truth: rotation vector (axis x angle, rad) and translation (mm).

Options out of range raise ValueError; files that cannot be written OSError.)");
}

}  // namespace gyracal::python
