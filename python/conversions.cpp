/*
 * Carries matrices and vectors out to numpy as arrays that own their values, and brings Python
 * arguments in as engine values, raising an exception that names the argument when one does not
 * fit. A matrix argument is judged twice: first its dtype as given, then its shape after
 * conversion to doubles, because the conversion hides the original dtype. All of it works on
 * Python objects or errors, so callers must hold the interpreter lock.
 */
#include "conversions.h"

#include <cstring>

namespace gyracal::python {

py::array_t<double> MatrixArray(const Matrix4& matrix) {
    py::array_t<double> array({4, 4});
    std::copy(matrix.begin(), matrix.end(), array.mutable_data());
    return array;
}

py::array_t<double> VectorArray(const std::array<double, 3>& vector) {
    py::array_t<double> array(3);
    std::copy(vector.begin(), vector.end(), array.mutable_data());
    return array;
}

py::array_t<double> SquareArray(const std::vector<double>& values, int n) {
    // A negative n becomes 0 before the cast, so it cannot wrap to a huge side. With n = 6 exactly
    // 36 values are needed; 35 give the 0×0 array.
    const std::size_t side = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (values.size() != side * side) return py::array_t<double>(std::vector<py::ssize_t>{0, 0});
    py::array_t<double> array({static_cast<py::ssize_t>(side), static_cast<py::ssize_t>(side)});
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

bool IsPath(py::handle value) {
    // str and bytes have no __fspath__ and so are not os.PathLike; they need a test of their own.
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) return true;
    return py::isinstance(value, py::module_::import("os").attr("PathLike"));
}

std::string PathArgument(py::handle value, const char* what) {
    if (!IsPath(value))
        throw py::type_error(std::string(what) + ": a path (str, bytes or os.PathLike) was expected, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    const std::string path = py::module_::import("os").attr("fsdecode")(value).cast<std::string>();
    if (path.find('\0') != std::string::npos) throw py::value_error(std::string(what) + ": embedded null character");
    if (path.empty()) throw py::value_error(std::string(what) + ": the path is empty");
    return path;
}

void RequireRealNumbers(py::handle value, const char* what) {
    // A numpy array of integers, booleans or complex numbers would be cast to float64 silently
    // (complex ones losing their imaginary part): only floating-point arrays are taken as they are.
    // Lists may hold Python ints, which are exact numbers, but never complex ones.
    const bool isArray = py::isinstance<py::array>(value);
    py::array array = isArray ? py::reinterpret_borrow<py::array>(value) : py::array();
    if (!isArray) {
        try {
            array = py::module_::import("numpy").attr("asarray")(value);
        } catch (const py::error_already_set&) {
            return;  // the conversion that follows says what was expected
        }
    }
    const char kind = array.dtype().kind();
    // A list [1, 2] becomes kind 'i' and passes; [True, False] becomes 'b' and is refused, as a
    // numpy array of booleans is.
    const bool accepted = kind == 'f' || (!isArray && (kind == 'i' || kind == 'u'));
    if (!accepted)
        throw py::type_error(std::string(what) + ": an array of real floating-point numbers was expected, got dtype " +
                             std::string(py::str(array.dtype())) + " (convert it explicitly, e.g. .astype(float))");
}

Matrix4 MatrixArgument(py::handle value, const char* what) {
    // A plain int or float would pass the dtype check as an array without dimensions, so numbers
    // are turned away first.
    if (value.is_none() || py::isinstance<py::bool_>(value) || py::isinstance<py::int_>(value) ||
        py::isinstance<py::float_>(value))
        throw py::type_error(std::string(what) + ": a 4x4 matrix was expected");
    RequireRealNumbers(value, what);
    py::array_t<double, py::array::c_style | py::array::forcecast> array;
    try {
        // c_style asks for contiguous row-major doubles, even from a transposed or sliced array;
        // the memcpy below relies on that.
        array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    } catch (const py::error_already_set&) {
        array = {};
    }
    if (!array) {
        PyErr_Clear();
        throw py::type_error(std::string(what) + ": a 4x4 array of numbers was expected");
    }
    const bool square = array.ndim() == 2 && array.shape(0) == 4 && array.shape(1) == 4;
    const bool flat = array.ndim() == 1 && array.shape(0) == 16;
    if (!square && !flat) {
        std::string shape = "(";
        // Written as Python writes a tuple: 12 numbers in a row give "(12,)", a 3×4 array "(3,
        // 4)".
        for (py::ssize_t i = 0; i < array.ndim(); ++i) shape += (i ? ", " : "") + std::to_string(array.shape(i));
        throw py::value_error(std::string(what) + ": a 4x4 matrix was expected, got shape " + shape +
                              (array.ndim() == 1 ? ",)" : ")"));
    }
    Matrix4 matrix{};
    std::memcpy(matrix.data(), array.data(), sizeof matrix);
    return matrix;
}

void RaiseFileError(const std::string& message) {
    PyObject* type = PyExc_OSError;
    // The exception type hangs on the wording of the message, so rewording an engine error text
    // can change what Python raises.
    if (message.find("does not exist") != std::string::npos || message.find("no such file") != std::string::npos)
        type = PyExc_FileNotFoundError;
    else if (message.find("is a folder") != std::string::npos)
        type = PyExc_IsADirectoryError;
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

void RaiseValueError(const std::string& message) { throw py::value_error(message); }

}  // namespace gyracal::python
