#ifndef GYRACAL_PYTHON_BINDINGS_H
#define GYRACAL_PYTHON_BINDINGS_H

#include <pybind11/pybind11.h>

namespace gyracal::python {

// Each part of the module adds its classes and functions.
void BindRuns(pybind11::module_& m);
void BindReaders(pybind11::module_& m);
void BindSimulation(pybind11::module_& m);
void BindUncertainty(pybind11::module_& m);

}  // namespace gyracal::python

#endif
