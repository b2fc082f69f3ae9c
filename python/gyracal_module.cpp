// The compiled part of the `gyracal` package: a thin layer over the engine API of libgyracal (the
// same shared library the exported functions live in, so that one engine lock serialises the runs
// of Python, ctypes and the host alike) and the simulators.

#include <pybind11/pybind11.h>

#include "bindings.h"
#include "gyracal/run_common.h"

PYBIND11_MODULE(_gyracal, m) {
    m.doc() = "The gyracal calibration engine: both calibrations, the input-file readers, the simulators and the uncertainty tools.";
    m.attr("__version__") = gyracal::Version();
    gyracal::python::BindRuns(m);
    gyracal::python::BindReaders(m);
    gyracal::python::BindSimulation(m);
    gyracal::python::BindUncertainty(m);
}
