#ifndef GYRACAL_PYTHON_CONVERSIONS_H
#define GYRACAL_PYTHON_CONVERSIONS_H

// What every part of the module hands across: matrices and vectors as numpy arrays, path and
// matrix arguments, and the engine's error texts as the Python exceptions they stand for.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gyracal/run_common.h"

namespace gyracal::python {

namespace py = pybind11;

// A fresh 4×4 float64 array (row-major, as the engine holds it).
py::array_t<double> MatrixArray(const Matrix4& matrix);
py::array_t<double> VectorArray(const std::array<double, 3>& vector);
// An n×n array of n² row-major values; 0×0 when they are not n² (nothing was computed).
py::array_t<double> SquareArray(const std::vector<double>& values, int n);

template <typename T, typename Source = T>
py::array_t<T> ArrayOf(const std::vector<Source>& values) {
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// A read-only array over `data`, which `owner` keeps alive: large arrays are shown, not copied.
template <typename T>
py::array ViewOf(std::vector<py::ssize_t> shape, const T* data, py::handle owner) {
    py::array array(py::dtype::of<T>(), std::move(shape), {}, data, owner);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
}

// A str, bytes or os.PathLike object (not an array or a number).
bool IsPath(py::handle value);
// The path `value` names, as the file system spells it; TypeError when it is no path and
// ValueError when it holds a NUL character (which would cut the name short in the engine).
std::string PathArgument(py::handle value, const char* what);
// A 4×4 array-like (or 16 numbers) of finite or non-finite numbers, as given; TypeError or
// ValueError naming `what` otherwise.
// Raises TypeError unless `value` holds real numbers: a numpy array of a floating-point dtype, or
// a sequence of floats and ints (numpy arrays of integers, booleans or complex numbers are refused).
void RequireRealNumbers(py::handle value, const char* what);
Matrix4 MatrixArgument(py::handle value, const char* what);

// The Python exception for a file the engine or a reader could not use: FileNotFoundError for a
// missing file, IsADirectoryError for a folder, OSError otherwise. `message` is raised as it is.
[[noreturn]] void RaiseFileError(const std::string& message);
[[noreturn]] void RaiseValueError(const std::string& message);

}  // namespace gyracal::python

#endif
