// The input files read by the code the runs read them with, as numpy arrays: what a script sees
// is what a run will see.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bindings.h"
#include "conversions.h"
#include "gyracal/readers.h"

namespace gyracal::python {

namespace {

constexpr py::ssize_t kPoseSide = 4;
constexpr py::ssize_t kPoseValues = kPoseSide * kPoseSide;
// Floats in one record's point slots: 800 slots of x, y, z make 2400. It is also the distance
// between two records in a block's points.
constexpr py::ssize_t kPointValues = static_cast<py::ssize_t>(kScanRecordPoints) * 3;
// At this size the points of a block take 256 · 2400 · 4 = 2,457,600 bytes, beside the poses,
// indices and counts.
constexpr std::size_t kDefaultBlockRecords = 256;

// The findings and the place reading stopped, bound alike for every file kind.
template <typename File, typename Class>
void BindStop(Class& c) {
    // File appears in no parameter and so must be named at the call, while Class is deduced. A
    // file type bound through here must have these four fields under these names.
    c.def_readonly("stopped_early", &File::stopped_early)
        .def_readonly("stop_line", &File::stop_line)
        .def_readonly("stop_column", &File::stop_column)
        .def_readonly("stop_reason", &File::stop_reason);
}

template <typename File>
File Read(File (*reader)(const std::string&), py::handle path) {
    // The path is converted while the interpreter lock is still held, because PathArgument calls
    // into Python; the reader below then gets a plain string.
    const std::string name = PathArgument(path, "path");
    File file;
    {
        // Lets other Python threads run during the file access. The reader must not touch a Python
        // object, and the lock is back at the end of this scope, before an error can be raised.
        py::gil_scoped_release release;
        file = reader(name);
    }
    // Only an unreadable file raises. One whose reading stopped early is returned, and its stop
    // fields tell where and why.
    if (!file.readable) RaiseFileError(name + ": " + file.error);
    return file;
}

py::array_t<double> SampleRows(const MeasurementFile& file) {
    // Must agree with the copies in the loop: five groups of three numbers, or four without the
    // end point. The pointer walks straight through the buffer, so a wrong count would shift the
    // later rows or run past the end.
    const py::ssize_t columns = file.has_end_points ? 15 : 12;
    py::array_t<double> array({static_cast<py::ssize_t>(file.samples.size()), columns});
    double* out = array.mutable_data();
    for (const BasicSample& s : file.samples) {
        out = std::copy(s.start.begin(), s.start.end(), out);
        out = std::copy(s.direction.begin(), s.direction.end(), out);
        // The flag of the file decides, not the single sample, so every row has the same width.
        if (file.has_end_points) out = std::copy(s.end.begin(), s.end.end(), out);
        out = std::copy(s.plane_point.begin(), s.plane_point.end(), out);
        out = std::copy(s.plane_normal.begin(), s.plane_normal.end(), out);
    }
    // The array is built anew each time a script reads the samples property, so changing it leaves
    // the file object as it was.
    return array;
}

// A scan file read whole: its diagnosis and its records, shown as arrays over these vectors.
struct ScanFileData {
    ScanFile file;
    // Arrays handed to Python point into these vectors, so they must not be resized or refilled
    // once Python has the object.
    ScanRecordBlock records;
};

// The diagnosis and the records (every record, or the grid's only) from one reading of the file.
ScanFileData ReadScanData(const std::string& path, bool grid) {
    // No Python object may be used in this function: read_scan_file calls it with the interpreter
    // lock released.
    ScanFileData data;
    ScanFileOptions options;
    options.every_record = !grid;
    data.file = ReadScanFile(path, options, &data.records);
    return data;
}

// The arrays of a block, shown over the object that holds it.
template <typename Holder>
void BindBlockArrays(py::class_<Holder>& c, ScanRecordBlock Holder::*member) {
    // The member pointer says where Holder keeps its block, so ScanFile and ScanRecordBlock share
    // these properties. Each getter takes self as a Python object because ViewOf needs it as the
    // array's owner: a script may drop the holder and keep the array, and the vectors stay alive.
    c.def_property_readonly(
         "indices",
         [member](py::object self) {
             const ScanRecordBlock& b = self.cast<const Holder&>().*member;
             return ViewOf<std::uint64_t>({static_cast<py::ssize_t>(b.size())}, b.indices.data(), self);
         },
         "Record index in the file, one per record (uint64).")
        .def_property_readonly(
            "poses",
            [member](py::object self) {
                const ScanRecordBlock& b = self.cast<const Holder&>().*member;
                // The poses lie end to end, 16 floats each, so N records show as N×4×4 without a
                // copy.
                return ViewOf<float>({static_cast<py::ssize_t>(b.size()), kPoseSide, kPoseSide}, b.poses.data(), self);
            },
            "N x 4 x 4 float32: the tracked body's pose of each record (last row 0 0 0 1).")
        .def_property_readonly(
            "points",
            [member](py::object self) {
                const ScanRecordBlock& b = self.cast<const Holder&>().*member;
                // The shape must match the vector's length, as numpy reads the memory by the shape
                // alone: 5 records stand for 5 · 800 · 3 = 12000 floats.
                return ViewOf<float>({static_cast<py::ssize_t>(b.size()), kScanRecordPoints, 3}, b.points.data(),
                                     self);
            },
            "N x 800 x 3 float32: x, y, z of every point slot as stored; slots at and above a record's "
            "point count hold no point.")
        .def_property_readonly(
            "point_counts",
            [member](py::object self) {
                const ScanRecordBlock& b = self.cast<const Holder&>().*member;
                return ViewOf<std::uint32_t>({static_cast<py::ssize_t>(b.size())}, b.point_counts.data(), self);
            },
            "Point count of each record as stored (uint32; values above 800 count as 800).")
        .def("__len__", [member](const Holder& h) { return (h.*member).size(); });
}

// Gives each block an object of its own for Python to own, so its arrays stay valid while the
// iterator reads on.
struct BlockHolder {
    ScanRecordBlock block;
};

// One record of the record iterator, copied out of its block.
struct ScanRecordValue {
    std::uint64_t index = 0;
    std::array<float, kPoseValues> pose{};
    // Holds kPointValues floats in each record that Next gives out. The points and valid_points
    // getters copy from it without checking its length.
    std::vector<float> points;
    std::uint32_t point_count = 0;
};

// Records or blocks of a scan file as an iterator. The reader works without the interpreter lock,
// so the mutex keeps two threads that share one iterator from reading at once.
class ScanRecordIterator {
public:
    // Opens the reader. An unusable file is told through ok() and error(), which OpenRecords turns
    // into the Python exception once it holds the interpreter lock again.
    ScanRecordIterator(const std::string& path, std::uint32_t step, std::size_t blockRecords, bool blocks)
        : reader_(path, step), blockRecords_(blockRecords), blocks_(blocks) {}

    bool ok() const { return reader_.ok(); }
    const std::string& error() const { return reader_.error(); }

    // Gives the next block or record, or ends the Python loop. In block mode each call reads from
    // the file; in record mode a block is read only when the one held is used up, and next_ walks
    // through it. With full blocks of 256, the calls 1, 257 and 513 read the file and those
    // between them do not.
    py::object Next() {
        if (blocks_) {
            // Each block gets a new holder, since the arrays of earlier blocks may still be in use
            // and must keep their values.
            auto holder = std::make_unique<BlockHolder>();
            bool more = false;
            {
                py::gil_scoped_release release;
                // Taken after the interpreter lock is released, and so given up before that lock
                // is waited for. The other order could deadlock: one thread would keep the mutex
                // and wait for the interpreter lock, while another kept that lock and waited for
                // the mutex.
                std::lock_guard<std::mutex> lock(mutex_);
                more = reader_.Next(blockRecords_, &holder->block);
            }
            if (!more) throw py::stop_iteration();
            // Python takes over the holder itself, so the block is not copied. The cast creates a
            // Python object and therefore stands outside the scope that released the lock.
            return py::cast(std::move(holder));
        }
        ScanRecordValue record;
        bool more = false;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(mutex_);
            // Also true on the first call, when both are 0, so the first block needs no separate
            // read.
            if (next_ == block_.size()) {
                next_ = 0;
                // At the end the block is emptied with next_ at 0, so the test below finds no
                // record. A further call comes back here and asks the reader again.
                if (!reader_.Next(blockRecords_, &block_)) block_ = ScanRecordBlock{};
            }
            if (next_ < block_.size()) {
                more = true;
                record.index = block_.indices[next_];
                // Record next_ starts at next_ · 16 in the poses and next_ · 2400 in the points:
                // for next_ = 2 at 32 and 4800.
                std::copy_n(block_.poses.begin() + static_cast<std::ptrdiff_t>(next_ * kPoseValues), kPoseValues,
                            record.pose.begin());
                const auto first = block_.points.begin() + static_cast<std::ptrdiff_t>(next_ * kPointValues);
                // Copied while the mutex is held, because another thread's call may replace block_
                // as soon as it is free.
                record.points.assign(first, first + kPointValues);
                record.point_count = block_.point_counts[next_];
                ++next_;
            }
        }
        // The flag carries the outcome out of the locked scope; without it an index of 0 could be
        // the first record or no record at all.
        if (!more) throw py::stop_iteration();
        return py::cast(std::move(record));
    }

private:
    ScanFileRecords reader_;
    std::size_t blockRecords_;
    bool blocks_;
    // Guards reader_, block_ and next_ inside Next. ok() and error() read reader_ without it,
    // which OpenRecords does before Python has the iterator. A mutex can be neither copied nor
    // moved, so the iterator is handed out by pointer.
    std::mutex mutex_;
    // Used in record mode only; in block mode it stays empty.
    ScanRecordBlock block_;
    // Position in block_ of the record to give next; when it equals the block's size, a new block
    // is due.
    std::size_t next_ = 0;
};

// Checks the arguments and opens the file at once, so a missing file or a zero step raises at the
// scan_records or scan_blocks call and not at the first turn of the loop.
std::unique_ptr<ScanRecordIterator> OpenRecords(py::handle path, std::uint32_t step, std::size_t blockRecords,
                                                bool blocks) {
    const std::string name = PathArgument(path, "path");
    // pybind11 already refuses negative numbers for an unsigned parameter with a TypeError; zero
    // gets through and is caught here.
    if (step == 0) throw py::value_error("step must be at least 1");
    if (blockRecords == 0) throw py::value_error("block_records must be at least 1");
    std::unique_ptr<ScanRecordIterator> iterator;
    {
        py::gil_scoped_release release;
        iterator = std::make_unique<ScanRecordIterator>(name, step, blockRecords, blocks);
    }
    // Stands after the scope above because raising a Python exception needs the interpreter lock.
    if (!iterator->ok()) RaiseFileError(name + ": " + iterator->error());
    return iterator;
}

void BindMeasurementFile(py::module_& m) {
    // The findings of the file classes are made of this type, so it must be registered before a
    // script reads them.
    py::class_<ReadFinding>(m, "ReadFinding", "One thing about a file worth a look.")
        .def_readonly("problem", &ReadFinding::problem, "False: worth knowing, but the run reads the file as intended.")
        .def_readonly("line", &ReadFinding::line, "0 when it concerns the file as a whole or a binary file.")
        .def_readonly("column", &ReadFinding::column)
        .def_readonly("text", &ReadFinding::text)
        .def_readonly("kind", &ReadFinding::kind)
        .def("__repr__", [](const ReadFinding& f) {
            return std::string("<ReadFinding ") + (f.problem ? "problem" : "note") + ": " + f.text + ">";
        });

    auto c = py::class_<MeasurementFile>(m, "MeasurementFile", "A basic run's measurement input file as a run reads it.");
    c.def_readonly("path", &MeasurementFile::path)
        .def_property_readonly("samples", &SampleRows,
                               "The samples a run takes, bit for bit, in calibrate_basic's input layout: N x 15 "
                               "(start, direction, end, plane point, plane normal) with end points, else N x 12. "
                               "Directions and normals are unit length already.")
        .def_readonly("has_end_points", &MeasurementFile::has_end_points)
        .def_readonly("samples_without_end_point", &MeasurementFile::samples_without_end_point)
        .def_readonly("lines_records", &MeasurementFile::lines_records)
        .def_readonly("endpt_records", &MeasurementFile::endpt_records)
        .def_readonly("plane_records", &MeasurementFile::plane_records)
        .def_readonly("findings", &MeasurementFile::findings)
        .def_readonly("findings_left_out", &MeasurementFile::findings_left_out)
        .def_readonly("problems_left_out", &MeasurementFile::problems_left_out)
        .def_property_readonly("problem_count", &MeasurementFile::ProblemCount)
        .def("__len__", [](const MeasurementFile& f) { return f.samples.size(); })
        .def("__repr__", [](const MeasurementFile& f) {
            return "<MeasurementFile " + f.path + ": " + std::to_string(f.samples.size()) + " samples>";
        });
    BindStop<MeasurementFile>(c);

    auto matrix = py::class_<MatrixFile>(m, "MatrixFile", "A matrix file (16 numbers, row by row).");
    // A file that ends after 12 numbers has count 12 and a last row of 0 0 0 1 from the identity,
    // so the matrix alone does not show whether all 16 were read.
    matrix.def_readonly("path", &MatrixFile::path)
        .def_property_readonly("matrix", [](const MatrixFile& f) { return MatrixArray(f.matrix); },
                               "4x4; the elements after the last number read keep the identity's values.")
        .def_readonly("count", &MatrixFile::count)
        .def_readonly("findings", &MatrixFile::findings);
    BindStop<MatrixFile>(matrix);
}

void BindScanFile(py::module_& m) {
    auto c = py::class_<ScanFileData>(m, "ScanFile", "A scan file: its records as arrays and what a run should know.");
    // The diagnosis lies one level down, in the file member, where def_readonly on ScanFileData
    // does not reach; hence a getter for each figure.
    c.def_property_readonly("path", [](const ScanFileData& d) { return d.file.path; })
        .def_property_readonly("bytes", [](const ScanFileData& d) { return d.file.bytes; })
        .def_property_readonly("records", [](const ScanFileData& d) { return d.file.records; },
                               "Complete records in the file, as the run counts them.")
        .def_property_readonly("trailing_bytes", [](const ScanFileData& d) { return d.file.trailing_bytes; })
        .def_property_readonly("records_checked", [](const ScanFileData& d) { return d.file.records_checked; })
        .def_property_readonly("records_over_capacity", [](const ScanFileData& d) { return d.file.records_over_capacity; })
        .def_property_readonly("first_over_capacity", [](const ScanFileData& d) { return d.file.first_over_capacity; })
        .def_property_readonly("non_finite_poses", [](const ScanFileData& d) { return d.file.non_finite_poses; })
        .def_property_readonly("non_finite_points", [](const ScanFileData& d) { return d.file.non_finite_points; })
        .def_property_readonly("first_non_finite", [](const ScanFileData& d) { return d.file.first_non_finite; })
        .def_property_readonly("grid_records", [](const ScanFileData& d) { return d.file.grid_records; })
        .def_property_readonly("grid_samples", [](const ScanFileData& d) { return d.file.grid_samples; })
        .def_property_readonly("findings", [](const ScanFileData& d) { return d.file.findings; });
    BindBlockArrays(c, &ScanFileData::records);
    c.def("__repr__", [](const ScanFileData& d) {
        // Counts the records held in memory, not those in the file: with grid=True a file of 3000
        // records shows 200 here, while the records property still says 3000.
        return "<ScanFile " + d.file.path + ": " + std::to_string(d.records.size()) + " records read>";
    });

    // No constructor is bound, so a script gets these objects from scan_blocks only.
    auto block = py::class_<BlockHolder>(m, "ScanRecordBlock", "Consecutive records of a scan file as arrays.");
    BindBlockArrays(block, &BlockHolder::block);

    py::class_<ScanRecordValue>(m, "ScanRecord", "One record of a scan file.")
        .def_readonly("index", &ScanRecordValue::index)
        .def_property_readonly("pose",
                               [](const ScanRecordValue& r) {
                                   // A fresh, writable copy on each access, unlike the read-only
                                   // views of a block, so a script may change it without touching
                                   // the record.
                                   py::array_t<float> a({kPoseSide, kPoseSide});
                                   std::copy(r.pose.begin(), r.pose.end(), a.mutable_data());
                                   return a;
                               },
                               "4 x 4 float32.")
        .def_property_readonly("points",
                               [](const ScanRecordValue& r) {
                                   py::array_t<float> a({static_cast<py::ssize_t>(kScanRecordPoints), py::ssize_t{3}});
                                   std::copy(r.points.begin(), r.points.end(), a.mutable_data());
                                   return a;
                               },
                               "800 x 3 float32, every slot as stored.")
        .def_readonly("point_count", &ScanRecordValue::point_count)
        .def_property_readonly("valid_points",
                               [](const ScanRecordValue& r) {
                                   // The stored count is capped before it serves as a length: 900
                                   // gives 800 points and 0 gives an empty 0×3 array. Without the
                                   // cap the copy would read past the record's 2400 values.
                                   const py::ssize_t n = std::min<py::ssize_t>(r.point_count, kScanRecordPoints);
                                   py::array_t<float> a({n, py::ssize_t{3}});
                                   std::copy_n(r.points.begin(), n * 3, a.mutable_data());
                                   return a;
                               },
                               "The first min(point_count, 800) points, float32.");

    // The object is its own iterator, so a second loop goes on where the first one stopped.
    // Starting again from the first record takes a new scan_records or scan_blocks call.
    py::class_<ScanRecordIterator>(m, "ScanRecords", "An iterator over the records (or blocks) of a scan file.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &ScanRecordIterator::Next);
}

void BindPlaneFile(py::module_& m) {
    auto c = py::class_<PlaneFile>(m, "PlaneFile", "A multi-file run's plane file as a run reads it.");
    c.def_readonly("path", &PlaneFile::path)
        .def_property_readonly("points",
                               [](const PlaneFile& f) {
                                   py::array_t<double> a({static_cast<py::ssize_t>(f.points.size()), py::ssize_t{3}});
                                   double* out = a.mutable_data();
                                   // Each copy returns the place after the three numbers it wrote,
                                   // so point i fills row i.
                                   for (const auto& p : f.points) out = std::copy(p.begin(), p.end(), out);
                                   return a;
                               },
                               "N x 3 float64, mm, in file order.")
        .def_readonly("header_read", &PlaneFile::header_read)
        .def_readonly("spans_plane", &PlaneFile::spans_plane)
        .def_property_readonly("centroid", [](const PlaneFile& f) { return VectorArray(f.centroid); })
        .def_property_readonly("normal", [](const PlaneFile& f) { return VectorArray(f.normal); })
        .def_readonly("flatness_rms_mm", &PlaneFile::flatness_rms_mm)
        .def_readonly("findings", &PlaneFile::findings)
        .def("__len__", [](const PlaneFile& f) { return f.points.size(); })
        .def("__repr__", [](const PlaneFile& f) {
            return "<PlaneFile " + f.path + ": " + std::to_string(f.points.size()) + " points>";
        });
    BindStop<PlaneFile>(c);
}

MatrixFile ReadMatrix(py::object path, const std::string& precision) {
    // Stands for the word 'single' only. The default a script sees is 'double', set where the
    // function is bound.
    MatrixPrecision p = MatrixPrecision::Single;
    // The word is judged before the path, so a misspelt precision raises ValueError even when the
    // file is missing too.
    if (precision == "double") p = MatrixPrecision::Double;
    else if (precision != "single") throw py::value_error("precision: 'single' or 'double'");
    const std::string name = PathArgument(path, "path");
    MatrixFile file;
    {
        py::gil_scoped_release release;
        file = ReadMatrixFile(name, p);
    }
    if (!file.readable) RaiseFileError(name + ": " + file.error);
    return file;
}

}  // namespace

void BindReaders(py::module_& m) {
    // The classes are registered before the functions that return them, so that the signatures
    // pybind11 writes into the docstrings can name the Python classes instead of C++ types.
    BindMeasurementFile(m);
    BindScanFile(m);
    BindPlaneFile(m);
    // Read takes its result type from the reader passed to it, here MeasurementFile; another
    // reader of the same shape needs only its own class bound above.
    m.def("read_measurement_file", [](py::object path) { return Read(&ReadMeasurementFile, path); }, py::arg("path"),
          R"(Reads a basic run's measurement input file as the run reads it.

path
    The file (str, bytes or os.PathLike).

Returns a MeasurementFile: .samples as the run takes them (N x 15 with end points, N x 12
without; calibrate_basic accepts it as its input), where and why reading stopped and the
findings. A file that cannot be read raises OSError (FileNotFoundError when missing).)");
    m.def("read_matrix_file", &ReadMatrix, py::arg("path"), py::arg("precision") = "double",
          R"(Reads a matrix file (a start matrix, a saved matrix, "<n>-Trova.txt").

path
    The file.
precision
    'double' (the default): as written, the way every client reads a matrix file it is given
    by name (start, saved and current-matrix files); 'single': each number rounded to float, as
    a basic run reads the "<n>-Trova.txt" it finds by its number.)");
    m.def("read_scan_file",
          [](py::object path, bool grid) {
              const std::string name = PathArgument(path, "path");
              // Made on the heap so that Python can take over this very object; returning it hands
              // over the large vectors without copying them.
              auto data = std::make_unique<ScanFileData>();
              {
                  // Reading a whole file can take long, so other Python threads run meanwhile.
                  // None of them can see the object half filled, since Python gets it only on
                  // return.
                  py::gil_scoped_release release;
                  *data = ReadScanData(name, grid);
              }
              if (!data->file.readable) RaiseFileError(name + ": " + data->file.error);
              return data;
          },
          py::arg("path"), py::arg("grid") = false,
          R"(Reads a multi-file run's scan file whole.

path
    The file.
grid
    False: every record. True: only the records the run's sample grid visits (every 15th).

Returns a ScanFile: .poses (N x 4 x 4), .points (N x 800 x 3), .point_counts (N) and
.indices (N), float32 as stored, plus the checks (records, trailing bytes, counts above 800,
non-finite values, findings). The arrays are read-only views of the object. For files too
large for memory use scan_records() or scan_blocks().)");
    m.def("scan_records",
          [](py::object path, std::uint32_t step, std::size_t blockRecords) {
              // False picks record mode, where block_records changes only how much is read at a
              // time and not what the loop gives.
              return OpenRecords(path, step, blockRecords, false);
          },
          py::arg("path"), py::arg("step") = 1, py::arg("block_records") = kDefaultBlockRecords,
          R"(Iterates over a scan file's records one at a time (ScanRecord: index, pose, points, point_count).

path
    The file.
step
    1 for every record, 15 for the records the sample grid visits.
block_records
    Records read from the file at a time: memory stays within one block however long the file.)");
    m.def("scan_blocks",
          [](py::object path, std::uint32_t step, std::size_t blockRecords) {
              // True picks block mode, where block_records also bounds the length of the arrays a
              // script gets in each turn.
              return OpenRecords(path, step, blockRecords, true);
          },
          py::arg("path"), py::arg("step") = 1, py::arg("block_records") = kDefaultBlockRecords,
          R"(Iterates over a scan file a block of records at a time (ScanRecordBlock: indices, poses, points, point_counts arrays).

path
    The file.
step
    1 for every record, 15 for the records the sample grid visits.
block_records
    Most records per block.)");
    m.def("read_plane_file", [](py::object path) { return Read(&ReadPlaneFile, path); }, py::arg("path"),
          R"(Reads a multi-file run's plane file as the run reads it.

path
    The file.

Returns a PlaneFile: .points (N x 3), where reading stopped, the plane of least squares
through the points (.centroid, .normal, .flatness_rms_mm) and the findings.)");
}

}  // namespace gyracal::python
